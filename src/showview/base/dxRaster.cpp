#include "dxRaster.h"

#include <algorithm>
#include <array>
#include <cstring>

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

void dxRaster::Resize(int width, int height) {
    m_width = std::max(width, 0);
    m_height = std::max(height, 0);
    m_pixels.resize(size_t(m_width) * size_t(m_height));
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

dxCellPrimitives dxPrimitivesOf(const dxColumnLevel* previous, const dxColumnLevel& cell) {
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
    span.begin = uint32_t(m_dots.size());
    const DeviceBox box = BoxOf(segment, m_scale);
    // The band of the row whose base line is at logical y 0.
    const int bandTop = -(kRowHeight - 1) * m_scale, bandBottom = m_scale;
    span.top = INT16_MAX;
    span.bottom = INT16_MIN;
    span.runBegin = uint32_t(m_runs.size());
    // The band is stored column by column, so that the dots of a vertical
    // stroke lie side by side; fully covered dots one above the other are
    // kept as runs.
    const int bandHeight = kRowHeight * m_scale;
    for (int x = box.left; x < box.right; ++x) {
        bool inRun = false;
        for (int y = std::max(box.top, bandTop); y < std::min(box.bottom, bandBottom); ++y) {
            const uint32_t samples = dxStrokeSamples(segment, m_scale, x, y);
            if (samples == 0) {
                inRun = false;
                continue;
            }
            span.top = int16_t(std::min<int>(span.top, y));
            span.bottom = int16_t(std::max<int>(span.bottom, y + 1));
            if (samples == kAllSamples) {
                if (inRun) {
                    ++m_runs.back().length;
                } else {
                    m_runs.push_back({int16_t(x), 1, x * bandHeight + y});
                    inRun = true;
                }
                continue;
            }
            inRun = false;
            m_dots.push_back({int16_t(x), int16_t(y), uint16_t(samples), x * bandHeight + y});
        }
    }
    span.end = uint32_t(m_dots.size());
    span.runEnd = uint32_t(m_runs.size());
    return span;
}

namespace {

// dxCoverBlack by sample count, remembering the last pixel each count was
// composited over: a trace area is mostly one colour.
class CoverCache {
public:
    uint32_t Cover(uint32_t pixel, int samples) {
        Entry& entry = m_entries[size_t(samples)];
        if (!entry.valid || entry.pixel != pixel) {
            entry = {true, pixel, dxCoverBlack(pixel, dxSampleAlpha(samples))};
        }
        return entry.result;
    }

private:
    struct Entry {
        bool valid = false;
        uint32_t pixel = 0, result = 0;
    };
    std::array<Entry, kSamples + 1> m_entries{};
};

// Eight masks of a band column at once: none, all fully covered, or mixed.
constexpr int kMaskGroup = 8;
enum class MaskGroup { Empty, Full, Mixed };
MaskGroup GroupOf(const uint16_t* masks) {
    uint64_t words[2];
    std::memcpy(words, masks, sizeof(words));
    if ((words[0] | words[1]) == 0) {
        return MaskGroup::Empty;
    }
    return (words[0] & words[1]) == ~uint64_t(0) ? MaskGroup::Full : MaskGroup::Mixed;
}

}  // namespace

void dxRasterizeTraces(const dxColumnLevels& levels, const dxTracePlacement& placement,
                       const dxTraceStrokes& strokes, std::vector<uint16_t>& band,
                       dxRaster& raster) {
    const int scale = placement.scale;
    const int width = raster.Width();
    const int bandHeight = kRowHeight * scale;
    const int clipLeft = std::max(placement.clipLeft * scale, 0);
    const int clipRight = std::min(placement.clipRight * scale, width);
    if (strokes.Scale() != scale || clipLeft >= clipRight) {
        return;
    }
    // Column by column: mask (x, y) at x * bandHeight + y.
    band.assign(size_t(width) * size_t(bandHeight), 0);
    const dxTraceStrokes::Dot* dots = strokes.Dots();
    const dxTraceStrokes::Run* runs = strokes.Runs();
    // Only columns whose segments (from x - 1 to x) may reach the clip.
    const int firstColumn = std::max(placement.clipLeft - placement.left - 1, 0);
    const int endColumn = std::min(placement.clipRight - placement.left + 1, levels.Columns());
    // Every dot of a stroke lies in its row's band (dxTraceStrokes keeps
    // only those), so only x needs the clip.
    const int anchorY = (kRowHeight - 1) * scale;
    std::vector<int> columnTop(size_t(width), bandHeight), columnBottom(size_t(width), 0);
    CoverCache cover;

    for (uint32_t i = 0; i < levels.Rows(); ++i) {
        const int bandTop = (placement.top + kRowHeight * int(i)) * scale;
        // The columns of the band the row's strokes touched, and the lines
        // [columnTop, columnBottom) each one touched.
        int touchedLeft = width, touchedRight = 0;
        const dxColumnLevel* row = levels.Row(i);
        for (int j = firstColumn; j < endColumn; ++j) {
            const dxCellPrimitives p = dxPrimitivesOf(j > 0 ? &row[j - 1] : nullptr, row[j]);
            if (!p.join && !p.envelope) {
                continue;
            }
            const int anchorX = (placement.left + j) * scale;
            const dxTraceStrokes::Span* spans[2] = {
                p.join ? &strokes.Join(p.joinFrom, p.joinTo) : nullptr,
                p.envelope ? &strokes.Envelope(p.envelopeLow, p.envelopeHigh) : nullptr};
            for (const dxTraceStrokes::Span* span : spans) {
                if (!span || span->top >= span->bottom) {
                    continue;
                }
                const int left = std::max(anchorX - scale, clipLeft);
                const int right = std::min(anchorX + scale, clipRight);
                for (int x = left; x < right; ++x) {
                    columnTop[size_t(x)] = std::min(columnTop[size_t(x)], anchorY + span->top);
                    columnBottom[size_t(x)] =
                        std::max(columnBottom[size_t(x)], anchorY + span->bottom);
                }
                uint16_t* origin =
                    band.data() + size_t(anchorX) * size_t(bandHeight) + size_t(anchorY);
                const bool inside = anchorX - scale >= clipLeft && anchorX + scale <= clipRight;
                if (inside) {
                    for (uint32_t d = span->begin; d < span->end; ++d) {
                        origin[dots[d].offset] |= dots[d].samples;
                    }
                    for (uint32_t r = span->runBegin; r < span->runEnd; ++r) {
                        std::fill_n(origin + runs[r].offset, runs[r].length, kAllSamples);
                    }
                } else {
                    for (uint32_t d = span->begin; d < span->end; ++d) {
                        const int x = anchorX + dots[d].dx;
                        if (x >= clipLeft && x < clipRight) {
                            origin[dots[d].offset] |= dots[d].samples;
                        }
                    }
                    for (uint32_t r = span->runBegin; r < span->runEnd; ++r) {
                        const int x = anchorX + runs[r].dx;
                        if (x >= clipLeft && x < clipRight) {
                            std::fill_n(origin + runs[r].offset, runs[r].length, kAllSamples);
                        }
                    }
                }
            }
            touchedLeft = std::min(touchedLeft, std::max(anchorX - scale, clipLeft));
            touchedRight = std::max(touchedRight, std::min(anchorX + scale, clipRight));
        }
        // Band lines outside the raster (rows clipped at its top or bottom)
        // are cleared without compositing.
        const int visibleTop = std::max(-bandTop, 0);
        const int visibleBottom = std::min(raster.Height() - bandTop, bandHeight);
        for (int x = touchedLeft; x < touchedRight; ++x) {
            uint16_t* masks = band.data() + size_t(x) * size_t(bandHeight);
            const int top = columnTop[size_t(x)], bottom = columnBottom[size_t(x)];
            columnTop[size_t(x)] = bandHeight;
            columnBottom[size_t(x)] = 0;
            // The column walks down the raster's rows: ask for the cache
            // lines of the next 16 columns while this one is composited.
            if (x % 16 == 0 && x + 16 < width) {
                for (int y = std::max(top, visibleTop); y < std::min(bottom, visibleBottom); ++y) {
                    __builtin_prefetch(raster.Row(bandTop + y) + x + 16, 1);
                }
            }
            // Envelopes make long stretches of full coverage, black whatever
            // lay below, and the space between traces none: eight masks at a
            // time where they agree.
            for (int y = top; y < bottom;) {
                int end = bottom;
                if (y + kMaskGroup <= bottom) {
                    const MaskGroup group = GroupOf(masks + y);
                    if (group == MaskGroup::Full) {
                        const int to = std::min(y + kMaskGroup, visibleBottom);
                        for (int line = std::max(y, visibleTop); line < to; ++line) {
                            raster.Row(bandTop + line)[x] = 0;
                        }
                        std::fill_n(masks + y, kMaskGroup, uint16_t(0));
                    }
                    if (group != MaskGroup::Mixed) {
                        y += kMaskGroup;
                        continue;
                    }
                    end = y + kMaskGroup;
                }
                for (; y < end; ++y) {
                    if (masks[y] != 0) {
                        if (y >= visibleTop && y < visibleBottom) {
                            // Full coverage is black whatever lay below.
                            uint32_t& pixel = raster.Row(bandTop + y)[x];
                            pixel = masks[y] == kAllSamples
                                        ? 0
                                        : cover.Cover(pixel, SampleCount(masks[y]));
                        }
                        masks[y] = 0;
                    }
                }
            }
        }
    }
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
