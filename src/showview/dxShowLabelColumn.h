// Drawing of the label column's font and heading, and of the part of the
// trace area that lies past the show's end.
#pragma once

#include <wx/dc.h>
#include <wx/font.h>

#include "dxShowPanel.h"

// `font` at the largest size (10 pt down to 5 pt) at which the widest
// channel label and the widest level fit their columns, as `dc` measures
// them. The answer for a font and the DC's resolution is kept, so a paint
// measures only when either changed. Leaves the DC's font as it was.
wxFont dxLabelFont(wxDC& dc, const wxFont& font);

// "S" in the start marker's yellow over the start levels and "E" in the end
// marker's green over the end levels, in the ruler band whose top is `top`.
void dxDrawLevelHeading(wxDC& dc, int top, const wxFont& labelFont);

// The trace columns of `channelArea` whose time lies past the show's end,
// in a darker grey than the background. Nothing without a show.
void dxDrawPastEndShade(wxDC& dc, const wxRect& channelArea, const dxShowViewState& state);
// How many trace columns show times within the show: all of them without a
// show.
int dxTraceColumnsWithinShow(const wxRect& channelArea, const dxShowViewState& state);
