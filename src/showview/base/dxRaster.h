// The panel's picture as our own raster of device pixels, and the one
// antialiasing rule its traces follow. wxBase only: tests and the
// command-line tool draw it without a display.
//
// Layout stays in logical pixels (dxShowViewGeometry.h); a raster of content
// scale s holds s x s device pixels for each logical one. Everything but the
// traces is an axis-aligned rectangle of whole logical pixels and so lands on
// whole device pixels at any scale, drawn opaque.
//
// The antialiasing rule, for traces only: a row's trace is the set of points
// within half a logical pixel of any of its segments (round-ended), each
// segment joining the centres of two logical pixels. A device pixel takes the
// trace's black by the share of its kSampleGrid x kSampleGrid sample points
// (at the centres of an even sub-pixel grid) that lie in that set, composited
// once over what the pixel held (dxCoverBlack). All of it is integer
// arithmetic, so the result depends on nothing but the table and the scale.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "dxColumnLevels.h"
#include "dxRowSplitter.h"

// Heights a level can take above its row's base line: 0 to 22.
constexpr int kTraceHeights = 23;
constexpr int kSampleGrid = 4;
constexpr int kSamples = kSampleGrid * kSampleGrid;
// Content scales the raster draws at.
constexpr int kLargestScale = 3;

// 0x00RRGGBB, the layout of a cairo RGB24 image.
constexpr uint32_t dxRgb(int red, int green, int blue) {
    return uint32_t(red) << 16 | uint32_t(green) << 8 | uint32_t(blue);
}

// Device pixels, row by row. Its memory is its own, or memory lent to it
// (the image the window system reads the picture from, so that the picture
// is drawn where it is shown rather than copied there). Keeps its memory
// across resizes to a smaller or equal area, so that paints of one size
// allocate nothing.
class dxRaster {
public:
    dxRaster() = default;
    // A copy owns its pixels.
    dxRaster(const dxRaster& other);
    dxRaster& operator=(const dxRaster& other);
    dxRaster(dxRaster&& other) noexcept;
    dxRaster& operator=(dxRaster&& other) noexcept;

    // Within the lent memory while the size fits it, else in memory of its
    // own (the lent memory is no longer used).
    void Resize(int width, int height);
    // From now on, draws into `rows` rows of `stride` pixels at `pixels`,
    // kept by the caller until Resize leaves them or another Lend; sized
    // width x height. Gives false if the raster drew there already, true
    // if its pixels now lie elsewhere (and hold nothing yet).
    bool Lend(uint32_t* pixels, int stride, int rows, int width, int height);
    // Back to memory of its own, as large as it is, holding nothing yet;
    // true if it drew into lent memory until now.
    bool Unlend();
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    uint32_t* Row(int y) { return m_data + size_t(y) * size_t(m_stride); }
    const uint32_t* Row(int y) const { return m_data + size_t(y) * size_t(m_stride); }
    uint32_t At(int x, int y) const { return Row(y)[x]; }
    // Fills the device rectangle, clipped to the raster.
    void Fill(int x, int y, int width, int height, uint32_t colour);

private:
    void CopyPixels(const dxRaster& other);

    int m_width = 0, m_height = 0;
    int m_stride = 0;  // pixels from one row's start to the next
    uint32_t* m_data = nullptr;
    std::vector<uint32_t> m_own;
    uint32_t* m_lent = nullptr;
    int m_lentStride = 0, m_lentRows = 0;
};

// A logical rectangle filled at `scale`.
void dxFillLogical(dxRaster& raster, int scale, int x, int y, int width, int height,
                   uint32_t colour);

// Black over `pixel` with coverage `alpha` (0 to 255), each channel rounded
// to nearest.
uint32_t dxCoverBlack(uint32_t pixel, int alpha);
// The coverage of `samples` of kSamples sample points, rounded to nearest.
int dxSampleAlpha(int samples);

// A segment between the centres of logical pixels (ax, ay) and (bx, by).
struct dxStrokeSegment {
    int ax = 0, ay = 0, bx = 0, by = 0;
};
// Which sample points of device pixel (px, py) at `scale` the stroke of
// `segment` covers: bit (row * kSampleGrid + column) of the result.
uint32_t dxStrokeSamples(const dxStrokeSegment& segment, int scale, int px, int py);

