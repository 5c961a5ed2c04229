#include "dxShowPanel.h"

#include <wx/dcclient.h>

namespace {

const wxColour kPanelGrey(192, 192, 192);

}  // namespace

// All eight window-scroll events and all thirteen mouse events are bound;
// none is passed on.
// clang-format off
wxBEGIN_EVENT_TABLE(dxShowPanel, wxPanel)
    EVT_PAINT(dxShowPanel::OnPaint)
    EVT_SIZE(dxShowPanel::OnSize)
    EVT_SCROLLWIN_TOP(dxShowPanel::OnScroll)
    EVT_SCROLLWIN_BOTTOM(dxShowPanel::OnScroll)
    EVT_SCROLLWIN_LINEUP(dxShowPanel::OnScroll)
    EVT_SCROLLWIN_LINEDOWN(dxShowPanel::OnScroll)
    EVT_SCROLLWIN_PAGEUP(dxShowPanel::OnScroll)
    EVT_SCROLLWIN_PAGEDOWN(dxShowPanel::OnScroll)
    EVT_SCROLLWIN_THUMBTRACK(dxShowPanel::OnScroll)
    EVT_SCROLLWIN_THUMBRELEASE(dxShowPanel::OnScroll)
    EVT_LEFT_DOWN(dxShowPanel::OnMouseEvent)
    EVT_LEFT_UP(dxShowPanel::OnMouseEvent)
    EVT_MIDDLE_DOWN(dxShowPanel::OnMouseEvent)
    EVT_MIDDLE_UP(dxShowPanel::OnMouseEvent)
    EVT_RIGHT_DOWN(dxShowPanel::OnMouseEvent)
    EVT_RIGHT_UP(dxShowPanel::OnMouseEvent)
    EVT_MOTION(dxShowPanel::OnMouseEvent)
    EVT_LEFT_DCLICK(dxShowPanel::OnMouseEvent)
    EVT_MIDDLE_DCLICK(dxShowPanel::OnMouseEvent)
    EVT_RIGHT_DCLICK(dxShowPanel::OnMouseEvent)
    EVT_LEAVE_WINDOW(dxShowPanel::OnMouseEvent)
    EVT_ENTER_WINDOW(dxShowPanel::OnMouseEvent)
    EVT_MOUSEWHEEL(dxShowPanel::OnMouseWheel)
    EVT_KEY_DOWN(dxShowPanel::OnKeyDown)
    EVT_CHAR(dxShowPanel::OnChar)
wxEND_EVENT_TABLE()
    // clang-format on

    dxShowPanel::dxShowPanel(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size) {
    // Every paint covers the whole client area, so the toolkit need not erase.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Create(parent, id, pos, size, 0, wxPanelNameStr);
    CreateScrollBars();
    m_edgeScrollTimer.SetOwner(this);
    Bind(wxEVT_TIMER, &dxShowPanel::OnEdgeScrollTimer, this, m_edgeScrollTimer.GetId());
    m_font = std::make_unique<wxFont>(dxShowViewFont());
    SetBackgroundColour(kPanelGrey);
    Invalidate();
    Refresh(false);
}

dxShowPanel::~dxShowPanel() {
    FollowFrameClock(nullptr);
}

void dxShowPanel::SetShowFile(dxShowFile* file) {
    m_channelOffset = 0;
    m_timeOffset = 0;
    m_channelTotal = kChannelTotal;
    m_rowMap = dxRowMap();
    m_channelsInUse.reset();
    m_channelsInUseKnown = false;
    m_showFile = file;
    ++m_showGeneration;
    m_analysis = nullptr;
    m_analysisPending = false;
    m_markers.start = 0;
    m_markers.end = 0;
    if (file) {
        m_timeRange = file->ShowLength();
        m_markers.end = file->ShowLength();
    } else {
        m_timeRange = kNoShowTimeRange;
    }
    Invalidate();
    Refresh(false);
    // The show under a resting pointer changed. Not while the frame lets go
    // of its show on the way out: nothing may be reported to it then.
    if (file) {
        UpdatePointerReadout();
    }
}

