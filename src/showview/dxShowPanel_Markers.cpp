// The show panel's marker editing: grabbing a marker with the distance
// between pointer and line kept, scrolling while a drag holds the pointer
// beyond the trace area, snapping to record times, and the nudge keys.
#include <algorithm>
#include <utility>

#include <wx/dcclient.h>
#include <wx/utils.h>

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

#include "dxShowPanel.h"

wxDEFINE_EVENT(dxEVT_SHOW_MARKERS, wxCommandEvent);

namespace {

// Interval of the timer that scrolls the view while a drag holds the pointer
// beyond the trace area.
constexpr int kEdgeScrollInterval = 30;

}  // namespace

void dxShowPanel::SetMarkers(uint32_t start, uint32_t end) {
    m_markers.start = std::min(start, end);
    m_markers.end = std::max(start, end);
    Refresh(false);
}

uint32_t dxShowPanel::MarkerLimit() const {
    return m_showFile ? m_showFile->ShowLength() : 0;
}

void dxShowPanel::PressMarker(int x) {
    const dxDragMode grab = dxGrabMarkerAt(x, m_markers.start, m_markers.end, m_timeOffset,
                                           m_timePerPixel, GetClientSize().GetWidth());
    if (grab == dxDragMode::None) {
        return;
    }
    m_markers.drag = grab;
    m_markersBefore = dxOrderedMarkers(m_markers.start, m_markers.end);
    m_markerAtPress = grab == dxDragMode::Start ? m_markers.start : m_markers.end;
    m_pressTime = dxColumnTime(x, m_timeOffset, m_timePerPixel);
    m_dragX = x;
}

void dxShowPanel::DragMarkerTo(int x) {
    if (m_markers.drag == dxDragMode::None) {
        return;
    }
    m_dragX = x;
    uint32_t time = dxDraggedMarkerTime(
        m_markerAtPress, m_pressTime, dxColumnTime(x, m_timeOffset, m_timePerPixel), MarkerLimit());
    uint32_t recordTime = 0;
    if (m_snapToRecords && m_showFile && dxNearestRecordTime(*m_showFile, time, recordTime)) {
        time = recordTime;
    }
    // The drag follows the marker when a paint puts the two in order.
    (m_markers.drag == dxDragMode::Start ? m_markers.start : m_markers.end) = time;
    ShowMarkerMove();
    const bool beyondEdge = dxEdgeScrollColumns(x, dxTraceColumns(GetClientSize().GetWidth())) != 0;
    if (beyondEdge && !m_edgeScrollTimer.IsRunning()) {
        m_edgeScrollTimer.Start(kEdgeScrollInterval);
    } else if (!beyondEdge) {
        m_edgeScrollTimer.Stop();
    }
}

void dxShowPanel::ShowMarkerMove() {
#ifdef __WXGTK__
    GdkFrameClock* clock = m_wxwindow != nullptr ? gtk_widget_get_frame_clock(m_wxwindow) : nullptr;
    if (!m_paintAsked && !m_playhead && clock != nullptr && IsShownOnScreen() &&
        DrawsOnWindowOutsidePaints()) {
        FollowFrameClock(clock);
        m_markerMovePending = true;
        gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_UPDATE);
        return;
    }
#endif
    Refresh(false);
}

void dxShowPanel::FollowFrameClock(void* clock) {
#ifdef __WXGTK__
    if (clock == m_frameClock) {
        return;
    }
    if (m_frameClock != nullptr) {
        g_signal_handler_disconnect(m_frameClock, m_frameClockHandler);
        g_object_unref(m_frameClock);
        m_frameClock = nullptr;
        m_frameClockHandler = 0;
    }
    if (clock != nullptr) {
        // Held, so that the handler can be taken off in the destructor
        // whatever became of the window.
        m_frameClock = g_object_ref(clock);
        m_frameClockHandler =
            g_signal_connect(clock, "update", G_CALLBACK(&dxShowPanel::OnFrameClockUpdate), this);
    }
#else
    (void)clock;
#endif
}

