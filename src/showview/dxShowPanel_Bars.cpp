// The show panel's window and scroll bars. The panel paints in a window of
// the window system's own: GTK paints all that changed in a toplevel window
// in one frame, through one buffer of the changes' bounding box, so a new
// picture together with a new zoom label above it and a new status text
// below came to a buffer of the whole window, at scale 2 a fresh 35 MB
// allocation in the X server for each zoom. In a window of its own the
// picture is painted apart from the controls around it.
//
// The scroll bars: two controls at its right and bottom edges
// that keep the window's scroll interface. A change to a scrolled window's
// own bars, even a moved thumb, makes GTK lay it out again through a size
// without bars and paint the whole panel once more with them; at scale 2
// that second frame alone cost a fresh 33 MB buffer in the X server. A bar
// control beside the picture changes nothing around it.
#include <algorithm>

#include "dxShowPanel.h"

#ifdef __WXGTK__
#include <gtk/gtk.h>
// Last: Xlib's macros would clash with the names above.
#include <gdk/gdkx.h>
#endif

namespace {

// A bar that never takes the keyboard: the view keeps it, and a panel with
// a child that accepts focus would hand its own focus on to that child.
class PanelScrollBar : public wxScrollBar {
public:
    PanelScrollBar(wxWindow* parent, long style)
        : wxScrollBar(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, style) {}
    bool AcceptsFocus() const override { return false; }
};

}  // namespace

void dxShowPanel::OnWindowCreated(wxWindowCreateEvent& event) {
    event.Skip();
#ifdef __WXGTK__
    // The event also comes up from the bars.
    if (event.GetWindow() == this) {
        gdk_window_ensure_native(GTKGetDrawingWindow());
    }
#endif
}

bool dxShowPanel::DrawsOnWindowOutsidePaints() const {
#ifdef __WXGTK__
    // An X11 window keeps what is drawn on it; under Wayland only what a
    // paint draws reaches the screen.
    return m_wxwindow != nullptr && GDK_IS_X11_DISPLAY(gtk_widget_get_display(m_wxwindow));
#else
    return false;
#endif
}

void dxShowPanel::CreateScrollBars() {
    Bind(wxEVT_CREATE, &dxShowPanel::OnWindowCreated, this);
    m_bars[0] = new PanelScrollBar(this, wxSB_HORIZONTAL);
    m_bars[1] = new PanelScrollBar(this, wxSB_VERTICAL);
    for (wxScrollBar* bar : m_bars) {
        bar->Hide();
    }
    // Adding a child asked it for focus before it was a PanelScrollBar: ask
    // again, so that the panel takes the keyboard itself, and drop the tab
    // traversal that adding it switched on.
    m_container.UpdateCanFocusChildren();
    SetWindowStyleFlag(GetWindowStyleFlag() & ~wxTAB_TRAVERSAL);
    for (const wxEventTypeTag<wxScrollEvent>& type :
         {wxEVT_SCROLL_TOP, wxEVT_SCROLL_BOTTOM, wxEVT_SCROLL_LINEUP, wxEVT_SCROLL_LINEDOWN,
          wxEVT_SCROLL_PAGEUP, wxEVT_SCROLL_PAGEDOWN, wxEVT_SCROLL_THUMBTRACK,
          wxEVT_SCROLL_THUMBRELEASE}) {
        Bind(type, &dxShowPanel::OnBarScroll, this);
    }
}

wxScrollBar* dxShowPanel::Bar(int orientation) const {
    return m_bars[orientation == wxHORIZONTAL ? 0 : 1];
}

void dxShowPanel::DoGetClientSize(int* width, int* height) const {
    wxPanel::DoGetClientSize(width, height);
    if (m_bars[0] == nullptr) {
        return;
    }
    // Like the window's own bars, a bar that is shown takes its edge of the
    // client area.
    if (width != nullptr && m_bars[1]->IsShown()) {
        *width = std::max(0, *width - m_bars[1]->GetBestSize().GetWidth());
    }
    if (height != nullptr && m_bars[0]->IsShown()) {
        *height = std::max(0, *height - m_bars[0]->GetBestSize().GetHeight());
    }
}

void dxShowPanel::PlaceScrollBars() {
    const wxSize client = GetClientSize();
    if (m_bars[0]->IsShown()) {
        m_bars[0]->SetSize(0, client.GetHeight(), client.GetWidth(),
                           m_bars[0]->GetBestSize().GetHeight());
    }
    if (m_bars[1]->IsShown()) {
        m_bars[1]->SetSize(client.GetWidth(), 0, m_bars[1]->GetBestSize().GetWidth(),
                           client.GetHeight());
    }
}

void dxShowPanel::SetScrollbar(int orientation, int position, int thumb, int range, bool) {
    wxScrollBar* bar = Bar(orientation);
    bar->SetScrollbar(position, thumb, range, thumb);
    // Shown while there is somewhere to scroll, as GTK shows a window's bars.
    const bool shown = range > thumb;
    if (bar->IsShown() != shown) {
        bar->Show(shown);
        PlaceScrollBars();
        // The client area changed: the same answer a window's bars get.
        wxSizeEvent resized(GetSize(), GetId());
        resized.SetEventObject(this);
        ProcessWindowEvent(resized);
    }
}

void dxShowPanel::SetScrollPos(int orientation, int position, bool) {
    Bar(orientation)->SetThumbPosition(position);
}

int dxShowPanel::GetScrollPos(int orientation) const {
    return Bar(orientation)->GetThumbPosition();
}

int dxShowPanel::GetScrollThumb(int orientation) const {
    return Bar(orientation)->GetThumbSize();
}

int dxShowPanel::GetScrollRange(int orientation) const {
    return Bar(orientation)->GetRange();
}

void dxShowPanel::PaintBarCorner(wxDC& dc) {
    if (m_bars[0]->IsShown() && m_bars[1]->IsShown()) {
        const wxSize client = GetClientSize();
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(GetBackgroundColour()));
        dc.DrawRectangle(client.GetWidth(), client.GetHeight(),
                         GetSize().GetWidth() - client.GetWidth(),
                         GetSize().GetHeight() - client.GetHeight());
    }
}

void dxShowPanel::Refresh(bool eraseBackground, const wxRect* rect) {
    const wxRect client(GetClientSize());
    const wxRect area = rect != nullptr ? rect->Intersect(client) : client;
    if (!area.IsEmpty()) {
        m_paintAsked = true;
        wxPanel::Refresh(eraseBackground, &area);
    }
}

void dxShowPanel::OnBarScroll(wxScrollEvent& event) {
    ScrollBy(ScrollKindOf(event.GetEventType()), event.GetOrientation(), event.GetPosition());
}