void dxShowPanel::SetAnalysisPending() {
    m_analysis = nullptr;
    m_analysisPending = true;
    Refresh(false);
}

void dxShowPanel::SetShowAnalysis(const dxShowAnalysis* analysis) {
    m_analysis = analysis;
    m_analysisPending = false;
    Refresh(false);
}

void dxShowPanel::SetTimePerPixel(unsigned int msPerPixel) {
    m_timePerPixel = msPerPixel == 0 ? 100 : msPerPixel;
    Invalidate();
    UpdatePointerReadout();
}

bool dxShowPanel::GetTimeStr(unsigned int time, wxString& text) {
    text = dxFormatShowTime(time);
    return true;
}

void dxShowPanel::Invalidate() {
    const wxSize client = GetClientSize();
    m_visibleTime = dxVisibleTime(client.GetWidth(), m_timePerPixel);
    m_visibleChannels = dxVisibleChannels(client.GetHeight());

    // The bars count in scaled units that fit their ints (dxShowViewGeometry.h).
    const dxScrollBarSetting vertical =
        dxVerticalScrollBarSetting(m_channelOffset, m_channelTotal, m_visibleChannels);
    SetScrollbar(wxVERTICAL, vertical.position, vertical.thumb, vertical.range, false);
    // Showing or hiding the vertical bar may have run Invalidate again through
    // a size event: read the fields afresh.
    const dxScrollBarSetting horizontal =
        dxHorizontalScrollBarSetting(m_timeOffset, m_timeRange, m_visibleTime);
    SetScrollbar(wxHORIZONTAL, horizontal.position, horizontal.thumb, horizontal.range, false);
    // Showing or hiding the time bar changed the client area: recompute once
    // for the new area.
    if (GetClientSize() != client && !m_recomputingForBars) {
        m_recomputingForBars = true;
        Invalidate();
        m_recomputingForBars = false;
    }
    Refresh(false);
}

dxShowViewState dxShowPanel::ViewState() const {
    dxShowViewState state;
    state.showFile = m_showFile;
    state.checkpoints = m_showFile ? &m_showFile->Checkpoints() : nullptr;
    state.timePerPixel = m_timePerPixel;
    state.timeOffset = m_timeOffset;
    state.channelOffset = m_channelOffset;
    state.rows = &m_rowMap;
    state.markers = m_markers;
    state.showGeneration = m_showGeneration;
    state.analysis = m_analysis;
    state.analysisPending = m_analysisPending;
    return state;
}

void dxShowPanel::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    PaintBarCorner(dc);
    // The bars are drawn on the panel's window: a paint of their strips
    // alone leaves the picture as it is. (GTK reports most paints of a
    // native window as covering all of it.)
    if (GetUpdateRegion().Contains(wxRect(GetClientSize())) == wxOutRegion) {
        return;
    }
    // The renderer's raster reaches the window in one blit: no buffer of
    // the toolkit's in between.
    m_paintAsked = false;
    m_markerMovePending = false;
    m_markers.Order();
    m_renderer.Paint(dc, GetClientSize(), ViewState(), *m_font);
    DrawPlayhead(dc);
}

void dxShowPanel::DrawPart(wxDC& dc, const wxRect& rect) {
    m_markers.Order();
    dxShowViewRenderer renderer;
    wxDCClipper clip(dc, rect);
    renderer.Paint(dc, GetClientSize(), ViewState(), *m_font);
}

void dxShowPanel::DrawRuler(wxDC& dc, wxRect& rect) {
    DrawPart(dc, rect);
}

void dxShowPanel::DrawChannels(wxDC& dc, wxRect rect) {
    DrawPart(dc, rect);
}

