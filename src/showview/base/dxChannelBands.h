// The part of the panel's picture below the ruler that needs no text: the
// background and the selection's shade, the show-end shade, the separator,
// the row lines and the traces, drawn band by band (a row at a time, each
// band's lines filled and traced while they are in the cache), the bands
// split between threads (dxRowSplitter). wxBase only.
#pragma once

#include <cstdint>
#include <functional>

#include "dxColumnLevels.h"
#include "dxRaster.h"
#include "dxRowSplitter.h"

// Colours of the picture.
constexpr uint32_t kBackgroundColour = dxRgb(128, 128, 128);
constexpr uint32_t kDarkGreyColour = dxRgb(64, 64, 64);
constexpr uint32_t kRowLineColour = dxRgb(0, 0, 255);
constexpr uint32_t kTextColour = dxRgb(0, 0, 0);
constexpr uint32_t kStartColour = dxRgb(255, 255, 0);
constexpr uint32_t kEndColour = dxRgb(0, 255, 0);
constexpr uint32_t kPastEndColour = dxRgb(96, 96, 96);
constexpr uint32_t kSelectionColour = dxRgb(160, 160, 150);

// What the channel area's picture depends on but the trace table.
struct dxChannelArea {
    int width = 0, height = 0;  // the panel's client area, logical pixels
    int scale = 1;
    uint32_t rows = 0;  // the channel rows drawn
    int columnsWithinShow = 0;
    // The selection's shade, in device pixels; none when left >= right.
    int shadeLeft = 0, shadeRight = 0, shadeTop = 0, shadeBottom = 0;
};

// The background and the selection's shade, on device lines [top, bottom)
// of the whole picture alone.
void dxFillBackground(dxRaster& raster, const dxChannelArea& area, int top, int bottom);
// The show-end shade, the separator and the row lines, on device lines
// [top, bottom) alone.
void dxFillChannelLines(dxRaster& raster, const dxChannelArea& area, int top, int bottom);
// Both of them and the traces of `levels`, from device line `from` down to
// the raster's bottom, band by band, the rows split by `splitter`. A row's
// traces keep to its band and never reach its first line, so the lines
// above `from` may be drawn before, in their own order. `fillRows`, where
// given, fills rows [first, end) of `levels` (already of their size) first,
// on the thread that then draws them.
void dxDrawChannelBands(dxRaster& raster, const dxChannelArea& area, const dxColumnLevels& levels,
                        const dxTraceStrokes& strokes, int from, dxRowSplitter& splitter,
                        const std::function<void(uint32_t first, uint32_t end)>& fillRows = {});