// Which segments cell (row, column j) draws, from the table alone: the join
// from column j - 1 (when `join`), and the envelope of the column's span
// (when `envelope`), in heights above the row's base line.
struct dxCellPrimitives {
    bool join = false;
    int joinFrom = 0, joinTo = 0;
    bool envelope = false;
    int envelopeLow = 0, envelopeHigh = 0;
};
dxCellPrimitives dxPrimitivesOf(const dxColumnLevel* previous, const dxColumnLevel& cell);

// Where the rows of a trace area lie, in logical pixels: row i's base line
// is at top + 25 i + 24, column j at left + j. Traces are clipped to
// the logical columns [clipLeft, clipRight).
struct dxTracePlacement {
    int left = 0;
    int top = 0;
    int clipLeft = 0, clipRight = 0;
    int scale = 1;
};

// The sample masks of every join and envelope at one scale, worked out once
// by dxStrokeSamples: a segment's masks are the same wherever it stands, as
// it stands on whole logical pixels.
class dxTraceStrokes {
public:
    explicit dxTraceStrokes(int scale);
    int Scale() const { return m_scale; }
    // What a stroke covers in one device column: the masks of `length`
    // lines of its row's band from line `top`. A stroke covers one
    // unbroken stretch of each column it reaches.
    struct Strip {
        int16_t top = 0, length = 0;
        // The index of the first mask in Masks(), which holds seven zeros
        // before and after each strip's masks.
        uint32_t masks = 0;
    };
    // A stroke's strips, one for each device column from scale columns left
    // of its anchor to scale - 1 right of it (empty where it covers
    // nothing): a join reaches back to the column before its anchor's, an
    // envelope keeps to its own.
    struct Span {
        uint32_t strips = 0;
    };
    // A join is anchored at its right end's column, an envelope at its
    // column; both at the row's base line.
    const Span& Join(int from, int to) const { return m_joins[size_t(from * kTraceHeights + to)]; }
    const Span& Envelope(int low, int high) const {
        return m_envelopes[size_t(low * kTraceHeights + high)];
    }
    // The strip of `span` in the device column `dx` from its anchor's.
    const Strip& StripAt(const Span& span, int dx) const {
        return m_strips[size_t(span.strips + uint32_t(dx + m_scale))];
    }
    const uint16_t* Masks() const { return m_masks.data(); }

private:
    Span Add(const dxStrokeSegment& segment);

    int m_scale = 1;
    std::vector<Strip> m_strips;
    std::vector<uint16_t> m_masks;
    std::array<Span, kTraceHeights * kTraceHeights> m_joins{};
    std::array<Span, kTraceHeights * kTraceHeights> m_envelopes{};
};

// The traces of `levels` drawn into `raster` by the rule. `strokes` must be
// of placement.scale.
void dxRasterizeTraces(const dxColumnLevels& levels, const dxTracePlacement& placement,
                       const dxTraceStrokes& strokes, dxRaster& raster);
// The same for rows [firstRow, endRow) alone. Each row draws only into its
// own band of the raster, so that calls for rows apart may run at once.
void dxRasterizeTraceRows(const dxColumnLevels& levels, const dxTracePlacement& placement,
                          const dxTraceStrokes& strokes, uint32_t firstRow, uint32_t endRow,
                          dxRaster& raster);

// Draws traces as dxRasterizeTraces does, keeping the stroke tables of each
// scale, its rows split between the caller and threads of its own.
class dxTraceRasterizer {
public:
    void Rasterize(const dxColumnLevels& levels, const dxTracePlacement& placement,
                   dxRaster& raster);
    const dxTraceStrokes& StrokesOf(int scale);
    dxRowSplitter& Splitter() { return m_splitter; }
    void SetSplitAllowed(bool allowed) { m_splitter.SetSplitAllowed(allowed); }
    uint32_t RowsOnThread() const { return m_splitter.RowsOnThread(); }

private:
    std::array<std::unique_ptr<dxTraceStrokes>, kLargestScale> m_strokes;  // by scale - 1
    dxRowSplitter m_splitter;
};
// The same rule written plainly, pixel by pixel and segment by segment: slow,
// for tests to hold the fast one against.
void dxRasterizeTracesReference(const dxColumnLevels& levels, const dxTracePlacement& placement,
                                dxRaster& raster);
