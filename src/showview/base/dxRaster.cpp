#include "dxRaster.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "dxShowViewGeometry.h"

namespace {

// Sample coordinates count in units of 1 / (2 kSampleGrid) device pixel, so
// that sample points and logical pixel centres both fall on whole units.
constexpr int64_t kUnitsPerDevicePixel = 2 * kSampleGrid;

int64_t CentreUnits(int logical, int scale) {
    return (2 * int64_t(logical) + 1) * scale * kSampleGrid;
}

bool WithinStroke(int64_t px, int64_t py, int64_t ax, int64_t ay, int64_t bx, int64_t by,
                  int64_t radius) {
    const int64_t dx = bx - ax, dy = by - ay;
    const int64_t rx = px - ax, ry = py - ay;
    const int64_t along = rx * dx + ry * dy;
    const int64_t length2 = dx * dx + dy * dy;
    const int64_t radius2 = radius * radius;
    if (along <= 0) {
        return rx * rx + ry * ry <= radius2;
    }
    if (along >= length2) {
        const int64_t sx = px - bx, sy = py - by;
        return sx * sx + sy * sy <= radius2;
    }
    const int64_t cross = rx * dy - ry * dx;
    return cross * cross <= radius2 * length2;
}

constexpr uint16_t kAllSamples = uint16_t((1u << kSamples) - 1);
// Lines of a column composited at once.
constexpr int kStripGroup = 8;
// Pixels of a 64-byte cache line.
constexpr int kLinePixels = 16;

// How many of a pixel's samples a mask holds, without a popcount
// instruction the target may lack.
constexpr std::array<uint8_t, 256> ByteBitCounts() {
    std::array<uint8_t, 256> counts{};
    for (int byte = 0; byte < 256; ++byte) {
        counts[size_t(byte)] = uint8_t((byte & 1) + counts[size_t(byte >> 1)]);
    }
    return counts;
}
constexpr std::array<uint8_t, 256> kByteBitCounts = ByteBitCounts();

int SampleCount(uint32_t mask) {
    return kByteBitCounts[mask & 0xFF] + kByteBitCounts[(mask >> 8) & 0xFF];
}

int RowBase(int top, uint32_t row) {
    return top + kRowHeight * int(row) + kRowHeight - 1;
}

// The segments of one cell, in logical pixels, for a column at x over a
// row whose base line is at `base`.
int SegmentsOf(const dxCellPrimitives& p, int x, int base, dxStrokeSegment segments[2]) {
    int count = 0;
    if (p.join) {
        segments[count++] = {x - 1, base - p.joinFrom, x, base - p.joinTo};
    }
    if (p.envelope) {
        segments[count++] = {x, base - p.envelopeLow, x, base - p.envelopeHigh};
    }
    return count;
}

// The device pixels a segment's stroke may touch: its logical pixels'
// bounding box (the stroke reaches half a logical pixel past the centres).
struct DeviceBox {
    int left, top, right, bottom;  // right and bottom exclusive
};
DeviceBox BoxOf(const dxStrokeSegment& s, int scale) {
    return {std::min(s.ax, s.bx) * scale, std::min(s.ay, s.by) * scale,
            (std::max(s.ax, s.bx) + 1) * scale, (std::max(s.ay, s.by) + 1) * scale};
}

}  // namespace

dxRaster::dxRaster(const dxRaster& other) {
    CopyPixels(other);
}

dxRaster& dxRaster::operator=(const dxRaster& other) {
    if (this != &other) {
        m_lent = nullptr;
        CopyPixels(other);
    }
    return *this;
}

dxRaster::dxRaster(dxRaster&& other) noexcept {
    *this = std::move(other);
}

dxRaster& dxRaster::operator=(dxRaster&& other) noexcept {
    if (this != &other) {
        const bool own = other.m_data == other.m_own.data();
        m_own = std::move(other.m_own);
        m_width = std::exchange(other.m_width, 0);
        m_height = std::exchange(other.m_height, 0);
        m_stride = std::exchange(other.m_stride, 0);
        m_data = own ? m_own.data() : other.m_data;
        other.m_data = nullptr;
        m_lent = std::exchange(other.m_lent, nullptr);
        m_lentStride = other.m_lentStride;
        m_lentRows = other.m_lentRows;
    }
    return *this;
}

