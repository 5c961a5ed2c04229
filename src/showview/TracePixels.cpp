#include "TracePixels.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "ShowViewGeometry.h"

namespace {

// Black over a whole pixel with coverage `alpha`: dxCoverChannel on the four
// channels at once, two to a word in 16-bit lanes (no lane overflows: a
// product with its bias is at most 255 * 255 + 127, and adding its high
// byte keeps it below 65536), the source's alpha added to the darkened alpha as OVER does
// (their sum never passes 255: the darkened alpha is at most 255 - alpha).
// For alpha 255 that is opaque black, and black stays black under any dot.
inline uint32_t Cover(uint32_t pixel, uint32_t alpha) {
    const uint32_t keep = 255 - alpha;
    uint32_t rb = (pixel & 0x00FF00FFu) * keep + 0x007F007Fu;
    uint32_t ag = ((pixel >> 8) & 0x00FF00FFu) * keep + 0x007F007Fu;
    rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
    ag = (ag + ((ag >> 8) & 0x00FF00FFu)) & 0xFF00FF00u;
    return (rb | ag) + (alpha << 24);
}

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
    return Cover(pixel, alpha);
}

namespace {

// Each primitive's dots are baked once a call for the target's line stride
// into byte offsets from its anchor pixel, in blocks of kBlock: the raster
// composites whole blocks, so that a flat join (two dots) costs no branch
// of its own. Blocks are
// filled up with dots of coverage 0 on the primitive's last pixel, which
// composite to the very pixel they read.
constexpr int kBlock = 2;

class BakedCoverage {
public:
    static constexpr int kEnvelopes = kTraceHeights * kTraceHeights;
    struct Primitive {
        uint32_t first = 0, blocks = 0;
    };

    BakedCoverage(const dxTraceCoverage& coverage, int stride) {
        for (int a = 0; a < kTraceHeights; ++a) {
            for (int b = 0; b < kTraceHeights; ++b) {
                Bake(coverage.JoinBegin(a, b), coverage.JoinEnd(a, b), stride,
                     m_primitives[size_t(a * kTraceHeights + b)]);
                Bake(coverage.EnvelopeBegin(a, b), coverage.EnvelopeEnd(a, b), stride,
                     m_primitives[size_t(kEnvelopes + a * kTraceHeights + b)]);
            }
        }
    }
    const Primitive& operator[](int index) const { return m_primitives[size_t(index)]; }
    const int32_t* Offsets() const { return m_offsets.data(); }
    const uint8_t* Alphas() const { return m_alphas.data(); }

private:
    void Bake(const dxCoverageDot* begin, const dxCoverageDot* end, int stride,
              Primitive& primitive) {
        primitive.first = uint32_t(m_offsets.size());
        for (const dxCoverageDot* dot = begin; dot != end; ++dot) {
            m_offsets.push_back(dot->dy * stride + dot->dx * 4);
            m_alphas.push_back(dot->alpha);
        }
        while (m_offsets.size() % kBlock != 0) {
            m_offsets.push_back(m_offsets.back());
            m_alphas.push_back(0);
        }
        primitive.blocks = (uint32_t(m_offsets.size()) - primitive.first) / kBlock;
    }

