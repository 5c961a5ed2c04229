#include "TracePixels.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include "RowSplit.h"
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
    m_identity = NewIdentity();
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

uint64_t dxTraceCoverage::NewIdentity() {
    static std::atomic<uint64_t> last{0};
    return ++last;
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
// of its own. Blocks are filled up with dots of coverage 0 on the
// primitive's last pixel, which composite to the very pixel they read.
//
// For rows with envelopes the same dots are baked a second time, grouped by
// column (dx) and sorted by dy within a group, and each envelope knows the
// run of pixels it covers fully in its own column: see RowRaster.
constexpr int kBlock = 2;

class BakedCoverage {
public:
    static constexpr int kEnvelopes = kTraceHeights * kTraceHeights;
    struct Primitive {
        uint32_t first = 0, blocks = 0;
        // Dots by column: groups [firstGroup, firstGroup + groups).
        uint32_t firstGroup = 0, groups = 0;
        // Envelopes: the dy run (top <= dy <= bottom) covered fully at dx 0;
        // none when top > bottom.
        int8_t opaqueTop = 1, opaqueBottom = 0;
    };
    struct Group {
        int dx = 0;
        uint32_t first = 0, end = 0;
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
    const Group* Groups() const { return m_groups.data(); }
    const int32_t* GroupOffsets() const { return m_groupOffsets.data(); }
    const int8_t* GroupDy() const { return m_groupDy.data(); }
    const uint8_t* GroupAlphas() const { return m_groupAlphas.data(); }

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

        std::vector<dxCoverageDot> dots(begin, end);
        std::sort(dots.begin(), dots.end(), [](const dxCoverageDot& a, const dxCoverageDot& b) {
            return a.dx != b.dx ? a.dx < b.dx : a.dy < b.dy;
        });
        primitive.firstGroup = uint32_t(m_groups.size());
        for (size_t k = 0; k < dots.size(); ++k) {
            if (k == 0 || dots[k].dx != dots[k - 1].dx) {
                m_groups.push_back({dots[k].dx, uint32_t(m_groupDy.size()), 0});
            }
            m_groupOffsets.push_back(dots[k].dy * stride + dots[k].dx * 4);
            m_groupDy.push_back(dots[k].dy);
            m_groupAlphas.push_back(dots[k].alpha);
            m_groups.back().end = uint32_t(m_groupDy.size());
        }
        primitive.groups = uint32_t(m_groups.size()) - primitive.firstGroup;

        // The longest run of fully covered pixels in the anchor's column.
        int runTop = 0, runLength = 0;
        for (size_t k = 0; k < dots.size(); ++k) {
            if (dots[k].dx != 0 || dots[k].alpha != 255) {
                continue;
            }
            size_t last = k;
            while (last + 1 < dots.size() && dots[last + 1].dx == 0 &&
                   dots[last + 1].alpha == 255 && dots[last + 1].dy == dots[last].dy + 1) {
                ++last;
            }
            if (int(last - k + 1) > runLength) {
                runTop = dots[k].dy;
                runLength = int(last - k + 1);
            }
            k = last;
        }
        if (runLength > 0) {
            primitive.opaqueTop = int8_t(runTop);
            primitive.opaqueBottom = int8_t(runTop + runLength - 1);
        }
    }

    std::vector<int32_t> m_offsets;
    std::vector<uint8_t> m_alphas;
    std::vector<Group> m_groups;
    std::vector<int32_t> m_groupOffsets;
    std::vector<int8_t> m_groupDy;
    std::vector<uint8_t> m_groupAlphas;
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

// One row of cells. A row of joins alone composites every dot. A row with
// envelopes, where most dots land on pixels an envelope covers fully, is
// drawn another way with the same pixels. Every primitive is black, and black over black stays
// black, so a pixel that any dot covers fully ends black whatever else lands on it, before or
// after; every other pixel ends as the dots on it composite in order. So each envelope's fully
// covered run in its column is written black, every dot on such a run is left out, and the rest are
// composited in the order of the row: the same pixels, with the dots on the runs never visited
// (each column's dots are sorted by dy, so those left are a prefix and a suffix).
class RowRaster {
public:
    RowRaster(const BakedCoverage& baked, const dxTraceCoverage& coverage, int columns)
        : m_baked(baked), m_pad(1 - std::min(0, coverage.LowestDx())) {
        const size_t slots =
            size_t(columns) + size_t(m_pad) + size_t(std::max(0, coverage.HighestDx())) + 2;
        m_top.assign(slots, 1);
        m_bottom.assign(slots, 0);
        m_cells.resize(size_t(columns));
    }

    // Composites the row; `column` is the picture at the first column's
    // base line, whose whole band lies inside the clip.
    void Draw(const dxColumnLevel* row, int columns, const HeightTable& heights,
              unsigned char* column, int stride) {
        unsigned char* const first = column;
        int previous = -1;
        bool any = false;
        m_runsTop = kTraceHeights;
        m_runsBottom = -kTraceHeights;
        for (int j = 0; j < columns; ++j) {
            Cell& cell = m_cells[size_t(j)];
            CellPrimitives(row[j], heights, previous, cell.join, cell.envelope);
            const size_t slot = size_t(j + m_pad);
            if (cell.envelope != kNone) {
                m_top[slot] = m_baked[cell.envelope].opaqueTop;
                m_bottom[slot] = m_baked[cell.envelope].opaqueBottom;
                m_runsTop = std::min<int>(m_runsTop, m_top[slot]);
                m_runsBottom = std::max<int>(m_runsBottom, m_bottom[slot]);
                any = true;
            } else {
                m_top[slot] = 1;
                m_bottom[slot] = 0;
            }
        }
        if (!any) {
            // Joins alone, each dot composited.
            for (int j = 0; j < columns; ++j, column += 4) {
                if (m_cells[size_t(j)].join != kNone) {
                    ::Composite(m_baked, m_cells[size_t(j)].join, column - 4);
                }
            }
            return;
        }
        for (int j = 0; j < columns; ++j, column += 4) {
            const Cell& cell = m_cells[size_t(j)];
            if (cell.join != kNone) {
                Composite(cell.join, j - 1, column - 4);
            }
            if (cell.envelope != kNone) {
                Composite(cell.envelope, j, column);
            }
        }
        // The runs, line by line across the row.
        for (int dy = m_runsTop; dy <= m_runsBottom; ++dy) {
            uint32_t* line = reinterpret_cast<uint32_t*>(first + ptrdiff_t(dy) * stride);
            const int32_t* top = m_top.data() + m_pad;
            const int32_t* bottom = m_bottom.data() + m_pad;
            for (int j = 0; j < columns; ++j) {
                const uint32_t inRun =
                    uint32_t(-int32_t(top[j] <= dy)) & uint32_t(-int32_t(dy <= bottom[j]));
                line[j] = (line[j] & ~inRun) | (0xFF000000u & inRun);
            }
        }
    }

private:
    struct Cell {
        int join = kNone, envelope = kNone;
    };

    // The dots of a primitive anchored at column j, except those on a run.
    void Composite(int index, int j, unsigned char* anchor) const {
        const BakedCoverage::Primitive& primitive = m_baked[index];
        const BakedCoverage::Group* group = m_baked.Groups() + primitive.firstGroup;
        const BakedCoverage::Group* groupsEnd = group + primitive.groups;
        const int32_t* offsets = m_baked.GroupOffsets();
        const int8_t* dys = m_baked.GroupDy();
        const uint8_t* alphas = m_baked.GroupAlphas();
        for (; group != groupsEnd; ++group) {
            const size_t slot = size_t(j + group->dx + m_pad);
            const int top = m_top[slot];
            const int bottom = m_bottom[slot];
            uint32_t k = group->first;
            uint32_t end = group->end;
            for (; k < end && dys[k] < top; ++k) {
                unsigned char* at = anchor + offsets[k];
                Store(at, Cover(Load(at), alphas[k]));
            }
            for (; end > k && dys[end - 1] > bottom; --end) {
                unsigned char* at = anchor + offsets[end - 1];
                Store(at, Cover(Load(at), alphas[end - 1]));
            }
        }
    }

    const BakedCoverage& m_baked;
    const int m_pad;
    // Per column (slot j + pad): the fully covered dy run of its envelope.
    std::vector<int32_t> m_top, m_bottom;
    // The lines any run reaches.
    int m_runsTop = 0, m_runsBottom = 0;
    std::vector<Cell> m_cells;
};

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
                             const dxTraceCoverage& coverage, const dxPixelTarget& target,
                             uint64_t splitCells) {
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
    // The runs are written as whole 32-bit words.
    const bool listable = std::abs(target.stride) <= (1 << 23) && target.stride % 4 == 0 &&
                          reinterpret_cast<uintptr_t>(target.data) % alignof(uint32_t) == 0;
    // Baking costs about as much as a row of cells: kept from call to call
    // for the same coverage and stride.
    thread_local struct {
        uint64_t identity = 0;
        int stride = 0;
        std::unique_ptr<BakedCoverage> baked;
    } kept;
    const int stride = listable ? target.stride : 0;
    if (!kept.baked || kept.identity != coverage.Identity() || kept.stride != stride) {
        kept.baked = std::make_unique<BakedCoverage>(coverage, stride);
        kept.identity = coverage.Identity();
        kept.stride = stride;
    }
    // The helper reads the caller's baked coverage: the caller waits for it
    // before the next call may replace it. Each thread draws with scratch of
    // its own.
    const BakedCoverage& baked = *kept.baked;
    const bool split = levels.Rows() > 1 &&
                       uint64_t(levels.Rows()) * uint64_t(columns) >= splitCells &&
                       coverage.WithinRowBands();
    std::optional<RowRaster> rasters[2];
    rasters[0].emplace(baked, coverage, columns);
    if (split) {
        rasters[1].emplace(baked, coverage, columns);
    }
    const auto drawRows = [&](int thread, uint32_t first, uint32_t end) {
        RowRaster& rows = *rasters[thread];
        for (uint32_t i = first; i < end; ++i) {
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
            unsigned char* column =
                target.data + ptrdiff_t(base) * target.stride + ptrdiff_t(x0) * 4;
            rows.Draw(row, columns, heights, column, target.stride);
        }
    };
    dxSplitRows(levels.Rows(), split, drawRows);
}
