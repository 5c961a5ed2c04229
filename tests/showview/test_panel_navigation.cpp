// The panel's answers to the wheel, the keyboard and the pointer, driven with
// the events the toolkit sends.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/scrolbar.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include "TestSupport.h"
#include "dxShowPanel.h"

using namespace testing_support;

namespace {

class PanelNavigation : public ::testing::Test {
protected:
    void SetUp() override {
        m_frame = new wxFrame(nullptr, wxID_ANY, "panel", wxDefaultPosition, wxSize(900, 700));
        m_panel = new dxShowPanel(m_frame, wxID_ANY, wxDefaultPosition, wxDefaultSize);
        // What the panel tells its parent.
        m_frame->Bind(dxEVT_SHOW_ZOOM,
                      [this](wxCommandEvent& e) { m_zoomEvents.push_back(e.GetInt()); });
        m_frame->Bind(dxEVT_SHOW_POINTER,
                      [this](wxCommandEvent& e) { m_readouts.push_back(e.GetString()); });
        m_frame->Show();
        for (int i = 0; i < 10; ++i) {
            wxYield();
        }
        // A one-frame show of 600 s, channel 1.1 at 100 from the start and
        // at 200 from 300 s on.
        dxShowBuilder builder;
        builder.Compressed(0, 0, {{0, 100}})
            .Compressed(300000, 0, {{0, 200}})
            .End(300000)
            .ShowLength(600000);
        EXPECT_TRUE(builder.WriteTo(m_dir.File("show.show")));
        EXPECT_EQ(m_show.LoadShow(m_dir.File("show.show")), 0);
        m_panel->SetShowFile(&m_show);
        // Only what the tests send from here on.
        m_zoomEvents.clear();
        m_readouts.clear();
    }
    void TearDown() override {
        m_frame->Destroy();
        for (int i = 0; i < 10; ++i) {
            wxYield();
        }
    }

    // A wheel event at panel column x; returns whether a handler took it.
    bool Wheel(int rotation, int modifiers = wxMOD_NONE, bool horizontal = false, int x = 300,
               int y = 60) {
        wxMouseEvent event(wxEVT_MOUSEWHEEL);
        event.SetPosition(wxPoint(x, y));
        event.m_wheelRotation = rotation;
        event.m_wheelDelta = 120;
        event.m_linesPerAction = 3;
        event.m_columnsPerAction = 3;
        event.m_wheelAxis = horizontal ? wxMOUSE_WHEEL_HORIZONTAL : wxMOUSE_WHEEL_VERTICAL;
        event.SetControlDown(modifiers & wxMOD_CONTROL);
        event.SetShiftDown(modifiers & wxMOD_SHIFT);
        event.SetEventObject(m_panel);
        return m_panel->ProcessWindowEvent(event);
    }
    void Key(wxEventType type, int keyCode, wxChar character = 0, int modifiers = wxMOD_NONE) {
        wxKeyEvent event(type);
        event.m_keyCode = keyCode;
        event.m_uniChar = character;
        event.SetControlDown(modifiers & wxMOD_CONTROL);
        event.SetShiftDown(modifiers & wxMOD_SHIFT);
        event.SetEventObject(m_panel);
        m_panel->ProcessWindowEvent(event);
    }
    void Mouse(wxEventType type, int x, int y, bool leftHeld = false) {
        wxMouseEvent event(type);
        event.SetPosition(wxPoint(x, y));
        event.SetLeftDown(leftHeld);
        event.SetEventObject(m_panel);
        m_panel->ProcessWindowEvent(event);
    }

    void DragMarker(uint32_t from, uint32_t to) {
        const int fromX = kTraceLeft + int(from / m_panel->GetTimePerPixel());
        const int toX = kTraceLeft + int(to / m_panel->GetTimePerPixel());
        Mouse(wxEVT_LEFT_DOWN, fromX, 60, true);
        Mouse(wxEVT_MOTION, toX, 60, true);
        Mouse(wxEVT_LEFT_UP, toX, 60);
    }

    uint32_t TimeLimit() const { return 600000 - m_panel->GetVisibleTime(); }
    uint32_t ChannelLimit() const { return kChannelTotal - m_panel->GetVisibleChannels(); }
    uint32_t TimeStep() const { return m_panel->GetVisibleTime() / 10; }
    int TraceColumns() const { return dxTraceColumns(m_panel->GetClientSize().GetWidth()); }

