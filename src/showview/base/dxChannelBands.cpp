/*
 * Paints the panel below the ruler in horizontal bands, one per channel row. Within a band the
 * order matters, as each layer goes over the one before: background and selection shade, then the
 * show-end shade, separator and row lines, then that row's traces. Both fill functions take a
 * range of device lines and cut what they draw to it, which is what lets separate row ranges be
 * filled by different threads.
 */
#include "dxChannelBands.h"

#include <algorithm>

#include "dxShowViewGeometry.h"

namespace {

// A logical line, not a device line: callers multiply it by the scale.
int RowTop(uint32_t row) {
    return kRulerHeight + kRowHeight * int(row);
}

}  // namespace

void dxFillBackground(dxRaster& raster, const dxChannelArea& area, int top, int bottom) {
    const int width = raster.Width();
    const auto fill = [&](int x, int y, int w, int h, uint32_t colour) {
        const int from = std::max(y, top), to = std::min(y + h, bottom);
        if (from < to) {
            raster.Fill(x, from, w, to - from, colour);
        }
    };
    // The selection's shade lies under the row lines and the traces, which
    // are drawn once over it; its rectangle is filled once, not over the
    // background.
    if (area.shadeLeft < area.shadeRight && area.shadeTop < area.shadeBottom) {
        const int shadeHeight = area.shadeBottom - area.shadeTop;
        // Full-width strips above and below the shade and two pieces beside it leave no gap and no
        // overlap.
        fill(0, 0, width, area.shadeTop, kBackgroundColour);
        fill(0, area.shadeTop, area.shadeLeft, shadeHeight, kBackgroundColour);
        fill(area.shadeLeft, area.shadeTop, area.shadeRight - area.shadeLeft, shadeHeight,
             kSelectionColour);
        fill(area.shadeRight, area.shadeTop, width - area.shadeRight, shadeHeight,
             kBackgroundColour);
        fill(0, area.shadeBottom, width, raster.Height() - area.shadeBottom, kBackgroundColour);
    } else {
        fill(0, 0, width, raster.Height(), kBackgroundColour);
    }
}

void dxFillChannelLines(dxRaster& raster, const dxChannelArea& area, int top, int bottom) {
    const int s = area.scale;
    const int areaHeight = area.height - kRulerHeight;
    if (areaHeight <= 0) {
        return;
    }
    const auto fill = [&](int x, int y, int w, int h, uint32_t colour) {
        // The arguments are logical but top and bottom are device lines, so scaling comes before
        // the cut: at scale 2, y = 10 and h = 1 become device lines [20, 22).
        const int from = std::max(y * s, top), to = std::min((y + h) * s, bottom);
        if (w > 0 && from < to) {
            raster.Fill(x * s, from, w * s, to - from, colour);
        }
    };
    const int within = area.columnsWithinShow;
    fill(kTraceLeft + within, kRulerHeight, dxTraceColumns(area.width) - within, areaHeight,
         kPastEndColour);
    fill(kSeparatorX - 1, kRulerHeight, kThickLine, areaHeight, kDarkGreyColour);
    for (uint32_t i = 0; i < area.rows; ++i) {
        // This is the first line of the band below, so band i + 1 draws row i's line. The loop
        // therefore runs over the rows rather than the current band's row alone, and the cut drops
        // the lines that lie elsewhere.
        fill(0, RowTop(i) + kRowHeight, area.width, 1, kRowLineColour);
    }
}

void dxDrawChannelBands(dxRaster& raster, const dxChannelArea& area, const dxColumnLevels& levels,
                        const dxTraceStrokes& strokes, int from, dxRowSplitter& splitter,
                        const std::function<void(uint32_t first, uint32_t end)>& fillRows) {
    // The highest level stands two lines below its band's first line.
    static_assert(kRowHeight - kTraceHeights >= 2, "traces reach a band's first line");
    const int s = area.scale;
    const int rasterHeight = raster.Height();
    // Without rows there are no bands to carry the fills, so the whole stretch is filled in one
    // go.
    if (area.rows == 0) {
        dxFillBackground(raster, area, from, rasterHeight);
        dxFillChannelLines(raster, area, from, rasterHeight);
        return;
    }
    dxTracePlacement placement;
    placement.left = kTraceLeft;
    placement.top = kRulerHeight;
    placement.clipLeft = kTraceLeft;
    // Traces stop at the column where the show-end shade begins.
    placement.clipRight = kTraceLeft + area.columnsWithinShow;
    placement.scale = s;
    const uint32_t rows = area.rows;
    auto drawBands = [&](uint32_t firstRow, uint32_t endRow) {
        // Must come before the drawing loop, which reads the levels of these rows.
        if (fillRows) {
            fillRows(firstRow, endRow);
        }
        for (uint32_t i = firstRow; i < endRow; ++i) {
            // The last band reaches down to the raster's bottom.
            const int top = std::max(RowTop(i) * s, from);
            const int bottom =
                i + 1 == rows ? rasterHeight : std::min(RowTop(i + 1) * s, rasterHeight);
            dxFillBackground(raster, area, top, bottom);
            dxFillChannelLines(raster, area, top, bottom);
            dxRasterizeTraceRows(levels, placement, strokes, i, i + 1, raster);
        }
    };
    // The work grows with device pixels, hence the scale squared: 10 rows of 1000 columns at scale
    // 2 count as 40000.
    const uint64_t cells =
        uint64_t(rows) * uint64_t(std::max(levels.Columns(), 0)) * uint64_t(s) * uint64_t(s);
    splitter.Run(rows, cells, drawBands);
}
