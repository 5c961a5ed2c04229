// The show panel's marker editing: grabbing a marker with the distance
// between pointer and line kept, scrolling while a drag holds the pointer
// beyond the trace area, snapping to record times, and the nudge keys.
#include <algorithm>

#include <wx/utils.h>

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
    Refresh(false);
    const bool beyondEdge = dxEdgeScrollColumns(x, dxTraceColumns(GetClientSize().GetWidth())) != 0;
    if (beyondEdge && !m_edgeScrollTimer.IsRunning()) {
        m_edgeScrollTimer.Start(kEdgeScrollInterval);
    } else if (!beyondEdge) {
        m_edgeScrollTimer.Stop();
    }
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