    wxFrame* m_frame = nullptr;
    dxShowPanel* m_panel = nullptr;
    TempDir m_dir;
    dxShowFile m_show;
    std::vector<int> m_zoomEvents;
    std::vector<wxString> m_readouts;
};

}  // namespace

TEST_F(PanelNavigation, WheelScrollsRowsThreeANotchWithinTheBarLimits) {
    ASSERT_GT(m_panel->GetVisibleChannels(), 0u);
    // Taken by the panel, so that GTK's scroll bars do not also move.
    EXPECT_TRUE(Wheel(-120));
    EXPECT_EQ(m_panel->GetChannelOffset(), 3u);
    EXPECT_EQ(m_panel->GetScrollPos(wxVERTICAL), 3);
    Wheel(-240);
    EXPECT_EQ(m_panel->GetChannelOffset(), 9u);
    Wheel(120);
    EXPECT_EQ(m_panel->GetChannelOffset(), 6u);
    // A touchpad's fractions of a notch: a third of a notch is one row.
    Wheel(-40);
    EXPECT_EQ(m_panel->GetChannelOffset(), 7u);
    Wheel(1200);
    EXPECT_EQ(m_panel->GetChannelOffset(), 0u);
    Wheel(-120 * 1000);
    EXPECT_EQ(m_panel->GetChannelOffset(), ChannelLimit());
    EXPECT_EQ(m_panel->GetTimeOffset(), 0u) << "rows only";
    EXPECT_EQ(m_panel->GetTimePerPixel(), 25u);
    EXPECT_TRUE(m_zoomEvents.empty());
}

TEST_F(PanelNavigation, ShiftWheelAndHorizontalWheelScrollTime) {
    Wheel(-120, wxMOD_SHIFT);
    EXPECT_EQ(m_panel->GetTimeOffset(), TimeStep());
    EXPECT_EQ(m_panel->GetScrollPos(wxHORIZONTAL), int(TimeStep()));
    EXPECT_EQ(m_panel->GetChannelOffset(), 0u);
    // A horizontal wheel turned right shows later times.
    EXPECT_TRUE(Wheel(120, wxMOD_NONE, true));
    EXPECT_EQ(m_panel->GetTimeOffset(), 2 * TimeStep());
    Wheel(-360, wxMOD_NONE, true);
    EXPECT_EQ(m_panel->GetTimeOffset(), 0u);
    Wheel(-120 * 1000, wxMOD_SHIFT);
    EXPECT_EQ(m_panel->GetTimeOffset(), TimeLimit());
    EXPECT_EQ(m_panel->GetChannelOffset(), 0u);
}

TEST_F(PanelNavigation, CtrlWheelZoomsAroundThePointerAndReportsThePosition) {
    m_panel->SetTimePerPixel(100);  // position 10
    Wheel(-120, wxMOD_SHIFT);
    Wheel(-120, wxMOD_SHIFT);
    const uint32_t offset = m_panel->GetTimeOffset();
    const int x = 400;
    const uint32_t pointerTime = dxTimeOfColumn(x, offset, 100);

    EXPECT_TRUE(Wheel(120, wxMOD_CONTROL, false, x));  // away from the user: in
    EXPECT_EQ(m_panel->GetTimePerPixel(), 81u);
    EXPECT_EQ(dxTimeOfColumn(x, m_panel->GetTimeOffset(), 81), pointerTime);
    EXPECT_EQ(m_panel->GetScrollPos(wxHORIZONTAL), int(m_panel->GetTimeOffset()));
    EXPECT_EQ(m_panel->GetVisibleTime(), uint32_t(TraceColumns()) * 81);

    Wheel(-240, wxMOD_CONTROL, false, x);
    EXPECT_EQ(m_panel->GetTimePerPixel(), 121u);
    EXPECT_EQ(dxTimeOfColumn(x, m_panel->GetTimeOffset(), 121), pointerTime);
    EXPECT_EQ(m_zoomEvents, (std::vector<int>{9, 11}));
    EXPECT_EQ(m_panel->GetChannelOffset(), 0u);

    // Far out the whole show fits: the offset goes back to 0.
    Wheel(-120 * 200, wxMOD_CONTROL, false, x);
    EXPECT_EQ(m_panel->GetTimePerPixel(), 10000u);
    EXPECT_EQ(m_panel->GetTimeOffset(), 0u);
    EXPECT_EQ(m_zoomEvents.back(), 100);
    // At the end of the range nothing changes and nothing is reported.
    Wheel(-120, wxMOD_CONTROL, false, x);
    EXPECT_EQ(m_zoomEvents.size(), 3u);
}