void dxShowPanel::OnFrameClockUpdate(void*, void* panel) {
    // Called from the toolkit's C code, which nothing may leave by a throw.
    auto* self = static_cast<dxShowPanel*>(panel);
    try {
        self->ShowPendingMarkerMove();
    } catch (...) {
        // No memory for the picture's parts: the paint tries again whole.
        self->m_markerMovePending = false;
        self->m_renderer.Forget();
        self->Refresh(false);
    }
}

void dxShowPanel::ShowPendingMarkerMove() {
    if (!std::exchange(m_markerMovePending, false) || m_paintAsked || m_playhead) {
        return;  // nothing waits, or the paint on its way shows it
    }
    wxClientDC dc(this);
    m_markers.Order();
    m_renderer.PaintChanges(dc, GetClientSize(), ViewState(), *m_font);
}

void dxShowPanel::OnEdgeScrollTimer(wxTimerEvent&) {
    const int columns = dxEdgeScrollColumns(m_dragX, dxTraceColumns(GetClientSize().GetWidth()));
    if (m_markers.drag == dxDragMode::None || columns == 0) {
        m_edgeScrollTimer.Stop();
        return;
    }
    // A release the panel never heard of (another window grabbed the
    // pointer) ends the drag here rather than scrolling on.
    if (!wxGetMouseState().LeftIsDown()) {
        ReleaseMarker();
        return;
    }
    ScrollTimeBy(int64_t(columns) * m_timePerPixel);
    DragMarkerTo(m_dragX);
}

void dxShowPanel::ReleaseMarker() {
    m_edgeScrollTimer.Stop();
    if (m_markers.drag == dxDragMode::None) {
        return;
    }
    m_markers.drag = dxDragMode::None;
    ReportMarkerChange();
}

void dxShowPanel::ReportMarkerChange() {
    SetMarkers(m_markers.start, m_markers.end);
    if (dxSameMarkerTimes(m_markers, m_markersBefore)) {
        return;
    }
    wxCommandEvent changed(dxEVT_SHOW_MARKERS, GetId());
    changed.SetEventObject(this);
    ProcessWindowEvent(changed);
}

bool dxShowPanel::NudgeMarker(dxDragMode marker, int direction, bool toRecord) {
    if (marker == dxDragMode::None || m_markers.drag != dxDragMode::None) {
        return false;
    }
    m_markersBefore = dxOrderedMarkers(m_markers.start, m_markers.end);
    SetMarkers(m_markers.start, m_markers.end);
    uint32_t& moved = marker == dxDragMode::Start ? m_markers.start : m_markers.end;
    uint32_t time = moved;
    if (!toRecord) {
        time = dxNudgeByColumn(moved, direction, m_timePerPixel, MarkerLimit());
    } else if (m_showFile == nullptr ||
               !(direction < 0 ? dxPreviousRecordTime(*m_showFile, moved, time)
                               : dxNextRecordTime(*m_showFile, moved, time))) {
        return false;
    }
    if (time == moved) {
        return false;
    }
    moved = time;
    ReportMarkerChange();
    return true;
}

bool dxShowPanel::NudgeKey(const wxKeyEvent& event) {
    // [ ] move the start marker, , . the end marker, by a pixel column; with
    // Shift ({ } < >) to the record time before or after it.
    struct Key {
        wxChar character;
        dxDragMode marker;
        int direction;
        bool toRecord;
    };
    static const Key keys[] = {
        {'[', dxDragMode::Start, -1, false}, {']', dxDragMode::Start, 1, false},
        {'{', dxDragMode::Start, -1, true},  {'}', dxDragMode::Start, 1, true},
        {',', dxDragMode::End, -1, false},   {'.', dxDragMode::End, 1, false},
        {'<', dxDragMode::End, -1, true},    {'>', dxDragMode::End, 1, true},
    };
    const wxChar character = event.GetUnicodeKey();
    for (const Key& key : keys) {
        if (key.character == character) {
            NudgeMarker(key.marker, key.direction, key.toRecord);
            return true;
        }
    }
    return false;
}
