// Every text of the panel picture goes through here: stamped straight into
// the DC's picture (TextStamps.h) when the DC allows it, else drawn by the
// toolkit. The same pixels either way.
#pragma once

#include <wx/dc.h>
#include <wx/string.h>

enum class dxTextDrawing {
    Stamps,   // stamps wherever the DC allows, else the toolkit's DrawText
    Toolkit,  // wxDC::DrawText for every text
};
// How panel texts are drawn from now on; the toolkit's drawing is kept for
// tests and measurements to compare with. GUI thread only.
void dxSetTextDrawing(dxTextDrawing drawing);
dxTextDrawing dxGetTextDrawing();

// dc.DrawText(text, x, y) in the DC's font and text colour over a
// transparent text background. Stamps when the setting asks for them, the
// DC paints into a 32-bit image in memory without scaling, draws with
// wxCOPY over a transparent background, and the text is a single line whose
// stamp could be measured. Gives whether it was stamped.
bool dxDrawPanelText(wxDC& dc, const wxString& text, int x, int y);

// dc.GetTextExtent(text), from the text's stamp when dxDrawPanelText would
// stamp it (measuring it now if need be).
wxSize dxPanelTextExtent(wxDC& dc, const wxString& text);

// Forgets every stamp (the next texts are measured again); how many are kept.
void dxForgetTextStamps();
size_t dxTextStampCount();