TEST_F(PanelNavigation, KeysScrollAndZoomWithinTheLimits) {
    // Expected offsets after each key: time in steps of a tenth of the
    // visible span (-1: the limit), channels as rows plus pages.
    const struct {
        const char* name;
        int keyCode;
        int timeSteps;
        int rows, pages;
    } keys[] = {
        {"right", WXK_RIGHT, 1, 0, 0},
        {"right again", WXK_RIGHT, 2, 0, 0},
        {"left", WXK_LEFT, 1, 0, 0},
        {"down", WXK_DOWN, 1, 1, 0},
        {"page down", WXK_PAGEDOWN, 1, 1, 1},
        {"up", WXK_UP, 1, 0, 1},
        {"page up past the top", WXK_PAGEUP, 1, 0, 0},
        {"up at the top", WXK_UP, 1, 0, 0},
        {"end", WXK_END, -1, 0, 0},
        {"right at the end", WXK_RIGHT, -1, 0, 0},
        {"home", WXK_HOME, 0, 0, 0},
        {"left at the start", WXK_LEFT, 0, 0, 0},
    };
    ASSERT_GT(m_panel->GetVisibleChannels(), 1u);
    for (const auto& key : keys) {
        SCOPED_TRACE(key.name);
        Key(wxEVT_KEY_DOWN, key.keyCode);
        EXPECT_EQ(m_panel->GetTimeOffset(),
                  key.timeSteps < 0 ? TimeLimit() : key.timeSteps * TimeStep());
        EXPECT_EQ(m_panel->GetChannelOffset(),
                  key.rows + key.pages * m_panel->GetVisibleChannels());
        EXPECT_EQ(m_panel->GetScrollPos(wxHORIZONTAL), int(m_panel->GetTimeOffset()));
        EXPECT_EQ(m_panel->GetScrollPos(wxVERTICAL), int(m_panel->GetChannelOffset()));
    }
    EXPECT_TRUE(m_zoomEvents.empty());

    // + and - zoom by one position around the middle of the trace area.
    Key(wxEVT_KEY_DOWN, WXK_RIGHT);
    const int middleX = kTraceLeft + TraceColumns() / 2;
    const uint32_t middle = dxTimeOfColumn(middleX, m_panel->GetTimeOffset(), 25);
    Key(wxEVT_CHAR, '+', '+', wxMOD_SHIFT);  // typed with Shift on most layouts
    EXPECT_EQ(m_panel->GetTimePerPixel(), 16u);
    EXPECT_EQ(dxTimeOfColumn(middleX, m_panel->GetTimeOffset(), 16), middle);
    Key(wxEVT_CHAR, '=', '=');
    EXPECT_EQ(m_panel->GetTimePerPixel(), 9u);
    Key(wxEVT_CHAR, '-', '-');
    Key(wxEVT_CHAR, WXK_NUMPAD_SUBTRACT, '-');
    EXPECT_EQ(m_panel->GetTimePerPixel(), 25u);
    EXPECT_EQ(m_zoomEvents, (std::vector<int>{4, 3, 4, 5}));

    // Keys with Ctrl belong to the menus.
    const uint32_t before = m_panel->GetTimeOffset();
    Key(wxEVT_KEY_DOWN, WXK_RIGHT, 0, wxMOD_CONTROL);
    Key(wxEVT_CHAR, '+', '+', wxMOD_CONTROL);
    EXPECT_EQ(m_panel->GetTimeOffset(), before);
    EXPECT_EQ(m_panel->GetTimePerPixel(), 25u);
}

