/*
 * Turns slider positions, wheel turns, markers and pointer coordinates into zooms, offsets and
 * readout text, without state of its own. Time offsets are worked out in signed 64 bits and then
 * held by dxClampOffset, so a view that would begin before time 0 lands on 0 instead of wrapping.
 * For the readout, dxPointerTargetAt finds the target, the caller may mark it as past the end, and
 * dxPointerReadoutText words it.
 */
#include "dxViewNavigationMath.h"

#include <algorithm>

#include "dxShowViewGeometry.h"

uint32_t dxZoomTimePerPixel(int position) {
    const uint32_t p = uint32_t(std::clamp(position, kZoomFirstPosition, kZoomLastPosition));
    return p * p;
}

int dxZoomPositionNearest(uint64_t msPerPixel) {
    int p = kZoomFirstPosition;
    // Squares of neighbouring positions differ by an odd number, so an
    // integer zoom is never equally near two of them.
    while (p < kZoomLastPosition && uint64_t(p + 1) * uint64_t(p + 1) <= msPerPixel) {
        ++p;
    }
    if (p < kZoomLastPosition) {
        const uint64_t below = uint64_t(p) * uint64_t(p);
        const uint64_t above = uint64_t(p + 1) * uint64_t(p + 1);
        // The first test keeps the unsigned subtraction from wrapping at 0 ms per pixel, which
        // stays at position 1.
        if (msPerPixel > below && above - msPerPixel < msPerPixel - below) {
            ++p;
        }
    }
    return p;
}

int dxZoomPositionStep(uint32_t msPerPixel, int steps) {
    return std::clamp(dxZoomPositionNearest(msPerPixel) + steps, kZoomFirstPosition,
                      kZoomLastPosition);
}

int dxZoomPositionToFit(uint64_t span, int columns) {
    const uint64_t width = uint64_t(std::max(columns, 1));
    for (int p = kZoomFirstPosition; p < kZoomLastPosition; ++p) {
        // For 7,200,000 ms in 1815 columns, position 62 covers 6,976,860 ms and 63 covers
        // 7,203,735 ms, so 63 is taken.
        if (uint64_t(p) * uint64_t(p) * width >= span) {
            return p;
        }
    }
    return kZoomLastPosition;
}

uint32_t dxNavigationLimit(uint32_t range, uint32_t visible) {
    return range > visible ? range - visible : 0;
}

uint32_t dxClampOffset(int64_t offset, uint32_t limit) {
    return uint32_t(std::clamp<int64_t>(offset, 0, limit));
}

uint32_t dxTimeStep(uint32_t visibleTime, uint32_t timePerPixel) {
    return std::max(visibleTime / kTimeStepDivisor, timePerPixel);
}

int dxWheelSteps(int& remainder, int rotation, int delta, int stepsPerNotch) {
    if (delta <= 0) {
        remainder = 0;
        return 0;
    }
    // A turn the other way starts afresh rather than first undoing the rest.
    if ((rotation > 0 && remainder < 0) || (rotation < 0 && remainder > 0)) {
        remainder = 0;
    }
    // The remainder is counted in rotation times steps, not in rotation alone. With delta 120 and
    // 3 steps per notch, a rotation of 50 gives 150: one step, 30 carried over. Division truncates
    // toward zero, so the remainder keeps the sign of the turn, which the test above relies on.
    const int64_t total = int64_t(remainder) + int64_t(rotation) * stepsPerNotch;
    const int64_t steps = total / delta;
    remainder = int(total - steps * delta);
    return int(std::clamp<int64_t>(steps, -1000000, 1000000));
}

uint32_t dxAnchoredTimeOffset(uint32_t anchorTime, int anchorColumn, uint32_t timePerPixel,
                              uint32_t limit) {
    return dxClampOffset(int64_t(anchorTime) - int64_t(anchorColumn) * timePerPixel, limit);
}

int dxZoomAnchorColumn(int x, int traceColumns) {
    if (traceColumns <= 0) {
        return 0;
    }
    return std::clamp(x - kTraceLeft, 0, traceColumns - 1);
}

uint32_t dxMarkerViewOffset(uint32_t marker, int traceColumns, uint32_t timePerPixel,
                            uint32_t limit) {
    const int64_t quarter = std::max(traceColumns, 0) / 4;
    return dxClampOffset(int64_t(marker) - quarter * timePerPixel, limit);
}

dxZoomView dxZoomToFit(uint32_t showLength, int traceColumns) {
    dxZoomView view;
    view.position = dxZoomPositionToFit(showLength, traceColumns);
    view.timePerPixel = dxZoomTimePerPixel(view.position);
    view.timeOffset = 0;
    return view;
}

dxZoomView dxZoomToSelection(uint32_t startMarker, uint32_t endMarker, uint32_t timeRange,
                             int traceColumns) {
    const uint32_t first = std::min(startMarker, endMarker);
    const uint64_t span = std::max(startMarker, endMarker) - first;
    const uint64_t margin = span / kSelectionMarginDivisor;
    dxZoomView view;
    // Markers at 10,000 and 30,000 ms in 1000 columns need 22,000 ms with margins, so position 5
    // shows 25,000 ms and the view starts at 7,500 ms if the limit allows.
    view.position = dxZoomPositionToFit(span + 2 * margin, traceColumns);
    view.timePerPixel = dxZoomTimePerPixel(view.position);
    const uint64_t visible = uint64_t(std::max(traceColumns, 0)) * view.timePerPixel;
    const uint32_t limit =
        dxNavigationLimit(timeRange, uint32_t(std::min<uint64_t>(visible, UINT32_MAX)));
    // Centred: the space the selection leaves is shared by both sides.
    const int64_t offset = int64_t(first) - (int64_t(visible) - int64_t(span)) / 2;
    view.timeOffset = dxClampOffset(offset, limit);
    return view;
}

dxPointerTarget dxPointerTargetAt(int x, int y, int clientWidth, int clientHeight,
                                  uint32_t timeOffset, uint32_t timePerPixel,
                                  uint32_t channelOffset) {
    dxPointerTarget target;
    const int columns = dxTraceColumns(clientWidth);
    if (x < kTraceLeft || x >= kTraceLeft + columns || y < 0 || y >= clientHeight) {
        return target;
    }
    target.inTrace = true;
    target.time = dxTimeOfColumn(x, timeOffset, timePerPixel);
    // Over the ruler the target keeps its time but gets no channel; the test also keeps the row
    // from being computed from a negative height.
    if (y >= kRulerHeight) {
        const uint32_t row = uint32_t((y - kRulerHeight) / kRowHeight);
        if (row < dxDrawnRows(dxVisibleChannels(clientHeight), channelOffset)) {
            target.hasChannel = true;
            target.channel = channelOffset + row;
        }
    }
    return target;
}

wxString dxPointerReadoutText(const dxPointerTarget& target, int level) {
    if (!target.inTrace) {
        return wxString();
    }
    wxString text = dxFormatShowTime(target.time);
    if (target.pastEnd) {
        // No level stands there: the levels at the end would read as if
        // recorded at this time.
        return text + "  past the end";
    }
    if (target.hasChannel) {
        text += "  " + dxChannelLabel(target.channel) + " = " + dxLevelText(level);
    }
    return text;
}
