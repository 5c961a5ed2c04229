// The show panel's answer to the wheel and the keyboard, the View commands
// that zoom or scroll to a place, and the pointer readout.
#include <algorithm>

#include "dxShowFileChannelWalker.h"
#include "dxShowLabelFit.h"
#include "dxShowPanel.h"

wxDEFINE_EVENT(dxEVT_SHOW_ZOOM, wxCommandEvent);
wxDEFINE_EVENT(dxEVT_SHOW_POINTER, wxCommandEvent);

void dxShowPanel::ZoomToFit() {
    const dxZoomView view = dxZoomToFit(m_timeRange, dxTraceColumns(GetClientSize().GetWidth()));
    ApplyZoom(view.position, view.timeOffset);
}

void dxShowPanel::ZoomToSelection() {
    const dxZoomView view = dxZoomToSelection(m_markers.start, m_markers.end, m_timeRange,
                                              dxTraceColumns(GetClientSize().GetWidth()));
    ApplyZoom(view.position, view.timeOffset);
}

void dxShowPanel::GoToMarker(uint32_t marker) {
    ScrollTimeTo(dxMarkerViewOffset(marker, dxTraceColumns(GetClientSize().GetWidth()),
                                    m_timePerPixel, dxNavigationLimit(m_timeRange, m_visibleTime)));
}

void dxShowPanel::GoToStartMarker() {
    GoToMarker(m_markers.start);
}

void dxShowPanel::GoToEndMarker() {
    GoToMarker(m_markers.end);
}

void dxShowPanel::ZoomBy(int steps, int anchorColumn) {
    const int position = dxZoomPositionStep(m_timePerPixel, steps);
    const uint32_t timePerPixel = dxZoomTimePerPixel(position);
    if (timePerPixel == m_timePerPixel) {
        return;
    }
    const uint64_t anchorTime = uint64_t(m_timeOffset) + uint64_t(anchorColumn) * m_timePerPixel;
    const uint32_t visibleTime = dxVisibleTime(GetClientSize().GetWidth(), timePerPixel);
    const uint32_t limit = dxNavigationLimit(m_timeRange, visibleTime);
    ApplyZoom(position, dxAnchoredTimeOffset(uint32_t(std::min<uint64_t>(anchorTime, UINT32_MAX)),
                                             anchorColumn, timePerPixel, limit));
}

void dxShowPanel::ZoomAroundCentre(int steps) {
    ZoomBy(steps, dxTraceColumns(GetClientSize().GetWidth()) / 2);
}

void dxShowPanel::ApplyZoom(int position, uint32_t timeOffset) {
    m_timeOffset = timeOffset;
    // Sets the zoom, both scroll bars (with the new offset) and the pointer
    // readout, and asks for a paint.
    SetTimePerPixel(dxZoomTimePerPixel(position));
    wxCommandEvent zoomed(dxEVT_SHOW_ZOOM, GetId());
    zoomed.SetInt(position);
    zoomed.SetEventObject(this);
    ProcessWindowEvent(zoomed);
}

void dxShowPanel::ScrollTimeTo(uint32_t timeOffset) {
    m_timeOffset = timeOffset;
    // The bar counts in scaled units on shows too long for its integer range.
    const uint32_t scale =
        dxHorizontalScrollBarSetting(m_timeOffset, m_timeRange, m_visibleTime).scale;
    SetScrollPos(wxHORIZONTAL, dxScrollBarPosition(m_timeOffset, scale), true);
    Refresh(false);
    UpdatePointerReadout();
}

void dxShowPanel::ScrollTimeBy(int64_t delta) {
    ScrollTimeTo(dxClampOffset(int64_t(m_timeOffset) + delta,
                               dxNavigationLimit(m_timeRange, m_visibleTime)));
}

void dxShowPanel::ScrollChannelsBy(int64_t delta) {
    m_channelOffset = dxClampOffset(int64_t(m_channelOffset) + delta,
                                    dxNavigationLimit(m_channelTotal, m_visibleChannels));
    SetScrollPos(wxVERTICAL, int(m_channelOffset), true);
    Refresh(false);
    UpdatePointerReadout();
}

void dxShowPanel::OnMouseWheel(wxMouseEvent& event) {
    // Handled here, never passed on: on GTK a wheel event that no handler
    // takes would also move the window's own scroll bars.
    const bool horizontal = event.GetWheelAxis() == wxMOUSE_WHEEL_HORIZONTAL;
    const int rotation = event.GetWheelRotation();
    const int delta = event.GetWheelDelta();
    const int64_t timeStep = dxTimeStep(m_visibleTime, m_timePerPixel);
    if (horizontal) {
        // A horizontal wheel turned right shows later times.
        ScrollTimeBy(dxWheelSteps(m_wheelRemainder[1], rotation, delta, 1) * timeStep);
    } else if (event.ControlDown()) {
        // Turned away from the user: zoom in, keeping the pointer's time.
        const int steps = dxWheelSteps(m_wheelRemainder[0], rotation, delta, 1);
        if (steps != 0) {
            ZoomBy(-steps, dxZoomAnchorColumn(event.GetPosition().x,
                                              dxTraceColumns(GetClientSize().GetWidth())));
        }
    } else if (event.ShiftDown()) {
        ScrollTimeBy(-dxWheelSteps(m_wheelRemainder[0], rotation, delta, 1) * timeStep);
    } else {
        ScrollChannelsBy(-dxWheelSteps(m_wheelRemainder[0], rotation, delta, int(kWheelRows)));
    }
    FollowPointer(event);
}

