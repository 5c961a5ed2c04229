// The panel's picture as our own raster of device pixels, and the one
// antialiasing rule its traces follow. wxBase only: tests and the
// command-line tool draw it without a display.
//
// Layout stays in logical pixels (ShowViewGeometry.h); a raster of content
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
#include <vector>

#include "ColumnLevels.h"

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

// Device pixels, row by row without padding. Keeps its memory across
// resizes to a smaller or equal area, so that paints of one size allocate
// nothing.
class dxRaster {
public:
    void Resize(int width, int height);
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    uint32_t* Row(int y) { return m_pixels.data() + size_t(y) * size_t(m_width); }
    const uint32_t* Row(int y) const { return m_pixels.data() + size_t(y) * size_t(m_width); }
    uint32_t At(int x, int y) const { return Row(y)[x]; }
    unsigned char* Bytes() { return reinterpret_cast<unsigned char*>(m_pixels.data()); }
    // Fills the device rectangle, clipped to the raster.
    void Fill(int x, int y, int width, int height, uint32_t colour);

private:
    int m_width = 0, m_height = 0;
    std::vector<uint32_t> m_pixels;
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
    struct Dot {
        int16_t dx = 0, dy = 0;  // device pixels from the anchor's top-left
        uint16_t samples = 0;
        int32_t offset = 0;  // dx and dy in the raster's band (dxRasterizeTraces)
    };
    // Fully covered pixels one above the other: `length` of them from the
    // dot at dx, offset.
    struct Run {
        int16_t dx = 0, length = 0;
        int32_t offset = 0;
    };
    // Dots [begin, end) and runs [runBegin, runEnd).
    struct Span {
        uint32_t begin = 0, end = 0;
        uint32_t runBegin = 0, runEnd = 0;
        // The device rows its dots reach, from the anchor: [top, bottom).
        int16_t top = 0, bottom = 0;
    };
    // A join is anchored at its right end's column, an envelope at its
    // column; both at the row's base line.
    const Span& Join(int from, int to) const { return m_joins[size_t(from * kTraceHeights + to)]; }
    const Span& Envelope(int low, int high) const {
        return m_envelopes[size_t(low * kTraceHeights + high)];
    }
    const Dot* Dots() const { return m_dots.data(); }
    const Run* Runs() const { return m_runs.data(); }

private:
    Span Add(const dxStrokeSegment& segment);

    int m_scale = 1;
    std::vector<Dot> m_dots;
    std::vector<Run> m_runs;
    std::array<Span, kTraceHeights * kTraceHeights> m_joins{};
    std::array<Span, kTraceHeights * kTraceHeights> m_envelopes{};
};

// The traces of `levels` drawn into `raster` by the rule. `strokes` must be
// of placement.scale. `band` is working memory kept by the caller.
void dxRasterizeTraces(const dxColumnLevels& levels, const dxTracePlacement& placement,
                       const dxTraceStrokes& strokes, std::vector<uint16_t>& band,
                       dxRaster& raster);
// The same rule written plainly, pixel by pixel and segment by segment: slow,
// for tests to hold the fast one against.
void dxRasterizeTracesReference(const dxColumnLevels& levels, const dxTracePlacement& placement,
                                dxRaster& raster);