TEST_F(PanelNavigation, ViewCommandsChooseASquareZoomAndHonourTheLimits) {
    m_panel->ZoomToFit();
    int columns = TraceColumns();
    const int fit = m_zoomEvents.back();
    EXPECT_EQ(m_panel->GetTimePerPixel(), uint32_t(fit * fit));
    EXPECT_EQ(m_panel->GetTimeOffset(), 0u);
    EXPECT_GE(uint64_t(columns) * m_panel->GetTimePerPixel(), 600000u) << "the whole show fits";
    EXPECT_LT(uint64_t(columns) * (fit - 1) * (fit - 1), 600000u) << "and no smaller zoom holds it";

    // Markers dragged to 100 s and 160 s at 1000 ms per column from time 0.
    m_panel->SetTimePerPixel(1000);
    DragMarker(0, 100000);
    DragMarker(600000, 160000);
    ASSERT_EQ(m_panel->GetStartMarker(), 100000u);
    ASSERT_EQ(m_panel->GetEndMarker(), 160000u);

    columns = TraceColumns();
    m_panel->ZoomToSelection();
    const dxZoomView expected = dxZoomToSelection(100000, 160000, 600000, columns);
    EXPECT_EQ(m_zoomEvents.back(), expected.position);
    EXPECT_EQ(m_panel->GetTimePerPixel(), expected.timePerPixel);
    EXPECT_EQ(m_panel->GetTimeOffset(), expected.timeOffset);
    EXPECT_LT(m_panel->GetTimeOffset(), 100000u);
    EXPECT_GT(m_panel->GetTimeOffset() + m_panel->GetVisibleTime(), 160000u);

    m_panel->SetTimePerPixel(25);
    columns = TraceColumns();
    m_panel->GoToEndMarker();
    EXPECT_EQ(m_panel->GetTimeOffset(), 160000u - uint32_t(columns / 4) * 25);
    EXPECT_EQ(dxColumnOfTime(160000, m_panel->GetTimeOffset(), 25), kTraceLeft + columns / 4);
    m_panel->GoToStartMarker();
    EXPECT_EQ(m_panel->GetTimeOffset(), 100000u - uint32_t(columns / 4) * 25);
    EXPECT_EQ(m_panel->GetScrollPos(wxHORIZONTAL), int(m_panel->GetTimeOffset()));
}

TEST_F(PanelNavigation, GoingToAMarkerNearTheEndStopsAtTheLimit) {
    for (int i = 0; i < 3; ++i) {
        Key(wxEVT_KEY_DOWN, WXK_END);
    }
    // The end marker stands at the show's end (600 s).
    m_panel->GoToEndMarker();
    EXPECT_EQ(m_panel->GetTimeOffset(), TimeLimit());
    m_panel->GoToStartMarker();
    EXPECT_EQ(m_panel->GetTimeOffset(), 0u);
}

TEST_F(PanelNavigation, ReadoutFollowsThePointerAndClearsOnLeaving) {
    // Start with the pointer outside the panel.
    Mouse(wxEVT_LEAVE_WINDOW, 2000, 30);
    m_readouts.clear();
    // Column of 310 s in row 0 (channel 1.1, 200 from 300 s on).
    m_panel->SetTimePerPixel(1000);
    Mouse(wxEVT_MOTION, kTraceLeft + 310, 30);
    EXPECT_EQ(m_panel->GetPointerReadout(), "0h05:10.0  1.1 = 200");
    Mouse(wxEVT_MOTION, kTraceLeft + 10, 30);
    EXPECT_EQ(m_panel->GetPointerReadout(), "0h00:10.0  1.1 = 100");
    Mouse(wxEVT_MOTION, kTraceLeft + 10, 55);
    EXPECT_EQ(m_panel->GetPointerReadout(), "0h00:10.0  1.2 = -");
    // Past the show's end (600 s) no level stands there.
    Mouse(wxEVT_MOTION, kTraceLeft + 650, 30);
    EXPECT_EQ(m_panel->GetPointerReadout(), "0h10:50.0  past the end");
    // Scrolling under a still pointer updates it.
    Mouse(wxEVT_MOTION, kTraceLeft + 550, 30);
    EXPECT_EQ(m_panel->GetPointerReadout(), "0h09:10.0  1.1 = 200");
    Wheel(-120, wxMOD_NONE, false, kTraceLeft + 550, 30);
    EXPECT_EQ(m_panel->GetPointerReadout(), "0h09:10.0  1.4 = -");
    // So does a zoom from the slider, here to past the end.
    m_panel->SetTimePerPixel(2000);
    EXPECT_EQ(m_panel->GetPointerReadout(), "0h18:20.0  past the end");
    Mouse(wxEVT_MOTION, 50, 30);
    EXPECT_EQ(m_panel->GetPointerReadout(), "");
    Mouse(wxEVT_MOTION, kTraceLeft + 10, 10);
    EXPECT_EQ(m_panel->GetPointerReadout(), "0h00:20.0");
    Mouse(wxEVT_LEAVE_WINDOW, 2000, 30);
    EXPECT_EQ(m_panel->GetPointerReadout(), "");
    // The parent heard every change once, the last one the clearing.
    EXPECT_EQ(m_readouts, (std::vector<wxString>{"0h05:10.0  1.1 = 200", "0h00:10.0  1.1 = 100",
                                                 "0h00:10.0  1.2 = -", "0h10:50.0  past the end",
                                                 "0h09:10.0  1.1 = 200", "0h09:10.0  1.4 = -",
                                                 "0h18:20.0  past the end", "", "0h00:20.0", ""}));
}

