// Stage (b) of the trace pass (see ColumnLevels.h): the table of column
// levels turned into pixels, written straight into a 32-bit picture.
//
// A trace is drawn from primitives, each the toolkit's antialiased 1-px
// black line with round caps:
//   - the join of column j - 1 to column j: a line from (x - 1, base - h0)
//     to (x, base - h1), where x is column j's panel column, base the row's
//     base line and h0, h1 the heights (dxLevelHeight) of the two levels;
//     drawn when both columns have a level;
//   - the envelope of column j: a line from (x, base - hLow) to
//     (x, base - hHigh), drawn only when the heights of the lowest or
//     highest level of the column's span reach past the heights of its level
//     and its end level (between which the join to the next column runs).
//     When a span holds at most one record its range is that of those two
//     levels, so the picture is exactly that of the joins alone.
// Row by row, column by column, the join before the envelope.
//
// The toolkit's coverage of each primitive is the same wherever it stands
// (its coordinates are whole pixels), so it is measured once
// (dxTraceCoverage, filled by the drawing code from the toolkit) and then
// composited as the toolkit composites a black source over each pixel
// (dxCoverChannel). That gives the very pixels the line-by-line drawing
// gives.
//
// wxBase only: tests give it a coverage table and a buffer of their own.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ColumnLevels.h"
#include "RowSplit.h"

// Heights a level can take above its row's base line: 0 to 22.
constexpr int kTraceHeights = 23;

// One pixel a primitive covers: at (anchor x + dx, base + dy), coverage
// alpha (1 to 255).
struct dxCoverageDot {
    int8_t dx = 0;
    int8_t dy = 0;
    uint8_t alpha = 0;
};

// The pixels each primitive covers, by the heights it runs between. A join
// is anchored at its left end; an envelope at its column.
class dxTraceCoverage {
public:
    struct Span {
        uint32_t begin = 0, end = 0;
    };
    // Appends the dots of a primitive; call for every join (from, to) and
    // every envelope (low < high) before use.
    void SetJoin(int from, int to, const std::vector<dxCoverageDot>& dots);
    void SetEnvelope(int low, int high, const std::vector<dxCoverageDot>& dots);
    const dxCoverageDot* JoinBegin(int from, int to) const { return Begin(m_joins, from, to); }
    const dxCoverageDot* JoinEnd(int from, int to) const { return End(m_joins, from, to); }
    const dxCoverageDot* EnvelopeBegin(int low, int high) const {
        return Begin(m_envelopes, low, high);
    }
    const dxCoverageDot* EnvelopeEnd(int low, int high) const {
        return End(m_envelopes, low, high);
    }
    // Rows above and below its base that some dot reaches (dy range).
    int LowestDy() const { return m_lowestDy; }
    int HighestDy() const { return m_highestDy; }
    int LowestDx() const { return m_lowestDx; }
    int HighestDx() const { return m_highestDx; }
    // Whether no primitive reaches into another row's band, so that rows may
    // be composited one after the other.
    bool WithinRowBands() const;
    // Tells these dots apart from those of any other coverage, or of this
    // one before its last change: the raster keeps what it derives from
    // them under this key.
    uint64_t Identity() const { return m_identity; }

private:
    using Spans = std::array<Span, kTraceHeights * kTraceHeights>;
    void Set(Spans& spans, int a, int b, const std::vector<dxCoverageDot>& dots);
    const dxCoverageDot* Begin(const Spans& spans, int a, int b) const {
        return m_dots.data() + spans[size_t(a * kTraceHeights + b)].begin;
    }
    const dxCoverageDot* End(const Spans& spans, int a, int b) const {
        return m_dots.data() + spans[size_t(a * kTraceHeights + b)].end;
    }

    std::vector<dxCoverageDot> m_dots;
    Spans m_joins{};
    Spans m_envelopes{};
    int m_lowestDy = 0, m_highestDy = 0, m_lowestDx = 0, m_highestDx = 0;
    uint64_t m_identity = NewIdentity();
    static uint64_t NewIdentity();
};

// A picture of 32-bit pixels as the toolkit's image surfaces hold them: one
// native-endian word per pixel, 0xAARRGGBB. Only pixels inside the clip
// rectangle (and the picture) are written.
struct dxPixelTarget {
    unsigned char* data = nullptr;
    int stride = 0;  // bytes per line
    int width = 0, height = 0;
    // Picture pixel of the panel's (0, 0).
    int originX = 0, originY = 0;
    // Clip rectangle in picture pixels.
    int clipX = 0, clipY = 0, clipWidth = 0, clipHeight = 0;
};

// Black composited over one channel with coverage `alpha`, rounded as the
// toolkit's span compositor rounds: channel * (255 - alpha) / 255 with a
// bias of 127, not 128, so that a product of 127.5 / 255 and a little above
// rounds down.
inline uint8_t dxCoverChannel(uint8_t channel, uint8_t alpha) {
    const uint32_t t = uint32_t(channel) * uint32_t(255 - alpha) + 0x7F;
    return uint8_t(((t >> 8) + t) >> 8);
}
// A whole pixel: colour channels darkened, alpha raised as OVER does.
uint32_t dxCoverPixel(uint32_t pixel, uint8_t alpha);

// Where the rows of a trace area lie: row i's base line is at panel y
// top + 25 i + 24, column j's panel x is left + j.
struct dxTraceGeometry {
    int left = 0;
    int top = 0;
};

// Which primitives cell (row, column j) draws, from the table alone: the
// join from column j - 1 (when `join`), and the envelope (when `envelope`).
struct dxCellPrimitives {
    bool join = false;
    int joinFrom = 0, joinTo = 0;
    bool envelope = false;
    int envelopeLow = 0, envelopeHigh = 0;
};
dxCellPrimitives dxPrimitivesOf(const dxColumnLevel* previous, const dxColumnLevel& cell);

// Composites every primitive of the table into the target. Tables of at
// least `splitCells` cells whose rows keep to their bands are drawn by two
// threads (RowSplit.h), with the same pixels.
void dxRasterizeColumnLevels(const dxColumnLevels& levels, const dxTraceGeometry& geometry,
                             const dxTraceCoverage& coverage, const dxPixelTarget& target,
                             uint64_t splitCells = kRowSplitCells);
