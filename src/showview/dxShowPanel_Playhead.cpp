// The playhead: a line over the picture at the playing position, and the view
// following it a page at a time.
#include <wx/dcclient.h>

#include "dxShowPanel.h"

namespace {

// Apart from the markers' red and blue and the traces' black.
const wxColour kPlayheadColour(0, 160, 0);

}  // namespace

// The window x of the line, counted from the panel's left edge. Empty with no playhead, with one
// left of the view, or with one at or beyond the end of the trace columns.
std::optional<int> dxShowPanel::PlayheadColumn() const {
    if (!m_playhead || *m_playhead < m_timeOffset || m_timePerPixel == 0) {
        return std::nullopt;
    }
    const int64_t x = dxColumnOfTime(*m_playhead, m_timeOffset, m_timePerPixel);
    if (x >= kTraceLeft + dxTraceColumns(GetClientSize().GetWidth())) {
        return std::nullopt;
    }
    return int(x);
}

void dxShowPanel::RefreshPlayheadColumn() {
    if (const std::optional<int> x = PlayheadColumn()) {
        RefreshRect(wxRect(*x, 0, 1, GetClientSize().GetHeight()), false);
    }
}

void dxShowPanel::SetPlayhead(std::optional<uint32_t> time) {
    if (time == m_playhead) {
        return;
    }
    // The old column is noted and marked for repaint while m_playhead still holds the old time,
    // since both calls read it. A move within one column needs no second refresh.
    const std::optional<int> before = PlayheadColumn();
    RefreshPlayheadColumn();
    m_playhead = time;
    if (PlayheadColumn() != before) {
        RefreshPlayheadColumn();
    }
}

// True only when the view scrolled. A marker drag holds the view still.
bool dxShowPanel::FollowPlayhead() {
    if (!m_playhead || GetDragMode() != dxDragMode::None || m_visibleTime == 0) {
        return false;
    }
    const uint32_t time = *m_playhead;
    // Summed in 64 bits, so a view near the top of the uint32_t range does not wrap.
    const bool pastRightEdge = uint64_t(time) >= uint64_t(m_timeOffset) + m_visibleTime;
    if (time >= m_timeOffset && !pastRightEdge) {
        return false;
    }
    const uint32_t limit = dxNavigationLimit(m_timeRange, m_visibleTime);
    // The playhead's time becomes the view's left edge, capped at the limit: with offset 1000 and
    // 500 visible, time 1500 scrolls to 1500, or to 1400 if that is the limit.
    const uint32_t offset = time < limit ? time : limit;
    if (offset == m_timeOffset) {
        return false;
    }
    ScrollTimeTo(offset);
    return true;
}

void dxShowPanel::DrawPlayhead(wxDC& dc) {
    if (const std::optional<int> x = PlayheadColumn()) {
        dc.SetPen(wxPen(kPlayheadColour, 1));
        dc.DrawLine(*x, 0, *x, GetClientSize().GetHeight());
    }
}