TEST_F(PanelNavigation, ReadoutWalksFromACheckpointNotFromTheStart) {
    // A long show whose channel 1.1 counts the frames: the readout must agree
    // with a plain replay wherever the pointer is.
    dxShowBuilder builder;
    for (int i = 0; i < 20000; ++i) {
        builder.Compressed(i == 0 ? 0 : 25, 0, {{0, uint8_t(i % 256)}, {1, uint8_t(i / 256)}});
    }
    builder.End().ShowLength(500000);
    ASSERT_TRUE(builder.WriteTo(m_dir.File("long.show")));
    ASSERT_EQ(m_show.LoadShow(m_dir.File("long.show")), 0);
    m_panel->SetShowFile(&m_show);
    m_panel->SetTimePerPixel(625);
    for (int x : {kTraceLeft + 700, kTraceLeft + 3, kTraceLeft + 350}) {
        Mouse(wxEVT_MOTION, x, 30);
        const uint32_t time = dxTimeOfColumn(x, 0, 625);
        const std::vector<int> levels = LevelsAt(m_show, time);
        EXPECT_EQ(m_panel->GetPointerReadout(),
                  dxFormatShowTime(time) + "  1.1 = " + wxString::Format("%d", levels[0]));
    }
    EXPECT_GT(m_show.Checkpoints().Count(), 0u) << "the readout walkers keep checkpoints";
}

TEST_F(PanelNavigation, AClickTakesTheFocusAndThePointerAloneDoesNot) {
    wxWindow* other = new wxButton(m_frame, wxID_ANY, "other", wxPoint(0, 0));
    m_frame->Raise();
    other->SetFocus();
    for (int i = 0; i < 50 && wxWindow::FindFocus() != other; ++i) {
        wxYield();
        wxMilliSleep(10);
    }
    if (wxWindow::FindFocus() != other) {
        GTEST_SKIP() << "the display gave the window no keyboard focus";
    }
    Mouse(wxEVT_ENTER_WINDOW, 300, 60);
    Mouse(wxEVT_MOTION, 310, 60);
    Wheel(-120);
    EXPECT_EQ(wxWindow::FindFocus(), other);

    Mouse(wxEVT_LEFT_DOWN, 300, 60);
    Mouse(wxEVT_LEFT_UP, 300, 60);
    for (int i = 0; i < 50 && wxWindow::FindFocus() != m_panel; ++i) {
        wxYield();
        wxMilliSleep(10);
    }
    EXPECT_EQ(wxWindow::FindFocus(), m_panel);

    // A real key press now reaches the panel.
    wxUIActionSimulator keyboard;
    keyboard.Char(WXK_DOWN);
    for (int i = 0; i < 50 && m_panel->GetChannelOffset() == 3; ++i) {
        wxYield();
        wxMilliSleep(10);
    }
    EXPECT_EQ(m_panel->GetChannelOffset(), 4u);
}

