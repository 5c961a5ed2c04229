// What the show panel tells its parent about the markers the user moved.
#pragma once

#include <cstdint>

#include <wx/event.h>

#include "MarkerEditing.h"

// The user moved a marker in the view (a drag when it ends, a nudge key):
// a command event, so it travels up to the parent. The markers before the
// change are dxShowPanel::GetMarkersBeforeChange(), the new ones the panel's
// markers; both pairs are in order.
wxDECLARE_EVENT(dxEVT_SHOW_MARKERS, wxCommandEvent);

// A start and an end marker.
struct dxMarkerPair {
    uint32_t start = 0;
    uint32_t end = 0;
    bool operator==(const dxMarkerPair& other) const {
        return start == other.start && end == other.end;
    }
    bool operator!=(const dxMarkerPair& other) const { return !(*this == other); }
};
