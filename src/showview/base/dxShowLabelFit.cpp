/*
 * Finds the font size at which the label column's texts stay apart, and the trace column at which
 * the show has ended.
 */
#include "dxShowLabelFit.h"

#include <cstdint>

#include "dxShowViewGeometry.h"

// With the present columns a label may be 31 pixels wide; a level may be 21, the start column
// being tighter than the end column.
bool dxLabelWidthsFit(const dxLabelWidths& widths) {
    // The separator's thick line covers kSeparatorX - 1 to kSeparatorX + 1.
    return kLabelX + widths.label + kLabelGap <= kStartLevelX &&
           kStartLevelX + widths.level + kLabelGap <= kEndLevelX &&
           kEndLevelX + widths.level + kLabelGap <= kSeparatorX - 1;
}

int dxFitLabelPointSize(int largest, int smallest,
                        const std::function<dxLabelWidths(int pointSize)>& measure) {
    for (int size = largest; size > smallest; --size) {
        if (dxLabelWidthsFit(measure(size))) {
            return size;
        }
    }
    return smallest;
}

int64_t dxFirstColumnPastEnd(uint32_t timeOffset, uint32_t timePerPixel, uint32_t showLength) {
    if (timeOffset > showLength) {
        return 0;
    }
    if (timePerPixel == 0) {
        return INT64_MAX;  // every column shows timeOffset
    }
    // At offset 0, 10 ms per pixel and length 95, column 9 shows 90 and column 10 shows 100, so
    // the result is 10.
    return int64_t((showLength - timeOffset) / timePerPixel) + 1;
}
