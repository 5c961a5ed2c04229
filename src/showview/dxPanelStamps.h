// Every text of the panel picture, and the ruler's ticks, go through here:
// stamped straight into the DC's picture (TextStamps.h) when the DC allows
// it, else drawn by the toolkit. The same pixels either way.
#pragma once

#include <functional>

#include <wx/dc.h>
#include <wx/string.h>

enum class dxStampDrawing {
    Stamps,   // stamps wherever the DC allows, else the toolkit's drawing
    Toolkit,  // wxDC::DrawText and the strokes' own drawing, always
};
// How panel texts and strokes are drawn from now on; the toolkit's drawing
// is kept for tests and measurements to compare with. GUI thread only.
void dxSetStampDrawing(dxStampDrawing drawing);
dxStampDrawing dxGetStampDrawing();

// When a text not stamped yet is measured for its stamp: at once (texts the
// panel draws over and over: labels, levels), or only when it is drawn a
// second time (the ruler's times, new at every scroll step: measuring costs
// several drawings, so a text drawn only once is drawn by the toolkit).
enum class dxStampWhen {
    First,
    Repeated,
};

// dc.DrawText(text, x, y) in the DC's font and text colour over a
// transparent text background. Stamps when the setting asks for them, the
// DC paints into a 24-bit image in memory (as the bitmaps the stamps are
// measured in) without scaling, draws with wxCOPY over a transparent
// background, and the text is a single line whose stamp could be measured.
// Gives whether it was stamped.
bool dxDrawPanelText(wxDC& dc, const wxString& text, int x, int y,
                     dxStampWhen when = dxStampWhen::First);

// dc.GetTextExtent(text), from the text's stamp when dxDrawPanelText would
// stamp it (measuring it now if `when` is First and need be).
wxSize dxPanelTextExtent(wxDC& dc, const wxString& text, dxStampWhen when = dxStampWhen::First);

// `draw(dc, x, y)`: strokes in the one opaque `colour` that look the same
// wherever they are put at whole pixels, touching only pixels within
// `bounds` of (x, y), and apart from each other so that no pixel is drawn
// twice. Stamped (measured once under `name`, which names that drawing for
// good) when the setting asks for stamps and the DC paints into a 24-bit
// image in memory without scaling, with wxCOPY. Gives whether it was
// stamped; the DC's pen is then left as it was.
bool dxDrawPanelStrokes(wxDC& dc, const wxString& name, const wxColour& colour,
                        const wxRect& bounds, int x, int y,
                        const std::function<void(wxDC&, int, int)>& draw);

// Forgets every stamp (the next texts are measured again); how many are kept.
void dxForgetTextStamps();
size_t dxTextStampCount();
