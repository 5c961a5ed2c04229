#include "TracePixels.h"

#include <algorithm>

#include "ShowViewGeometry.h"

namespace {

// darkened[alpha][channel] = dxCoverChannel(channel, alpha).
struct CoverTable {
    uint8_t darkened[256][256];
    CoverTable() {
        for (int alpha = 0; alpha < 256; ++alpha) {
            for (int channel = 0; channel < 256; ++channel) {
                darkened[alpha][channel] = dxCoverChannel(uint8_t(channel), uint8_t(alpha));
            }
        }
    }
};

const CoverTable& Cover() {
    static const CoverTable table;
    return table;
}

inline uint32_t CoverWith(const uint8_t* darken, uint32_t pixel, uint8_t alpha) {
    // The source's alpha, 255 scaled by the coverage (exactly `alpha`), over
    // the pixel's.
    const uint32_t a = alpha + darken[pixel >> 24];
    const uint32_t r = darken[(pixel >> 16) & 0xFF];
    const uint32_t g = darken[(pixel >> 8) & 0xFF];
    const uint32_t b = darken[pixel & 0xFF];
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// Composites the dots of one primitive anchored at picture pixel (x, y).
class Compositor {
public:
    explicit Compositor(const dxPixelTarget& target)
        : m_target(target),
          m_table(Cover()),
          m_clipLeft(std::max(0, target.clipX)),
          m_clipTop(std::max(0, target.clipY)),
          m_clipRight(std::min(target.width, target.clipX + target.clipWidth)),
          m_clipBottom(std::min(target.height, target.clipY + target.clipHeight)) {}

    bool Empty() const { return m_clipLeft >= m_clipRight || m_clipTop >= m_clipBottom; }

    // Whether every pixel from (x0, y0) to (x1, y1) lies inside the clip.
    bool Inside(int x0, int y0, int x1, int y1) const {
        return x0 >= m_clipLeft && x1 < m_clipRight && y0 >= m_clipTop && y1 < m_clipBottom;
    }

    template <bool kChecked>
    void Draw(const dxCoverageDot* dot, const dxCoverageDot* end, int x, int y) const {
        for (; dot != end; ++dot) {
            const int px = x + dot->dx;
            const int py = y + dot->dy;
            if (kChecked &&
                (px < m_clipLeft || px >= m_clipRight || py < m_clipTop || py >= m_clipBottom)) {
                continue;
            }
            uint32_t* pixel =
                reinterpret_cast<uint32_t*>(m_target.data + ptrdiff_t(py) * m_target.stride) + px;
            if (dot->alpha == 255) {
                *pixel = 0xFF000000u;
            } else {
                *pixel = CoverWith(m_table.darkened[dot->alpha], *pixel, dot->alpha);
            }
        }
    }

private:
    const dxPixelTarget& m_target;
    const CoverTable& m_table;
    int m_clipLeft, m_clipTop, m_clipRight, m_clipBottom;
};

// dxLevelHeight of every level, looked up in the raster's inner loop.
struct HeightTable {
    uint8_t height[256];
    HeightTable() {
        for (int level = 0; level < 256; ++level) {
            height[level] = uint8_t(dxLevelHeight(level));
        }
    }
    int operator()(int level) const { return height[std::min(level, 255)]; }
};

const HeightTable& Heights() {
    static const HeightTable table;
    return table;
}

inline dxCellPrimitives PrimitivesOf(const dxColumnLevel* previous, const dxColumnLevel& cell,
                                     const HeightTable& heightOf) {
    dxCellPrimitives primitives;
    if (previous && previous->level >= 0 && cell.level >= 0) {
        primitives.join = true;
        primitives.joinFrom = heightOf(previous->level);
        primitives.joinTo = heightOf(cell.level);
    }
    if (cell.low < 0 || cell.high < 0) {
        return primitives;
    }
    // The heights the span's own join runs between, from the column's level
    // to the level at its end.
    int lowest = kTraceHeights, highest = -1;
    for (int level : {int(cell.level), int(cell.end)}) {
        if (level >= 0) {
            lowest = std::min(lowest, heightOf(level));
            highest = std::max(highest, heightOf(level));
        }
    }
    const int low = heightOf(cell.low);
    const int high = heightOf(cell.high);
    if (low < high && (low < lowest || high > highest)) {
        primitives.envelope = true;
        primitives.envelopeLow = low;
        primitives.envelopeHigh = high;
    }
    return primitives;
}

}  // namespace

dxCellPrimitives dxPrimitivesOf(const dxColumnLevel* previous, const dxColumnLevel& cell) {
    return PrimitivesOf(previous, cell, Heights());
}

void dxTraceCoverage::Set(Spans& spans, int a, int b, const std::vector<dxCoverageDot>& dots) {
    if (a < 0 || b < 0 || a >= kTraceHeights || b >= kTraceHeights) {
        return;
    }
    Span& span = spans[size_t(a * kTraceHeights + b)];
    span.begin = uint32_t(m_dots.size());
    for (const dxCoverageDot& dot : dots) {
        if (dot.alpha == 0) {
            continue;
        }
        if (m_dots.empty()) {
            m_lowestDy = m_highestDy = dot.dy;
            m_lowestDx = m_highestDx = dot.dx;
        }
        m_lowestDy = std::min<int>(m_lowestDy, dot.dy);
        m_highestDy = std::max<int>(m_highestDy, dot.dy);
        m_lowestDx = std::min<int>(m_lowestDx, dot.dx);
        m_highestDx = std::max<int>(m_highestDx, dot.dx);
        m_dots.push_back(dot);
    }
    span.end = uint32_t(m_dots.size());
}

void dxTraceCoverage::SetJoin(int from, int to, const std::vector<dxCoverageDot>& dots) {
    Set(m_joins, from, to, dots);
}

void dxTraceCoverage::SetEnvelope(int low, int high, const std::vector<dxCoverageDot>& dots) {
    Set(m_envelopes, low, high, dots);
}

bool dxTraceCoverage::WithinRowBands() const {
    return m_highestDy - m_lowestDy < kRowHeight;
}

uint32_t dxCoverPixel(uint32_t pixel, uint8_t alpha) {
    return CoverWith(Cover().darkened[alpha], pixel, alpha);
}

void dxRasterizeColumnLevels(const dxColumnLevels& levels, const dxTraceGeometry& geometry,
                             const dxTraceCoverage& coverage, const dxPixelTarget& target) {
    const Compositor compositor(target);
    if (compositor.Empty() || !target.data) {
        return;
    }
    const HeightTable& heights = Heights();
    const int columns = levels.Columns();
    const int x0 = target.originX + geometry.left;
    for (uint32_t i = 0; i < levels.Rows(); ++i) {
        const int base = target.originY + geometry.top + kRowHeight * int(i) + kRowHeight - 1;
        const bool rowInside =
            compositor.Inside(x0 - 1 + coverage.LowestDx(), base + coverage.LowestDy(),
                              x0 + columns + coverage.HighestDx(), base + coverage.HighestDy());
        const dxColumnLevel* row = levels.Row(i);
        for (int j = 0; j < columns; ++j) {
            const dxCellPrimitives p = PrimitivesOf(j > 0 ? &row[j - 1] : nullptr, row[j], heights);
            const int x = x0 + j;
            if (p.join) {
                const dxCoverageDot* begin = coverage.JoinBegin(p.joinFrom, p.joinTo);
                const dxCoverageDot* end = coverage.JoinEnd(p.joinFrom, p.joinTo);
                rowInside ? compositor.Draw<false>(begin, end, x - 1, base)
                          : compositor.Draw<true>(begin, end, x - 1, base);
            }
            if (p.envelope) {
                const dxCoverageDot* begin = coverage.EnvelopeBegin(p.envelopeLow, p.envelopeHigh);
                const dxCoverageDot* end = coverage.EnvelopeEnd(p.envelopeLow, p.envelopeHigh);
                rowInside ? compositor.Draw<false>(begin, end, x, base)
                          : compositor.Draw<true>(begin, end, x, base);
            }
        }
    }
}