void dxRaster::CopyPixels(const dxRaster& other) {
    Resize(other.m_width, other.m_height);
    for (int y = 0; y < m_height; ++y) {
        std::copy_n(other.Row(y), m_width, Row(y));
    }
}

void dxRaster::Resize(int width, int height) {
    m_width = std::max(width, 0);
    m_height = std::max(height, 0);
    if (m_lent != nullptr && m_width <= m_lentStride && m_height <= m_lentRows) {
        m_data = m_lent;
        m_stride = m_lentStride;
        return;
    }
    m_lent = nullptr;
    m_own.resize(size_t(m_width) * size_t(m_height));
    m_data = m_own.data();
    m_stride = m_width;
}

bool dxRaster::Unlend() {
    if (m_lent == nullptr) {
        return false;
    }
    m_lent = nullptr;
    Resize(m_width, m_height);
    return true;
}

bool dxRaster::Lend(uint32_t* pixels, int stride, int rows, int width, int height) {
    const bool moved = pixels != m_data || stride != m_stride;
    m_lent = pixels;
    m_lentStride = stride;
    m_lentRows = rows;
    Resize(width, height);
    return moved || m_data != pixels;
}

void dxRaster::Fill(int x, int y, int width, int height, uint32_t colour) {
    const int left = std::max(x, 0), right = std::min(x + width, m_width);
    const int top = std::max(y, 0), bottom = std::min(y + height, m_height);
    for (int row = top; row < bottom; ++row) {
        std::fill(Row(row) + left, Row(row) + std::max(left, right), colour);
    }
}

void dxFillLogical(dxRaster& raster, int scale, int x, int y, int width, int height,
                   uint32_t colour) {
    if (width > 0 && height > 0) {
        raster.Fill(x * scale, y * scale, width * scale, height * scale, colour);
    }
}

uint32_t dxCoverBlack(uint32_t pixel, int alpha) {
    const uint32_t keep = uint32_t(255 - alpha);
    uint32_t result = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const uint32_t channel = (pixel >> shift) & 0xFF;
        result |= ((channel * keep + 127) / 255) << shift;
    }
    return result;
}

int dxSampleAlpha(int samples) {
    return (samples * 255 + kSamples / 2) / kSamples;
}

uint32_t dxStrokeSamples(const dxStrokeSegment& segment, int scale, int px, int py) {
    const int64_t ax = CentreUnits(segment.ax, scale), ay = CentreUnits(segment.ay, scale);
    const int64_t bx = CentreUnits(segment.bx, scale), by = CentreUnits(segment.by, scale);
    const int64_t radius = int64_t(scale) * kSampleGrid;
    uint32_t samples = 0;
    for (int row = 0; row < kSampleGrid; ++row) {
        const int64_t sy = py * kUnitsPerDevicePixel + 2 * row + 1;
        for (int column = 0; column < kSampleGrid; ++column) {
            const int64_t sx = px * kUnitsPerDevicePixel + 2 * column + 1;
            if (WithinStroke(sx, sy, ax, ay, bx, by, radius)) {
                samples |= 1u << (row * kSampleGrid + column);
            }
        }
    }
    return samples;
}

namespace {

inline dxCellPrimitives PrimitivesOf(const dxColumnLevel* previous, const dxColumnLevel& cell) {
    dxCellPrimitives primitives;
    if (previous && previous->level >= 0 && cell.level >= 0) {
        primitives.join = true;
        primitives.joinFrom = dxLevelHeight(previous->level);
        primitives.joinTo = dxLevelHeight(cell.level);
    }
    if (cell.low < 0 || cell.high < 0) {
        return primitives;
    }
    // The heights the span's own join runs between, from the column's level
    // to the level at its end: an envelope within them adds nothing.
    int lowest = kTraceHeights, highest = -1;
    for (int level : {int(cell.level), int(cell.end)}) {
        if (level >= 0) {
            lowest = std::min(lowest, dxLevelHeight(level));
            highest = std::max(highest, dxLevelHeight(level));
        }
    }
    const int low = dxLevelHeight(cell.low);
    const int high = dxLevelHeight(cell.high);
    if (low < high && (low < lowest || high > highest)) {
        primitives.envelope = true;
        primitives.envelopeLow = low;
        primitives.envelopeHigh = high;
    }
    return primitives;
}

}  // namespace

