// Layout and scrolling arithmetic of the show view, apart from any window so
// that tests and tools use it without a display. wxBase only.
//
// Layout of the panel's client area: a 25 px time ruler on top, then one
// 25 px row per channel; a label column x 0..99 with a separator at x 96;
// the trace area from x 100, (client width - 105) columns wide. Column x
// shows the time timeOffset + (x - 100) * timePerPixel.
#pragma once

#include <array>
#include <cstdint>

#include <wx/string.h>

class dxShowFileChannelWalker;

constexpr int kRulerHeight = 25;
constexpr int kRowHeight = 25;
constexpr int kSeparatorX = 96;
constexpr int kTraceLeft = 100;
// Columns right of the trace area that stay empty.
constexpr int kTraceRightMargin = 5;
// A marker is grabbed within this many columns on either side of its line.
constexpr int kMarkerReach = 25;
constexpr uint32_t kChannelTotal = 2048;
constexpr uint32_t kDefaultTimePerPixel = 25;
// Time span scrolled over while no show is loaded.
constexpr uint32_t kNoShowTimeRange = 1000000;

// "%dh%02d:%02d.%d": hours, minutes, seconds, tenths, all truncated.
wxString dxFormatShowTime(uint32_t ms);
// "1.1" for channel 0 up to "4.512" for channel 2047.
wxString dxChannelLabel(uint32_t channel);
// A level as text, "-" for no level (-1).
wxString dxLevelText(int level);

// Show time of panel column x (x >= 100), in wrapping 32-bit arithmetic.
uint32_t dxTimeOfColumn(int x, uint32_t timeOffset, uint32_t timePerPixel);
// Panel column of time t, valid for t >= timeOffset.
int64_t dxColumnOfTime(uint32_t t, uint32_t timeOffset, uint32_t timePerPixel);
// Whether a marker line is drawn, and in which column: not before the time
// offset and left of the client width.
bool dxMarkerLineColumn(uint32_t marker, uint32_t timeOffset, uint32_t timePerPixel,
                        int clientWidth, int* column);

// Number of trace columns: client width - 105, none when narrower.
int dxTraceColumns(int clientWidth);
// Time span of the trace area; 0 while the trace area has no columns.
uint32_t dxVisibleTime(int clientWidth, uint32_t timePerPixel);
// Whole channel rows below the ruler, never negative.
uint32_t dxVisibleChannels(int clientHeight);
// Rows actually drawn: no row for a channel at or past the last one.
uint32_t dxDrawnRows(uint32_t visibleChannels, uint32_t channelOffset);
// Pixels above the row's base for a level 0..255: 0 to 22.
int dxLevelHeight(int level);

struct dxScrollBarValues {
    uint32_t position = 0;
    uint32_t thumb = 0;
    uint32_t range = 0;
};
// Thumb = a fifth of the channels; range = total + thumb - visible rows.
dxScrollBarValues dxVerticalScrollBar(uint32_t channelOffset, uint32_t channelTotal,
                                      uint32_t visibleChannels);
// Thumb = a tenth of the time range; range = time range + thumb - visible time.
dxScrollBarValues dxHorizontalScrollBar(uint32_t timeOffset, uint32_t timeRange,
                                        uint32_t visibleTime);

// Largest offset a scroll event may set. When the visible amount exceeds the
// total this wraps to a huge value, so that no upper limit applies.
uint32_t dxScrollLimit(uint32_t total, uint32_t visible);

enum class dxScrollKind {
    Top,
    Bottom,
    LineUp,
    LineDown,
    PageUp,
    PageDown,
    ThumbTrack,
    ThumbRelease
};

// The offset a scroll event leaves: thumb tracking takes the bar's position,
// line and page events step from the current offset, the rest keep it; the
// result is held to [0, limit].
uint32_t dxScrollOffset(dxScrollKind kind, int barPosition, uint32_t offset, uint32_t lineStep,
                        uint32_t pageStep, uint32_t limit);

// Whether a press in panel column x reaches the marker at `time`: only over
// the trace area, only for a marker within the visible span (its end
// included), within kMarkerReach columns of the marker's line.
bool dxCheckTimePosition(int x, uint32_t time, uint32_t timeOffset, uint32_t visibleTime,
                         uint32_t timePerPixel);

// Levels of every channel at the two markers, -1 for none.
struct dxMarkerLevels {
    std::array<int, kChannelTotal> start;
    std::array<int, kChannelTotal> end;
};
// Moves the walker to each marker in turn and reads all levels. A marker past
// the show's end shows the levels standing at the end of the show.
void dxComputeMarkerLevels(dxShowFileChannelWalker& walker, uint32_t startMarker,
                           uint32_t endMarker, uint32_t showLength, dxMarkerLevels& levels);
