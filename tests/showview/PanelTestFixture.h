// A show panel in a real frame, for tests that drive it with the events the
// toolkit sends. Run under xvfb-run.
#pragma once

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/utils.h>

#include "TestSupport.h"
#include "dxShowPanel.h"

class PanelInFrame : public ::testing::Test {
protected:
    void SetUp() override {
        m_frame = new wxFrame(nullptr, wxID_ANY, "panel", wxDefaultPosition, wxSize(900, 700));
        m_panel = new dxShowPanel(m_frame, wxID_ANY, wxDefaultPosition, wxDefaultSize);
        m_frame->Show();
        // The virtual display's pointer starts over the frame: crossing
        // events from it would end the drags these tests make by hand.
        const wxSize display = wxGetDisplaySize();
        const wxPoint corner = m_frame->ScreenToClient(wxPoint(display.x - 1, display.y - 1));
        m_frame->WarpPointer(corner.x, corner.y);
        Settle();
    }
    void TearDown() override {
        m_frame->Destroy();
        m_panel = nullptr;
        Settle();
    }

    // Lets the window system deliver what showing, sizing or closing caused.
    static void Settle() {
        for (int i = 0; i < 10; ++i) {
            wxYield();
        }
    }

    void Scroll(wxEventType type, int orientation, int position = 0) {
        wxScrollWinEvent event(type, position, orientation);
        event.SetEventObject(m_panel);
        m_panel->ProcessWindowEvent(event);
    }

    void Mouse(wxEventType type, int x, bool leftHeld = false) {
        wxMouseEvent event(type);
        event.SetPosition(wxPoint(x, 200));
        event.SetLeftDown(leftHeld);
        event.SetEventObject(m_panel);
        m_panel->ProcessWindowEvent(event);
    }

    wxFrame* m_frame = nullptr;
    dxShowPanel* m_panel = nullptr;
    testing_support::TempDir m_dir;
};