bool dxShowPanel::CheckTimePosition(int x, int time) {
    return dxCheckTimePosition(x, uint32_t(time), m_timeOffset, m_visibleTime, m_timePerPixel);
}

void dxShowPanel::OnSize(wxSizeEvent&) {
    PlaceScrollBars();
    Invalidate();
    Refresh(false);
}

void dxShowPanel::OnScroll(wxScrollWinEvent& event) {
    ScrollBy(ScrollKindOf(event.GetEventType()), event.GetOrientation(), event.GetPosition());
}

dxScrollKind dxShowPanel::ScrollKindOf(wxEventType type) {
    // A bar's own event and the window-scroll event of the same kind.
    struct Kind {
        wxEventType bar, window;
        dxScrollKind kind;
    };
    const Kind kinds[] = {
        {wxEVT_SCROLL_THUMBTRACK, wxEVT_SCROLLWIN_THUMBTRACK, dxScrollKind::ThumbTrack},
        {wxEVT_SCROLL_LINEUP, wxEVT_SCROLLWIN_LINEUP, dxScrollKind::LineUp},
        {wxEVT_SCROLL_LINEDOWN, wxEVT_SCROLLWIN_LINEDOWN, dxScrollKind::LineDown},
        {wxEVT_SCROLL_PAGEUP, wxEVT_SCROLLWIN_PAGEUP, dxScrollKind::PageUp},
        {wxEVT_SCROLL_PAGEDOWN, wxEVT_SCROLLWIN_PAGEDOWN, dxScrollKind::PageDown},
        {wxEVT_SCROLL_TOP, wxEVT_SCROLLWIN_TOP, dxScrollKind::Top},
        {wxEVT_SCROLL_BOTTOM, wxEVT_SCROLLWIN_BOTTOM, dxScrollKind::Bottom},
    };
    for (const Kind& kind : kinds) {
        if (type == kind.bar || type == kind.window) {
            return kind.kind;
        }
    }
    return dxScrollKind::ThumbRelease;
}

void dxShowPanel::ScrollBy(dxScrollKind kind, int orientation, int position) {
    // Bar positions are in units of the bar's scale; offsets in ms or channels.
    if (orientation == wxHORIZONTAL) {
        const uint32_t scale =
            dxHorizontalScrollBarSetting(m_timeOffset, m_timeRange, m_visibleTime).scale;
        m_timeOffset =
            dxScaledScrollOffset(kind, position, scale, m_timeOffset, m_timePerPixel, m_visibleTime,
                                 dxScrollLimit(m_timeRange, m_visibleTime));
        SetScrollPos(wxHORIZONTAL, dxScrollBarPosition(m_timeOffset, scale), true);
    } else {
        const uint32_t scale =
            dxVerticalScrollBarSetting(m_channelOffset, m_channelTotal, m_visibleChannels).scale;
        m_channelOffset =
            dxScaledScrollOffset(kind, position, scale, m_channelOffset, 1, m_visibleChannels,
                                 dxScrollLimit(m_channelTotal, m_visibleChannels));
        SetScrollPos(wxVERTICAL, dxScrollBarPosition(m_channelOffset, scale), true);
    }
    Refresh(false);
    UpdatePointerReadout();
}

void dxShowPanel::OnMouseEvent(wxMouseEvent& event) {
    const int x = event.GetPosition().x;
    if (event.LeftDown()) {
        PressMarker(x);
    }
    if (event.Dragging() && event.LeftIsDown()) {
        DragMarkerTo(x);
    }
    // The toolkit keeps sending a held button's motion and release to the
    // panel when the pointer leaves it, so leaving ends only a drag whose
    // button is up.
    if (event.LeftUp() || (event.Leaving() && !event.LeftIsDown())) {
        // The marker lands where the button came up: the toolkit may fold
        // the last motion into the release.
        if (event.LeftUp()) {
            DragMarkerTo(x);
        }
        ReleaseMarker();
    }
    FollowPointer(event);
}
