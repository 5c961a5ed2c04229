// Arithmetic of moving around the show view with the wheel, the keyboard and
// the View commands, and of the pointer readout: plain functions, wxBase
// only, so that tests use them without a display.
//
// Zoom is counted in positions of the zoom slider: position p shows p * p ms
// per pixel column, from 1 to 100. Every offset these functions give stays
// within [0, dxNavigationLimit(range, visible)].
#pragma once

#include <cstdint>

#include <wx/string.h>

constexpr int kZoomFirstPosition = 1;
constexpr int kZoomLastPosition = 100;
// The zoom a new view starts at, and the one the tool renders at unless told.
constexpr int kZoomDefaultPosition = 5;
constexpr uint32_t kDefaultTimePerPixel = uint32_t(kZoomDefaultPosition * kZoomDefaultPosition);
// Channel rows scrolled by one notch of the wheel.
constexpr uint32_t kWheelRows = 3;
// A time step (Left/Right, Shift+wheel) is this fraction of the visible span.
constexpr uint32_t kTimeStepDivisor = 10;
// A zoom to the selection leaves this fraction of the selection's length
// free on either side.
constexpr uint32_t kSelectionMarginDivisor = 20;

// Milliseconds per pixel column of a slider position (held to 1..100).
uint32_t dxZoomTimePerPixel(int position);
// The slider position whose square is nearest `msPerPixel`.
int dxZoomPositionNearest(uint64_t msPerPixel);
// The slider position `steps` away from the one nearest `msPerPixel`, held to
// 1..100: negative steps zoom in.
int dxZoomPositionStep(uint32_t msPerPixel, int steps);
// The smallest slider position at which `span` ms fit into `columns` pixel
// columns; 100 when even that is too little. At least one column is assumed.
int dxZoomPositionToFit(uint64_t span, int columns);

// Largest time or channel offset that navigation sets: the part of the range
// that the visible amount does not cover, 0 when it covers all of it.
uint32_t dxNavigationLimit(uint32_t range, uint32_t visible);
// `offset` held to [0, limit].
uint32_t dxClampOffset(int64_t offset, uint32_t limit);

// Time moved by one Left/Right key or one notch of Shift+wheel: a tenth of
// the visible span, at least one pixel column.
uint32_t dxTimeStep(uint32_t visibleTime, uint32_t timePerPixel);

// Whole steps of a wheel rotation. `remainder` carries what is left of a
// partial notch (touchpads report fractions) to the next event of the same
// direction; `stepsPerNotch` steps are taken per full rotation of `delta`.
// Positive rotations (the wheel turned away from the user, or a horizontal
// wheel to the right) give positive steps.
int dxWheelSteps(int& remainder, int rotation, int delta, int stepsPerNotch);

// The time offset that keeps `anchorTime` in trace column `anchorColumn` at
// the zoom `timePerPixel`, held to [0, limit].
uint32_t dxAnchoredTimeOffset(uint32_t anchorTime, int anchorColumn, uint32_t timePerPixel,
                              uint32_t limit);

// The trace column (0 = x 100) a zoom keeps its time in for a pointer at
// panel column x: the pointer's column within the trace area, the nearest
// edge of it when the pointer lies outside.
int dxZoomAnchorColumn(int x, int traceColumns);

// The time offset that puts `marker` in the column a quarter of the way into
// the trace area, held to [0, limit].
uint32_t dxMarkerViewOffset(uint32_t marker, int traceColumns, uint32_t timePerPixel,
                            uint32_t limit);

// A zoom and time offset chosen by a View command.
struct dxZoomView {
    int position = kZoomFirstPosition;
    uint32_t timePerPixel = 1;
    uint32_t timeOffset = 0;
};
// The whole show from time 0.
dxZoomView dxZoomToFit(uint32_t showLength, int traceColumns);
// The markers (in either order) centred in the trace area with a margin on
// either side; the offset held by the limit for the chosen zoom.
dxZoomView dxZoomToSelection(uint32_t startMarker, uint32_t endMarker, uint32_t timeRange,
                             int traceColumns);

// What lies under the pointer at panel position (x, y).
struct dxPointerTarget {
    bool inTrace = false;  // over a trace column (x 100 to 100 + columns - 1)
    uint32_t time = 0;
    bool hasChannel = false;  // over a row that shows a channel
    uint32_t channel = 0;
    // Over a column past the show's end, where no level stands: set by the
    // caller, which knows the show (dxFirstColumnPastEnd).
    bool pastEnd = false;
};
dxPointerTarget dxPointerTargetAt(int x, int y, int clientWidth, int clientHeight,
                                  uint32_t timeOffset, uint32_t timePerPixel,
                                  uint32_t channelOffset);

// "0h00:12.3  2.17 = 128": time, channel and level ("-" for none); the time
// alone over the ruler or below the last channel; "0h00:19.5  past the end"
// past the show's end; empty off the trace area.
wxString dxPointerReadoutText(const dxPointerTarget& target, int level);