dxCellPrimitives dxPrimitivesOf(const dxColumnLevel* previous, const dxColumnLevel& cell) {
    return PrimitivesOf(previous, cell);
}

dxTraceStrokes::dxTraceStrokes(int scale) : m_scale(std::clamp(scale, 1, kLargestScale)) {
    for (int a = 0; a < kTraceHeights; ++a) {
        for (int b = 0; b < kTraceHeights; ++b) {
            m_joins[size_t(a * kTraceHeights + b)] = Add({-1, -a, 0, -b});
            if (a < b) {
                m_envelopes[size_t(a * kTraceHeights + b)] = Add({0, -a, 0, -b});
            }
        }
    }
}

dxTraceStrokes::Span dxTraceStrokes::Add(const dxStrokeSegment& segment) {
    Span span;
    span.strips = uint32_t(m_strips.size());
    const DeviceBox box = BoxOf(segment, m_scale);
    // The band of the row whose base line is at logical y 0.
    const int bandTop = -(kRowHeight - 1) * m_scale, bandBottom = m_scale;
    for (int x = -m_scale; x < m_scale; ++x) {
        m_masks.insert(m_masks.end(), kStripGroup - 1, 0);
        Strip strip;
        strip.masks = uint32_t(m_masks.size());
        int first = bandBottom, last = bandTop - 1;
        if (x >= box.left && x < box.right) {
            for (int y = std::max(box.top, bandTop); y < std::min(box.bottom, bandBottom); ++y) {
                if (dxStrokeSamples(segment, m_scale, x, y) != 0) {
                    first = std::min(first, y);
                    last = y;
                }
            }
        }
        for (int y = first; y <= last; ++y) {
            m_masks.push_back(uint16_t(dxStrokeSamples(segment, m_scale, x, y)));
        }
        // A group of masks may begin up to kStripGroup - 1 lines before a
        // strip and end as far past it.
        m_masks.insert(m_masks.end(), kStripGroup - 1, 0);
        if (first <= last) {
            strip.top = int16_t(first - bandTop);
            strip.length = int16_t(last - first + 1);
        }
        m_strips.push_back(strip);
    }
    return span;
}

namespace {

// dxCoverBlack by sample count, remembering the last pixel each count was
// composited over: a trace area is mostly one colour.
class CoverCache {
public:
    uint32_t Cover(uint32_t pixel, int samples) {
        Entry& entry = m_entries[size_t(samples)];
        if (entry.pixel != pixel) {
            entry = {pixel, dxCoverBlack(pixel, dxSampleAlpha(samples))};
        }
        return entry.result;
    }

private:
    struct Entry {
        // No pixel is this (the top byte is always 0): nothing remembered.
        uint32_t pixel = ~uint32_t(0), result = 0;
    };
    std::array<Entry, kSamples + 1> m_entries{};
};

// The masks one device column of a row's band gathers from the strokes
// that reach it, composited into the raster eight lines at a time: the
// strips' masks are read straight from the strokes' table (whose padding
// lets a group reach past a strip's ends) and joined in two words.
class ColumnCompositor {
public:
    explicit ColumnCompositor(const dxTraceStrokes& strokes)
        : m_strokes(strokes), m_masks(strokes.Masks()) {}

    // Adds the strip of `span` (if any) at `dx` from its anchor.
    void Add(const dxTraceStrokes::Span* span, int dx) {
        if (!span) {
            return;
        }
        const dxTraceStrokes::Strip& strip = m_strokes.StripAt(*span, dx);
        if (strip.length > 0) {
            m_strips[m_count++] = &strip;
        }
    }