void dxShowPanel::OnKeyDown(wxKeyEvent& event) {
    // Shortcuts with Ctrl or Alt belong to the menus.
    if (event.HasAnyModifiers()) {
        event.Skip();
        return;
    }
    const int64_t timeStep = dxTimeStep(m_visibleTime, m_timePerPixel);
    switch (event.GetKeyCode()) {
        case WXK_LEFT:
        case WXK_NUMPAD_LEFT:
            ScrollTimeBy(-timeStep);
            break;
        case WXK_RIGHT:
        case WXK_NUMPAD_RIGHT:
            ScrollTimeBy(timeStep);
            break;
        case WXK_UP:
        case WXK_NUMPAD_UP:
            ScrollChannelsBy(-1);
            break;
        case WXK_DOWN:
        case WXK_NUMPAD_DOWN:
            ScrollChannelsBy(1);
            break;
        case WXK_PAGEUP:
        case WXK_NUMPAD_PAGEUP:
            ScrollChannelsBy(-int64_t(m_visibleChannels));
            break;
        case WXK_PAGEDOWN:
        case WXK_NUMPAD_PAGEDOWN:
            ScrollChannelsBy(m_visibleChannels);
            break;
        case WXK_HOME:
        case WXK_NUMPAD_HOME:
            ScrollTimeTo(0);
            break;
        case WXK_END:
        case WXK_NUMPAD_END:
            ScrollTimeTo(dxNavigationLimit(m_timeRange, m_visibleTime));
            break;
        default:
            // Lets the character event for + and - follow.
            event.Skip();
            break;
    }
}

void dxShowPanel::OnChar(wxKeyEvent& event) {
    // Shift is part of typing '+' on most layouts; Ctrl and Alt belong to
    // the menus.
    if (event.ControlDown() || event.AltDown()) {
        event.Skip();
        return;
    }
    if (NudgeKey(event)) {
        return;
    }
    const int code = event.GetKeyCode();
    const wxChar character = event.GetUnicodeKey();
    // '=' shares its key with '+' on most layouts.
    if (character == '+' || character == '=' || code == WXK_NUMPAD_ADD) {
        ZoomAroundCentre(-1);
    } else if (character == '-' || code == WXK_NUMPAD_SUBTRACT) {
        ZoomAroundCentre(1);
    } else {
        event.Skip();
    }
}

void dxShowPanel::FollowPointer(const wxMouseEvent& event) {
    // Focus follows a click only: entering or crossing the panel must not take
    // it from a menu, a dialog or the slider.
    if (event.ButtonDown() && FindFocus() != this) {
        SetFocus();
    }
    if (event.Leaving()) {
        m_pointerInside = false;
    } else if (event.Moving() || event.Dragging() || event.Entering() ||
               event.GetEventType() == wxEVT_MOUSEWHEEL) {
        m_pointerInside = true;
        m_pointer = event.GetPosition();
    }
    UpdatePointerReadout();
}

void dxShowPanel::UpdatePointerReadout() {
    wxString text;
    if (m_pointerInside) {
        const wxSize client = GetClientSize();
        dxPointerTarget target =
            dxPointerTargetAt(m_pointer.x, m_pointer.y, client.GetWidth(), client.GetHeight(),
                              m_timeOffset, m_timePerPixel, m_channelOffset);
        // The target's channel is the row under the pointer; name its channel.
        if (target.hasChannel) {
            target.hasChannel = target.channel < m_rowMap.Rows();
            target.channel = target.hasChannel ? m_rowMap.Channel(target.channel) : 0;
        }
        target.pastEnd =
            target.inTrace && m_showFile != nullptr &&
            m_pointer.x - kTraceLeft >=
                dxFirstColumnPastEnd(m_timeOffset, m_timePerPixel, m_showFile->ShowLength());
        int level = -1;
        if (target.hasChannel && !target.pastEnd && m_showFile != nullptr) {
            // A fresh walker restarts from the show's nearest checkpoint, so
            // this replays a few records, not the show.
            dxShowFileChannelWalker walker(m_showFile, kChannelTotal, &m_showFile->Checkpoints());
            walker.GetTime(target.time);
            level = walker.GetValue(target.channel);
        }
        text = dxPointerReadoutText(target, level);
    }
    if (text == m_pointerReadout) {
        return;
    }
    m_pointerReadout = text;
    wxCommandEvent readout(dxEVT_SHOW_POINTER, GetId());
    readout.SetString(text);
    readout.SetEventObject(this);
    ProcessWindowEvent(readout);
}
