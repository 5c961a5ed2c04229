// The picture behind a wxDC as 32-bit pixels, for drawing code that writes
// pixels straight into it (traces, text stamps).
#pragma once

#include <cairo.h>
#include <wx/dc.h>

#include "TracePixels.h"

// The DC's picture as 32-bit pixels, when it is an image in memory drawn
// without scaling or rotation and clipped to at most one rectangle of whole
// pixels; flushed for reading. Whoever writes into it marks the surface
// dirty afterwards (cairo_surface_mark_dirty).
bool dxPixelTargetOf(wxDC& dc, dxPixelTarget& target, cairo_surface_t*& surface);
