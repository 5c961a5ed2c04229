// Rules of editing the markers with the mouse and the keyboard, and the texts
// that show exact times and the zoom: plain functions, wxBase only, so that
// tests use them without a display.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include <wx/string.h>

#include "dxShowViewGeometry.h"

class dxShowFile;

// The marker a press in panel column x grabs (dxDragMode::None: neither). A marker can be grabbed
// while its line is drawn (dxMarkerLineColumn), from the line's left pixel at the trace area's edge
// (x 99 for a line in column 100) to kMarkerReach columns on either side of the line. When both
// reach x, the nearer wins, and the start marker on a tie.
dxDragMode dxGrabMarkerAt(int x, uint32_t startMarker, uint32_t endMarker, uint32_t timeOffset,
                          uint32_t timePerPixel, int clientWidth);

// Show time of panel column x without wrapping: negative left of the trace area.
int64_t dxColumnTime(int x, uint32_t timeOffset, uint32_t timePerPixel);

// The time of a dragged marker: its time at the press moved by the pointer's
// travel in show time (`pointerTime` now minus `pressTime` at the press), so
// that the distance between pointer and line is kept and a view scrolled
// under a still pointer moves the marker too. Held to [0, showLength].
uint32_t dxDraggedMarkerTime(uint32_t markerAtPress, int64_t pressTime, int64_t pointerTime,
                             uint32_t showLength);

// Pixel columns the view scrolls per tick of the drag timer with the pointer
// in panel column x: 0 over the trace area (x 100 to 100 + traceColumns - 1),
// negative left of it, positive right of it, growing with the distance from
// the edge up to kMaxEdgeScrollColumns.
constexpr int kMaxEdgeScrollColumns = 40;
int dxEdgeScrollColumns(int x, int traceColumns);

// A marker moved by one pixel column (direction -1 or +1), held to
// [0, showLength].
uint32_t dxNudgeByColumn(uint32_t marker, int direction, uint32_t timePerPixel,
                         uint32_t showLength);

// Record times of a show, found with dxShowFile::LocateTime: the time of the
// first frame record after `time`, of the last one before it, and of the one
// nearest to it (the earlier on a tie). Only records that lie within the show
// length count. False when there is none.
bool dxNextRecordTime(const dxShowFile& show, uint32_t time, uint32_t& found);
bool dxPreviousRecordTime(const dxShowFile& show, uint32_t time, uint32_t& found);
bool dxNearestRecordTime(const dxShowFile& show, uint32_t time, uint32_t& found);

// The show time text ("0h01:05.3"), followed by the exact milliseconds
// whenever the tenth hides some ("0h01:05.3 (65 325 ms)"), thousands
// separated by a space.
wxString dxExactShowTime(uint32_t ms);

// The zoom beside the slider: "25 ms/px" below a second per column, then
// seconds with one decimal ("1.2 s/px").
wxString dxZoomLabel(uint32_t msPerPixel);
// Every text dxZoomLabel gives at the zoom slider's positions, each once, in
// the order of the positions.
std::vector<wxString> dxZoomLabels();
// The widest of `texts` as `width` measures them, the first of equal ones;
// empty for none.
wxString dxWidestText(const std::vector<wxString>& texts,
                      const std::function<int(const wxString&)>& width);
