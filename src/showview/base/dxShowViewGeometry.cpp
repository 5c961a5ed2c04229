/*
 * Converts between show times or channels and panel pixels, and between scroll offsets and the
 * toolkit's scroll bar. An offset goes out divided by a power-of-two scale and a tracked bar
 * position comes back multiplied by it, so both ways must use the scale of the same bar setting.
 * Times and offsets are unsigned 32-bit, which is why the marker functions compare before they
 * subtract. Nothing is remembered between calls except in the markers and the walker a caller
 * passes in.
 */
#include "dxShowViewGeometry.h"

#include <algorithm>
#include <climits>
#include <utility>

#include "dxShowFile.h"
#include "dxShowFileChannelWalker.h"

// Each remainder drops the larger units before dividing: 3725950 ms leaves 125950 after the hour,
// 5950 after the minutes and 950 after the seconds, giving "1h02:05.9".
wxString dxFormatShowTime(uint32_t ms) {
    const uint32_t hours = ms / 3600000;
    const uint32_t minutes = (ms % 3600000) / 60000;
    const uint32_t seconds = (ms % 60000) / 1000;
    const uint32_t tenths = (ms % 1000) / 100;
    return wxString::Format("%uh%02u:%02u.%u", hours, minutes, seconds, tenths);
}

wxString dxChannelLabel(uint32_t channel) {
    const char universeDigit = char('1' + channel / dxShowFile::kUniverseChannels);
    return wxString::Format("%c.%u", universeDigit, channel % dxShowFile::kUniverseChannels + 1);
}

wxString dxLevelText(int level) {
    return level == -1 ? wxString("-") : wxString::Format("%d", level);
}

int dxRulerLabelLeft(int tickX, int labelWidth, int previousLabelRight) {
    if (tickX <= kTraceLeft) {
        return kTraceLeft + kRulerLabelClearance;
    }
    // A tick at 200 with a label 40 wide would start at 180; if the label before it ends at 190,
    // it is pushed right to 196.
    return std::max(tickX - labelWidth / 2, previousLabelRight + kRulerLabelClearance);
}

uint32_t dxTimeOfColumn(int x, uint32_t timeOffset, uint32_t timePerPixel) {
    return uint32_t(x - kTraceLeft) * timePerPixel + timeOffset;
}

int64_t dxColumnOfTime(uint32_t t, uint32_t timeOffset, uint32_t timePerPixel) {
    return kTraceLeft + int64_t((t - timeOffset) / timePerPixel);
}

bool dxMarkerLineColumn(uint32_t marker, uint32_t timeOffset, uint32_t timePerPixel,
                        int clientWidth, int* column) {
    // Must come before dxColumnOfTime, whose unsigned subtraction would wrap for an earlier marker
    // and put it far to the right.
    if (marker < timeOffset) {
        return false;
    }
    const int64_t x = dxColumnOfTime(marker, timeOffset, timePerPixel);
    // Compared while still 64-bit, so only a column that fits an int is narrowed below.
    if (x >= clientWidth) {
        return false;
    }
    *column = int(x);
    return true;
}

int dxTraceColumns(int clientWidth) {
    return std::max(0, clientWidth - kTraceLeft - kTraceRightMargin);
}

uint32_t dxVisibleTime(int clientWidth, uint32_t timePerPixel) {
    return uint32_t(dxTraceColumns(clientWidth)) * timePerPixel;
}

uint32_t dxVisibleChannels(int clientHeight) {
    return uint32_t(std::max(0, (clientHeight - kRulerHeight) / kRowHeight));
}

uint32_t dxDrawnRows(uint32_t visibleChannels, uint32_t channelOffset) {
    if (channelOffset >= kChannelTotal) {
        return 0;
    }
    return std::min(visibleChannels, kChannelTotal - channelOffset);
}

int dxBackingExtent(int kept, int needed) {
    // The test on kept makes a first call with nothing kept and nothing needed fall through to 1
    // instead of returning 0.
    if (needed <= kept && kept > 0) {
        return kept;
    }
    if (needed <= 0) {
        return 1;
    }
    // 129 pixels become 256. Within one step of INT_MAX the rounding sum would overflow, so the
    // exact size is used there.
    return needed > INT_MAX - kBackingStep
               ? needed
               : (needed + kBackingStep - 1) / kBackingStep * kBackingStep;
}

dxScrollBarValues dxVerticalScrollBar(uint32_t channelOffset, uint32_t channelTotal,
                                      uint32_t visibleChannels) {
    const uint32_t thumb = channelTotal / 5;
    // For 2048 channels with 20 visible the thumb is 409 and the range 2437; range less thumb is
    // 2028, the same as dxScrollLimit gives.
    return {channelOffset, thumb, channelTotal + thumb - visibleChannels};
}

dxScrollBarValues dxHorizontalScrollBar(uint32_t timeOffset, uint32_t timeRange,
                                        uint32_t visibleTime) {
    const uint32_t thumb = timeRange / 10;
    return {timeOffset, thumb, timeRange + thumb - visibleTime};
}

uint32_t dxScrollLimit(uint32_t total, uint32_t visible) {
    return total - visible;
}

uint32_t dxScrollOffset(dxScrollKind kind, int barPosition, uint32_t offset, uint32_t lineStep,
                        uint32_t pageStep, uint32_t limit) {
    return dxScaledScrollOffset(kind, barPosition, 1, offset, lineStep, pageStep, limit);
}