    std::vector<int32_t> m_offsets;
    std::vector<uint8_t> m_alphas;
    std::array<Primitive, 2 * kEnvelopes> m_primitives{};
};

inline uint32_t Load(const unsigned char* at) {
    uint32_t pixel;
    std::memcpy(&pixel, at, sizeof pixel);
    return pixel;
}

inline void Store(unsigned char* at, uint32_t pixel) {
    std::memcpy(at, &pixel, sizeof pixel);
}

// Composites a baked primitive anchored at `anchor`.
inline void Composite(const BakedCoverage& baked, int index, unsigned char* anchor) {
    const BakedCoverage::Primitive& primitive = baked[index];
    const int32_t* offset = baked.Offsets() + primitive.first;
    const uint8_t* alpha = baked.Alphas() + primitive.first;
    for (uint32_t block = 0; block < primitive.blocks; ++block) {
        for (int k = 0; k < kBlock; ++k) {
            unsigned char* at = anchor + offset[k];
            Store(at, Cover(Load(at), alpha[k]));
        }
        offset += kBlock;
        alpha += kBlock;
    }
}

constexpr int kNone = -1;

// The primitives of cell `cell` as indices into BakedCoverage (kNone for
// none), as PrimitivesOf gives them; `previous` is the height of the
// previous column's level, -1 for none, and becomes this column's.
inline void CellPrimitives(const dxColumnLevel& cell, const HeightTable& heightOf, int& previous,
                           int& join, int& envelope) {
    const int height = cell.level >= 0 ? heightOf(cell.level) : -1;
    join = previous >= 0 && height >= 0 ? previous * kTraceHeights + height : kNone;
    previous = height;
    envelope = kNone;
    if (cell.low < 0 || cell.high < 0) {
        return;
    }
    const int low = heightOf(cell.low);
    const int high = heightOf(cell.high);
    int lowest = kTraceHeights, highest = -1;
    if (height >= 0) {
        lowest = highest = height;
    }
    if (cell.end >= 0) {
        const int end = heightOf(cell.end);
        lowest = std::min(lowest, end);
        highest = std::max(highest, end);
    }
    if (low < high && (low < lowest || high > highest)) {
        envelope = BakedCoverage::kEnvelopes + low * kTraceHeights + high;
    }
}

// The row's dots one by one, each checked against the clip: for rows at the
// clip's edges.
void CompositeClippedRow(const dxColumnLevel* row, int columns, int x0, int base,
                         const HeightTable& heightOf, const dxTraceCoverage& coverage,
                         const dxPixelTarget& target, const int clip[4]) {
    const auto draw = [&](const dxCoverageDot* dot, const dxCoverageDot* end, int x) {
        for (; dot != end; ++dot) {
            const int px = x + dot->dx;
            const int py = base + dot->dy;
            if (px >= clip[0] && px < clip[2] && py >= clip[1] && py < clip[3]) {
                unsigned char* at = target.data + ptrdiff_t(py) * target.stride + ptrdiff_t(px) * 4;
                Store(at, Cover(Load(at), dot->alpha));
            }
        }
    };
    for (int j = 0; j < columns; ++j) {
        const dxCellPrimitives p = PrimitivesOf(j > 0 ? &row[j - 1] : nullptr, row[j], heightOf);
        if (p.join) {
            draw(coverage.JoinBegin(p.joinFrom, p.joinTo), coverage.JoinEnd(p.joinFrom, p.joinTo),
                 x0 + j - 1);
        }
        if (p.envelope) {
            draw(coverage.EnvelopeBegin(p.envelopeLow, p.envelopeHigh),
                 coverage.EnvelopeEnd(p.envelopeLow, p.envelopeHigh), x0 + j);
        }
    }
}

}  // namespace

void dxRasterizeColumnLevels(const dxColumnLevels& levels, const dxTraceGeometry& geometry,
                             const dxTraceCoverage& coverage, const dxPixelTarget& target) {
    const int clip[4] = {std::max(0, target.clipX), std::max(0, target.clipY),
                         std::min(target.width, target.clipX + target.clipWidth),
                         std::min(target.height, target.clipY + target.clipHeight)};
    if (clip[0] >= clip[2] || clip[1] >= clip[3] || !target.data) {
        return;
    }
    const HeightTable& heights = Heights();
    const int columns = levels.Columns();
    const int x0 = target.originX + geometry.left;
    // A dot's byte offset (|dy| at most 128) fits 32 bits for any line a
    // picture has.
    const bool listable = std::abs(target.stride) <= (1 << 23);
    const BakedCoverage baked(coverage, listable ? target.stride : 0);
    for (uint32_t i = 0; i < levels.Rows(); ++i) {
        const int base = target.originY + geometry.top + kRowHeight * int(i) + kRowHeight - 1;
        const dxColumnLevel* row = levels.Row(i);
        // Every dot of the row inside the clip: joins start a column left
        // of the first.
        const bool inside = x0 - 1 + coverage.LowestDx() >= clip[0] &&
                            x0 + columns + coverage.HighestDx() < clip[2] &&
                            base + coverage.LowestDy() >= clip[1] &&
                            base + coverage.HighestDy() < clip[3];
        if (!inside || !listable) {
            CompositeClippedRow(row, columns, x0, base, heights, coverage, target, clip);
            continue;
        }
        unsigned char* column = target.data + ptrdiff_t(base) * target.stride + ptrdiff_t(x0) * 4;
        int previous = -1;
        for (int j = 0; j < columns; ++j, column += 4) {
            int join = 0, envelope = 0;
            CellPrimitives(row[j], heights, previous, join, envelope);
            if (join != kNone) {
                Composite(baked, join, column - 4);
            }
            if (envelope != kNone) {
                Composite(baked, envelope, column);
            }
        }
    }
}
