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

#include "dxShowFile.h"
#include "dxShowFileChannelWalker.h"

constexpr int kRulerHeight = 25;
constexpr int kRowHeight = 25;
constexpr int kSeparatorX = 96;
constexpr int kTraceLeft = 100;
// The separator, the ruler's base line, its ticks and the marker lines.
constexpr int kThickLine = 3;
// Columns right of the trace area that stay empty.
constexpr int kTraceRightMargin = 5;
// A marker is grabbed within this many columns on either side of its line.
constexpr int kMarkerReach = 25;
// One row per channel of the show.
constexpr uint32_t kChannelTotal = dxShowFormat::kChannels;
// Time span scrolled over while no show is loaded.
constexpr uint32_t kNoShowTimeRange = 1000000;

// The time ruler: labels along its top, ticks standing on its base line.
// Marker lines cross the ruler only in the band of the ticks, so no time
// label is ever crossed by one, wherever a marker stands.
constexpr int kRulerLabelTop = 2;
constexpr int kRulerTickLength = 4;
constexpr int kMarkerLineTop = kRulerHeight - 1 - kRulerTickLength;
// Clear columns kept between a time label and the next one.
constexpr int kRulerLabelClearance = 6;

// Left column of the time label of the major tick at x = `tickX`,
// `labelWidth` wide, the label before it ending (exclusive) at
// `previousLabelRight`. Labels are centred on their ticks, except that the
// first begins kRulerLabelClearance right of the trace area's edge: centred
// on it, it would reach into the label column against the level headings.
// None begins before the label left of it ends with clear space.
int dxRulerLabelLeft(int tickX, int labelWidth, int previousLabelRight);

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
constexpr int dxLevelHeight(int level) {
    return (level * 23) / 256;
}

// Width or height of a picture kept from paint to paint, for a window now
// `needed` pixels across: what is kept while it suffices, otherwise
// `needed` rounded up to kBackingStep, and at least 1. A new 1920x1080
// picture costs tens of milliseconds of fresh memory, so a window that
// shrinks, or loses and regains a scroll bar, keeps its picture.
constexpr int kBackingStep = 128;
int dxBackingExtent(int kept, int needed);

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

// What the toolkit's scroll bar is given. Its position, thumb and range are
// ints, but a show may last up to 2^32 - 1 ms, and its range plus thumb then
// pass INT_MAX. So the bar counts in units of `scale` ms: the smallest power
// of two that brings range plus thumb below kScrollBarUnits (2^30), which is 1
// for every show up to about 270 hours, so ordinary bars count milliseconds
// as before. The panel's offsets stay unsigned 32-bit milliseconds. Position
// and limit are divided rounding up, so that the bar's last position stands
// for the scroll limit itself; the range is that last position plus the
// thumb, computed in 64 bits so that it no longer wraps. A bar position comes
// back multiplied by the scale and is held to [0, limit] like any other.
constexpr uint64_t kScrollBarUnits = uint64_t(1) << 30;
struct dxScrollBarSetting {
    int position = 0;
    int thumb = 0;
    int range = 0;
    uint32_t scale = 1;
};
uint32_t dxScrollBarScale(uint32_t total, uint32_t thumb);
// The bar position of `offset`, never past INT_MAX.
int dxScrollBarPosition(uint32_t offset, uint32_t scale);
// The bar over `total` with `visible` of it shown: its last position stands
// for total - visible; when that is negative, the range does not exceed the
// thumb and the toolkit hides the bar.
dxScrollBarSetting dxScaledScrollBar(uint32_t offset, uint32_t total, uint32_t thumb,
                                     uint32_t visible);
// The two bars with the thumbs of dxVerticalScrollBar and dxHorizontalScrollBar.
dxScrollBarSetting dxVerticalScrollBarSetting(uint32_t channelOffset, uint32_t channelTotal,
                                              uint32_t visibleChannels);
dxScrollBarSetting dxHorizontalScrollBarSetting(uint32_t timeOffset, uint32_t timeRange,
                                                uint32_t visibleTime);
// dxScrollOffset for a bar counting in units of `scale`: a thumb track to bar
// position p asks for p * scale ms.
uint32_t dxScaledScrollOffset(dxScrollKind kind, int barPosition, uint32_t scale, uint32_t offset,
                              uint32_t lineStep, uint32_t pageStep, uint32_t limit);

// Whether a press in panel column x reaches the marker at `time`: only over
// the trace area, only for a marker within the visible span (its end
// included), within kMarkerReach columns of the marker's line.
bool dxCheckTimePosition(int x, uint32_t time, uint32_t timeOffset, uint32_t visibleTime,
                         uint32_t timePerPixel);

// Which marker a press grabbed and a drag moves.
enum class dxDragMode { None, Start, End };

// The start and end markers and the drag that holds one of them. A drag may
// carry a marker past the other; the panel puts them back in order before it
// paints, and the drawing routines expect them in order.
struct dxMarkers {
    uint32_t start = 0;
    uint32_t end = 0;
    dxDragMode drag = dxDragMode::None;

    // Swaps the markers when start > end, and the drag with them, so that a
    // drag goes on moving the time it held. Returns whether they swapped.
    bool Order();
};

// Levels of every channel at the two markers, -1 for none.
struct dxMarkerLevels {
    std::array<int, kChannelTotal> start;
    std::array<int, kChannelTotal> end;
};
// Moves the walker to each marker in turn and reads all levels. A marker past
// the show's end shows the levels standing at the end of the show.
void dxComputeMarkerLevels(dxShowFileChannelWalker& walker, uint32_t startMarker,
                           uint32_t endMarker, uint32_t showLength, dxMarkerLevels& levels);