uint32_t dxScaledScrollOffset(dxScrollKind kind, int barPosition, uint32_t scale, uint32_t offset,
                              uint32_t lineStep, uint32_t pageStep, uint32_t limit) {
    // 64-bit so that neither a step below 0 nor one past 2^31 can overflow,
    // nor a scaled bar position.
    int64_t p = offset;
    switch (kind) {
        case dxScrollKind::ThumbTrack:
            p = int64_t(barPosition) * scale;
            break;
        case dxScrollKind::LineUp:
            p -= lineStep;
            break;
        case dxScrollKind::LineDown:
            p += lineStep;
            break;
        case dxScrollKind::PageUp:
            p -= pageStep;
            break;
        case dxScrollKind::PageDown:
            p += pageStep;
            break;
        case dxScrollKind::Top:
        case dxScrollKind::Bottom:
        case dxScrollKind::ThumbRelease:
            break;
    }
    // Has to precede the limit test: cast to unsigned, a negative p would look huge and jump to
    // the limit instead of 0.
    if (p < 0) {
        p = 0;
    }
    if (uint64_t(p) >= limit) {
        p = limit;
    }
    return uint32_t(p);
}

namespace {

// Division rounding up for a >= 0 and toward zero (which is up as well) for
// a < 0.
int64_t DivideUp(int64_t a, int64_t b) {
    return a >= 0 ? (a + b - 1) / b : a / b;
}

}  // namespace

uint32_t dxScrollBarScale(uint32_t total, uint32_t thumb) {
    const uint64_t span = uint64_t(total) + thumb;
    uint32_t scale = 1;
    // The span is summed in 64 bits so it cannot wrap. A total of 4000000000 with a thumb of
    // 400000000 still leaves 1100000000 at scale 4, above 2^30, so the scale becomes 8.
    while (span / scale >= kScrollBarUnits) {
        scale *= 2;
    }
    return scale;
}

int dxScrollBarPosition(uint32_t offset, uint32_t scale) {
    // Offset 1001 at scale 8 gives position 126, which tracks back as 1008 and is then cut to the
    // limit. Rounding down would give 125, or 1000, and the last millisecond could not be reached.
    return int(std::min<int64_t>(DivideUp(offset, scale), INT_MAX));
}

dxScrollBarSetting dxScaledScrollBar(uint32_t offset, uint32_t total, uint32_t thumb,
                                     uint32_t visible) {
    dxScrollBarSetting bar;
    bar.scale = dxScrollBarScale(total, thumb);
    bar.position = dxScrollBarPosition(offset, bar.scale);
    bar.thumb = int(thumb / bar.scale);
    // Below 2^30 by the choice of scale, and above -2^32 / scale.
    const int64_t lastPosition = DivideUp(int64_t(total) - visible, bar.scale);
    // When more is visible than the total, lastPosition is negative and at scale 1 may lie below
    // INT_MIN, hence the lower bound before narrowing.
    bar.range = int(std::max<int64_t>(lastPosition + bar.thumb, INT_MIN));
    return bar;
}

dxScrollBarSetting dxVerticalScrollBarSetting(uint32_t channelOffset, uint32_t channelTotal,
                                              uint32_t visibleChannels) {
    // Only the thumb is taken from the unscaled bar, since its range is 32-bit arithmetic and may
    // wrap.
    const uint32_t thumb = dxVerticalScrollBar(channelOffset, channelTotal, visibleChannels).thumb;
    return dxScaledScrollBar(channelOffset, channelTotal, thumb, visibleChannels);
}

dxScrollBarSetting dxHorizontalScrollBarSetting(uint32_t timeOffset, uint32_t timeRange,
                                                uint32_t visibleTime) {
    const uint32_t thumb = dxHorizontalScrollBar(timeOffset, timeRange, visibleTime).thumb;
    return dxScaledScrollBar(timeOffset, timeRange, thumb, visibleTime);
}

bool dxCheckTimePosition(int x, uint32_t time, uint32_t timeOffset, uint32_t visibleTime,
                         uint32_t timePerPixel) {
    if (x < kTraceLeft || time < timeOffset) {
        return false;
    }
    const uint32_t d = time - timeOffset;
    if (d > visibleTime) {
        return false;
    }
    const int64_t c = d / timePerPixel;
    const int64_t column = int64_t(x) - kTraceLeft;
    // At offset 0 and 10 ms per pixel, a marker at 1000 stands in trace column 100, so presses
    // from x 175 to 225 reach it. The sums are signed 64-bit, so a marker near the left edge gives
    // a negative lower bound, not a wrapped one.
    return c - kMarkerReach <= column && column <= c + kMarkerReach;
}

bool dxMarkers::Order() {
    if (start <= end) {
        return false;
    }
    std::swap(start, end);
    // If the start marker is dragged from 300 to 800 past an end at 500, the swap leaves 800 in
    // end; switching the drag to End keeps the mouse holding 800.
    if (drag == dxDragMode::Start) {
        drag = dxDragMode::End;
    } else if (drag == dxDragMode::End) {
        drag = dxDragMode::Start;
    }
    return true;
}

void dxComputeMarkerLevels(dxShowFileChannelWalker& walker, uint32_t startMarker,
                           uint32_t endMarker, uint32_t showLength, dxMarkerLevels& levels) {
    // The walker refuses times past the show's end and would keep whatever it
    // last stood at; the show's end gives the levels the marker really sees.
    walker.GetTime(std::min(startMarker, showLength));
    for (uint32_t c = 0; c < kChannelTotal; ++c) {
        levels.start[c] = walker.GetValue(c);
    }
    // Moving the walker changes what GetValue returns, so the start levels are copied out before
    // this second move.
    walker.GetTime(std::min(endMarker, showLength));
    for (uint32_t c = 0; c < kChannelTotal; ++c) {
        levels.end[c] = walker.GetValue(c);
    }
}
