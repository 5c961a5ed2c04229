// What the show panel tells its parent window about the view it changed by
// itself: both are command events, so they travel up to the parent.
#pragma once

#include <wx/event.h>

#include "ShowViewNavigation.h"

// The panel changed its own zoom (wheel, keys, a View command): GetInt() is
// the zoom slider position whose square the view now shows.
wxDECLARE_EVENT(dxEVT_SHOW_ZOOM, wxCommandEvent);
// The pointer readout changed: GetString() is the text for the status bar,
// empty when the pointer left the trace area or the panel.
wxDECLARE_EVENT(dxEVT_SHOW_POINTER, wxCommandEvent);