    // Composites the strips added since the last call into raster column
    // x of the band whose top line is raster line bandTop; band lines
    // outside [visibleTop, visibleBottom) are outside the raster.
    void Composite(dxRaster& raster, int x, int bandTop, int visibleTop, int visibleBottom) {
        if (m_count == 0) {
            return;
        }
        int top = INT32_MAX, bottom = 0;
        for (int k = 0; k < m_count; ++k) {
            top = std::min<int>(top, m_strips[k]->top);
            bottom = std::max<int>(bottom, m_strips[k]->top + m_strips[k]->length);
        }
        top = std::max(top, visibleTop);
        bottom = std::min(bottom, visibleBottom);
        for (int group = top - top % kStripGroup; group < bottom; group += kStripGroup) {
            uint64_t low = 0, high = 0;  // the group's first and last four masks
            for (int k = 0; k < m_count; ++k) {
                const int from = group - m_strips[k]->top;
                if (from > -kStripGroup && from < m_strips[k]->length) {
                    const uint16_t* masks = m_masks + m_strips[k]->masks + from;
                    uint64_t add;
                    std::memcpy(&add, masks, sizeof(add));
                    low |= add;
                    std::memcpy(&add, masks + kStripGroup / 2, sizeof(add));
                    high |= add;
                }
            }
            if ((low | high) == 0) {
                continue;
            }
            const int first = std::max(group, top), end = std::min(group + kStripGroup, bottom);
            // Envelopes make long stretches of full coverage, black
            // whatever lay below.
            if ((low & high) == ~uint64_t(0)) {
                for (int line = first; line < end; ++line) {
                    raster.Row(bandTop + line)[x] = 0;
                }
                continue;
            }
            // No coverage leaves a pixel as it was and full coverage makes it
            // black, as dxCoverBlack does for every other: all eight alike,
            // without a branch on each mask.
            // The words back as the masks they were read from, in their
            // order whatever the machine's byte order.
            uint16_t masks[kStripGroup];
            std::memcpy(masks, &low, sizeof(low));
            std::memcpy(masks + kStripGroup / 2, &high, sizeof(high));
            for (int line = first; line < end; ++line) {
                uint32_t& pixel = raster.Row(bandTop + line)[x];
                pixel = m_cover.Cover(pixel, SampleCount(masks[line - group]));
            }
        }
        m_count = 0;
    }

private:
    const dxTraceStrokes& m_strokes;
    const uint16_t* m_masks;
    const dxTraceStrokes::Strip* m_strips[3] = {};
    int m_count = 0;
    CoverCache m_cover;
};

}  // namespace

void dxRasterizeTraces(const dxColumnLevels& levels, const dxTracePlacement& placement,
                       const dxTraceStrokes& strokes, dxRaster& raster) {
    dxRasterizeTraceRows(levels, placement, strokes, 0, levels.Rows(), raster);
}

void dxRasterizeTraceRows(const dxColumnLevels& levels, const dxTracePlacement& placement,
                          const dxTraceStrokes& strokes, uint32_t firstRow, uint32_t endRow,
                          dxRaster& raster) {
    const int scale = placement.scale;
    const int bandHeight = kRowHeight * scale;
    const int clipLeft = std::max(placement.clipLeft * scale, 0);
    const int clipRight = std::min(placement.clipRight * scale, raster.Width());
    if (strokes.Scale() != scale || clipLeft >= clipRight) {
        return;
    }
    // Device column x lies in cell x / scale - left, which its envelope and
    // the right half of its join reach, as does the left half of the next
    // cell's join; no other stroke reaches it.
    const int firstCell = clipLeft / scale - placement.left;
    const int lastCell = (clipRight - 1) / scale - placement.left;
    ColumnCompositor compositor(strokes);
    const auto primitivesAt = [&levels](const dxColumnLevel* row, int j) {
        if (j < 0 || j >= levels.Columns()) {
            return dxCellPrimitives();
        }
        return PrimitivesOf(j > 0 ? &row[j - 1] : nullptr, row[j]);
    };

    for (uint32_t i = firstRow; i < std::min(endRow, levels.Rows()); ++i) {
        const int bandTop = (placement.top + kRowHeight * int(i)) * scale;
        const int visibleTop = std::max(-bandTop, 0);
        const int visibleBottom = std::min(raster.Height() - bandTop, bandHeight);
        if (visibleTop >= visibleBottom) {
            continue;
        }
        const dxColumnLevel* row = levels.Row(i);
        dxCellPrimitives next = primitivesAt(row, firstCell);
        int prefetched = -1;  // the last block of kLinePixels columns asked for
        for (int j = firstCell; j <= lastCell; ++j) {
            // The band is walked down its columns, one cache line of each of
            // its lines per kLinePixels columns: ask for the lines of the
            // next block while this one is composited.
            const int block = (placement.left + j) * scale / kLinePixels + 1;
            if (block != prefetched && block * kLinePixels < clipRight) {
                for (int y = visibleTop; y < visibleBottom; ++y) {
                    __builtin_prefetch(raster.Row(bandTop + y) + block * kLinePixels, 1);
                }
                prefetched = block;
            }
            const dxCellPrimitives here = next;
            next = primitivesAt(row, j + 1);
            const dxTraceStrokes::Span* join =
                here.join ? &strokes.Join(here.joinFrom, here.joinTo) : nullptr;
            const dxTraceStrokes::Span* envelope =
                here.envelope ? &strokes.Envelope(here.envelopeLow, here.envelopeHigh) : nullptr;
            const dxTraceStrokes::Span* nextJoin =
                next.join ? &strokes.Join(next.joinFrom, next.joinTo) : nullptr;
            if (!join && !envelope && !nextJoin) {
                continue;
            }
            const int anchorX = (placement.left + j) * scale;
            for (int dx = 0; dx < scale; ++dx) {
                const int x = anchorX + dx;
                if (x < clipLeft || x >= clipRight) {
                    continue;
                }
                compositor.Add(join, dx);
                compositor.Add(envelope, dx);
                compositor.Add(nextJoin, dx - scale);
                compositor.Composite(raster, x, bandTop, visibleTop, visibleBottom);
            }
        }
    }
}