// The bars at the panel's edges are its own controls: each event of theirs
// scrolls the view as the window-scroll event of the same kind does.
TEST_F(PanelNavigation, TheBarsScrollAsWindowScrollEventsDo) {
    const auto barOf = [this](int orientation) -> wxScrollBar* {
        for (wxWindow* child : m_panel->GetChildren()) {
            auto* bar = dynamic_cast<wxScrollBar*>(child);
            if (bar != nullptr && bar->IsVertical() == (orientation == wxVERTICAL)) {
                return bar;
            }
        }
        return nullptr;
    };
    const auto offsets = [this] {
        return std::make_pair(m_panel->GetTimeOffset(), m_panel->GetChannelOffset());
    };
    const auto windowScroll = [this](wxEventType type, int orientation, int position) {
        wxScrollWinEvent event(type, position, orientation);
        event.SetEventObject(m_panel);
        m_panel->ProcessWindowEvent(event);
    };
    struct Pair {
        wxEventType bar, window;
        int position;
    };
    const Pair pairs[] = {
        {wxEVT_SCROLL_LINEDOWN, wxEVT_SCROLLWIN_LINEDOWN, 0},
        {wxEVT_SCROLL_PAGEDOWN, wxEVT_SCROLLWIN_PAGEDOWN, 0},
        {wxEVT_SCROLL_THUMBTRACK, wxEVT_SCROLLWIN_THUMBTRACK, 5000},
        {wxEVT_SCROLL_THUMBRELEASE, wxEVT_SCROLLWIN_THUMBRELEASE, 7000},
        {wxEVT_SCROLL_BOTTOM, wxEVT_SCROLLWIN_BOTTOM, 0},
        {wxEVT_SCROLL_PAGEUP, wxEVT_SCROLLWIN_PAGEUP, 0},
        {wxEVT_SCROLL_LINEUP, wxEVT_SCROLLWIN_LINEUP, 0},
        {wxEVT_SCROLL_TOP, wxEVT_SCROLLWIN_TOP, 0},
    };
    for (const int orientation : {wxHORIZONTAL, wxVERTICAL}) {
        wxScrollBar* bar = barOf(orientation);
        ASSERT_NE(bar, nullptr);
        for (const Pair& pair : pairs) {
            const auto before = offsets();
            windowScroll(pair.window, orientation, pair.position);
            const auto byWindowEvent = offsets();
            windowScroll(wxEVT_SCROLLWIN_THUMBTRACK, orientation,
                         orientation == wxHORIZONTAL ? int(before.first) : int(before.second));
            ASSERT_EQ(offsets(), before);
            wxScrollEvent event(pair.bar, bar->GetId(), pair.position, orientation);
            event.SetEventObject(bar);
            bar->ProcessWindowEvent(event);
            EXPECT_EQ(offsets(), byWindowEvent) << "event " << pair.bar;
            EXPECT_EQ(bar->GetThumbPosition(), m_panel->GetScrollPos(orientation));
        }
    }
}

// A step paints the view once, with its bars: bars of the panel's own
// change nothing around it, so the toolkit does not lay the window out
// again and paint the panel a second time.
TEST_F(PanelNavigation, EachScrollStepPaintsTheViewOnce) {
    const auto paints = [this] {
        return m_panel->Renderer().FullPaints() + m_panel->Renderer().ReusedPaints();
    };
    // Waits until no paint has come for a while: a loaded virtual display
    // may deliver the expose of an earlier step late.
    const auto settle = [&] {
        int quietRounds = 0;
        for (int round = 0; round < 600 && quietRounds < 20; ++round) {
            const uint64_t seen = paints();
            wxYield();
            wxMilliSleep(5);
            quietRounds = paints() == seen ? quietRounds + 1 : 0;
        }
    };
    settle();
    for (int step = 1; step <= 3; ++step) {
        const uint64_t before = paints();
        Key(wxEVT_KEY_DOWN, WXK_RIGHT);
        Key(wxEVT_KEY_DOWN, WXK_DOWN);
        settle();
        EXPECT_EQ(paints() - before, 1u) << "step " << step;
        EXPECT_EQ(m_panel->GetScrollPos(wxHORIZONTAL), int(m_panel->GetTimeOffset()));
        EXPECT_EQ(m_panel->GetScrollPos(wxVERTICAL), int(m_panel->GetChannelOffset()));
    }
    EXPECT_EQ(m_panel->GetChannelOffset(), 3u);
}
