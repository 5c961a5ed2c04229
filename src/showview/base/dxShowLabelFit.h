// Rules of the label column and of the show's end, apart from any DC:
// which font size keeps the label column's texts clear of each other, and
// which trace column is the first past the show's end. wxBase only.
//
// Label column: the channel label at x 5, the level at the start marker at
// x 40, the level at the end marker at x 65, the separator's 3-pixel line
// centred on x 96.
#pragma once

#include <cstdint>
#include <functional>

constexpr int kLabelX = 5;
constexpr int kStartLevelX = 40;
constexpr int kEndLevelX = 65;
// Clear pixels kept between one text and the next, or the separator.
constexpr int kLabelGap = 4;
// The label font is the view's font at the largest size that fits, between
// these point sizes.
constexpr int kLabelLargestPointSize = 10;
constexpr int kLabelSmallestPointSize = 5;

// Widths in pixels, as a DC measures them at one font size.
struct dxLabelWidths {
    int label = 0;  // the widest channel label
    int level = 0;  // the widest level, "255"
};

// Whether the label, then the start level, then the end level fit their
// columns with kLabelGap to spare.
bool dxLabelWidthsFit(const dxLabelWidths& widths);

// The largest point size from `largest` down to `smallest` whose measured
// widths fit; `smallest` when none does.
int dxFitLabelPointSize(int largest, int smallest,
                        const std::function<dxLabelWidths(int pointSize)>& measure);

// The first trace column (0 = x 100) whose time lies past `showLength`, in
// 64-bit arithmetic so that column times never wrap back into the show.
int64_t dxFirstColumnPastEnd(uint32_t timeOffset, uint32_t timePerPixel, uint32_t showLength);