const dxTraceStrokes& dxTraceRasterizer::StrokesOf(int scale) {
    std::unique_ptr<dxTraceStrokes>& strokes =
        m_strokes[size_t(std::clamp(scale, 1, kLargestScale) - 1)];
    if (!strokes) {
        strokes = std::make_unique<dxTraceStrokes>(scale);
    }
    return *strokes;
}

void dxTraceRasterizer::Rasterize(const dxColumnLevels& levels, const dxTracePlacement& placement,
                                  dxRaster& raster) {
    const dxTraceStrokes& strokes = StrokesOf(placement.scale);
    const uint64_t cells = uint64_t(levels.Rows()) * uint64_t(std::max(levels.Columns(), 0)) *
                           uint64_t(placement.scale) * uint64_t(placement.scale);
    auto draw = [&](uint32_t firstRow, uint32_t endRow) {
        dxRasterizeTraceRows(levels, placement, strokes, firstRow, endRow, raster);
    };
    m_splitter.Run(levels.Rows(), cells, draw);
}

void dxRasterizeTracesReference(const dxColumnLevels& levels, const dxTracePlacement& placement,
                                dxRaster& raster) {
    const int scale = placement.scale;
    std::vector<uint32_t> samples(size_t(raster.Width()) * size_t(raster.Height()), 0);
    for (uint32_t i = 0; i < levels.Rows(); ++i) {
        for (int j = 0; j < levels.Columns(); ++j) {
            const dxColumnLevel* previous = j > 0 ? &levels.At(i, j - 1) : nullptr;
            dxStrokeSegment segments[2];
            const int count = SegmentsOf(dxPrimitivesOf(previous, levels.At(i, j)),
                                         placement.left + j, RowBase(placement.top, i), segments);
            for (int k = 0; k < count; ++k) {
                const DeviceBox box = BoxOf(segments[k], scale);
                for (int y = box.top; y < box.bottom; ++y) {
                    for (int x = box.left; x < box.right; ++x) {
                        const bool clipped = x < placement.clipLeft * scale ||
                                             x >= placement.clipRight * scale || x < 0 || y < 0 ||
                                             x >= raster.Width() || y >= raster.Height();
                        if (!clipped) {
                            samples[size_t(y) * size_t(raster.Width()) + size_t(x)] |=
                                dxStrokeSamples(segments[k], scale, x, y);
                        }
                    }
                }
            }
        }
    }
    for (int y = 0; y < raster.Height(); ++y) {
        for (int x = 0; x < raster.Width(); ++x) {
            const uint32_t covered = samples[size_t(y) * size_t(raster.Width()) + size_t(x)];
            if (covered != 0) {
                raster.Row(y)[x] =
                    dxCoverBlack(raster.At(x, y), dxSampleAlpha(SampleCount(covered)));
            }
        }
    }
}
