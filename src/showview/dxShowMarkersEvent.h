// What the show panel tells its parent about the markers the user moved.
#pragma once

#include <cstdint>

#include <wx/event.h>

#include "dxMarkerEditing.h"
#include "dxShowViewGeometry.h"

// The user moved a marker in the view (a drag when it ends, a nudge key):
// a command event, so it travels up to the parent. The markers before the
// change are dxShowPanel::GetMarkersBeforeChange(), the new ones the panel's
// markers; both are in order.
wxDECLARE_EVENT(dxEVT_SHOW_MARKERS, wxCommandEvent);

// Whether two marker pairs stand at the same times, whatever they drag.
inline bool dxSameMarkerTimes(const dxMarkers& a, const dxMarkers& b) {
    return a.start == b.start && a.end == b.end;
}

// The markers at `start` and `end` in order, holding no drag.
inline dxMarkers dxOrderedMarkers(uint32_t start, uint32_t end) {
    dxMarkers markers{start, end, dxDragMode::None};
    markers.Order();
    return markers;
}
