// Moving the markers with real pointer and key events: grabbing and
// dragging their lines, typed times and nudges.
#include "RealEventTest.h"

using namespace app_testing;
using namespace testing_support;

TEST(MarkerTimeRules, TypedTimes) {
    const struct {
        const char* text;
        bool accepted;
        uint32_t ms;
    } cases[] = {
        {"65325", true, 65325},  {"0h01:05.325", true, 65325},
        {"1:05.3", true, 65300}, {" 65.325 ", true, 65325},
        {"90000", true, 90000},  {"0", true, 0},
        {"90001", false, 0},     {"1:5.3", false, 0},
        {"65.3251", false, 0},   {"-1", false, 0},
        {"", false, 0},          {"abc", false, 0},
    };
    for (const auto& c : cases) {
        uint32_t ms = 7;
        wxString error;
        EXPECT_EQ(ParseMarkerTime(c.text, 90000, ms, error), c.accepted) << c.text;
        if (c.accepted) {
            EXPECT_EQ(ms, c.ms) << c.text;
        } else {
            EXPECT_EQ(ms, 7u) << c.text;
            EXPECT_FALSE(error.empty()) << c.text;
        }
    }
    wxString error;
    uint32_t ms = 0;
    ParseMarkerTime("90001", 90000, ms, error);
    EXPECT_EQ(error, "0h01:30.001 is past the show's end at 0h01:30.000");
    EXPECT_EQ(MarkerTimeText(3723456), "1h02:03.456");
}

TEST_F(Cuts, MarkersAreGrabbedWhereverTheirLinesAreDrawnAndKeepTheGrab) {
    OpenLongShow();
    MoveZoomSlider(m_frame->GetZoomSlider(), 3);  // 9 ms per column
    const int columns = dxTraceColumns(Panel()->GetClientSize().x);
    // The vertical bar stands beside the trace area, not laid over its last
    // columns where it would take the presses meant for a marker there.
    EXPECT_LT(Panel()->GetClientSize().x, Panel()->GetSize().x);
    // Start at 0 from the left pixel of its line, x 99, grabbed 1 px left of
    // it: ten columns of motion move it ten columns.
    RealDrag(kTraceLeft - 1, kTraceLeft + 9);
    EXPECT_EQ(Panel()->GetStartMarker(), 90u);

    // The end marker at the show's end after End stands in the last columns;
    // grabbed 2 px right of its line.
    if (Focused()) {
        Key(WXK_END);
    } else {
        SendMenu(m_frame, ID_GO_TO_END_MARKER);
        Panel()->ScrollWindow(0, 0);
    }
    int line = 0;
    ASSERT_TRUE(
        dxMarkerLineColumn(6000, Panel()->GetTimeOffset(), 9, Panel()->GetClientSize().x, &line));
    RealDrag(line + 2, line - 18);
    EXPECT_EQ(Panel()->GetEndMarker(), 6000u - 20 * 9);

    // Held beyond the right edge, the view scrolls and the marker follows,
    // held to the show's end.
    SendMenu(m_frame, ID_ZOOM_TO_FIT);
    MoveZoomSlider(m_frame->GetZoomSlider(), 2);  // 4 ms per column: 6000 ms do not fit
    ASSERT_EQ(Panel()->GetTimeOffset(), 0u);
    wxUIActionSimulator mouse;
    mouse.MouseMove(PanelPoint(kTraceLeft + 9));
    Settle();
    mouse.MouseDown();
    wxYield();
    // Far enough beyond the edge for the fastest scroll, whatever the
    // panel's width, so that the show's end comes within the wait.
    const int fastest = kTraceLeft + columns - 1 + 4 * kMaxEdgeScrollColumns;
    for (int x = kTraceLeft + 9; x < fastest; x += 40) {
        mouse.MouseMove(PanelPoint(x));
        wxYield();
    }
    mouse.MouseMove(PanelPoint(fastest));
    wxYield();
    const bool scrolled = WaitFor([&] {
        return Panel()->GetTimeOffset() == dxNavigationLimit(6000, Panel()->GetVisibleTime());
    });
    mouse.MouseUp();
    WaitFor([&] { return Panel()->GetDragMode() == dxDragMode::None; });
    EXPECT_TRUE(scrolled) << "offset " << Panel()->GetTimeOffset();
    // The start marker went past the end marker at 5820 and was held at the
    // show's end: the two changed places.
    EXPECT_EQ(Markers(), (Times{5820, 6000}));
}

TEST_F(Cuts, TypedTimesShowTheMillisecondAndCutExactly) {
    OpenLongShow();
    std::vector<wxString> refusals;
    wxString shown;
    wxTEST_DIALOG(SendMenu(m_frame, ID_SET_START_MARKER),
                  AnswerMarkerTime({"1:5.3", "7000", "1.325"}, &refusals, &shown));
    EXPECT_EQ(shown, "0h00:00.000");
    ASSERT_EQ(refusals.size(), 2u);
    EXPECT_NE(refusals[0].Find("not a time"), wxNOT_FOUND) << refusals[0];
    EXPECT_NE(refusals[1].Find("past the show's end"), wxNOT_FOUND) << refusals[1];
    EXPECT_EQ(Panel()->GetStartMarker(), 1325u);

    wxTEST_DIALOG(SendMenu(m_frame, ID_SET_END_MARKER),
                  AnswerMarkerTime({"0h00:04.007"}, &refusals, &shown));
    EXPECT_EQ(shown, "0h00:06.000");
    EXPECT_EQ(Panel()->GetEndMarker(), 4007u);
    SendIdle();
    EXPECT_EQ(StatusText(1), "Start: 0h00:01.3 (1 325 ms)");
    EXPECT_EQ(StatusText(2), "End: 0h00:04.0 (4 007 ms)");
    EXPECT_EQ(StatusText(3), "Total: 0h00:02.6 (2 682 ms)");

    // A cancelled dialog changes nothing.
    wxTEST_DIALOG(SendMenu(m_frame, ID_SET_END_MARKER), AnswerMarkerTime({}, &refusals));
    EXPECT_EQ(Panel()->GetEndMarker(), 4007u);

    RunFileCommand(m_frame, ID_SAVE_SELECTION, m_dir.File("typed.show"));
    EXPECT_EQ(ReadBytes(m_dir.File("typed.show")), Reference(1325, 4007));

    // A start typed past the end marker swaps the two, as a drag does, says
    // so and scrolls to the typed time, now the end marker's, as Go to End
    // Marker does; the same for an end typed before the start.
    MoveZoomSlider(m_frame->GetZoomSlider(), 1);  // 1 ms per column: 6000 ms do not fit
    const int columns = dxTraceColumns(Panel()->GetClientSize().x);
    ASSERT_LT(columns, 5000);
    wxTEST_DIALOG(SendMenu(m_frame, ID_SET_START_MARKER), AnswerMarkerTime({"5000"}, &refusals));
    EXPECT_EQ(Markers(), (Times{4007, 5000}));
    EXPECT_EQ(StatusText(kStatusMessage),
              "Start 0h00:05.0 lies past the end marker at 0h00:04.0 (4 007 ms): the markers were "
              "swapped, the end marker is now at 0h00:05.0");
    EXPECT_EQ(Panel()->GetTimeOffset(), 5000u - uint32_t(columns / 4));

    SendMenu(m_frame, ID_ZOOM_TO_FIT);
    MoveZoomSlider(m_frame->GetZoomSlider(), 1);
    ASSERT_EQ(Panel()->GetTimeOffset(), 0u);
    wxTEST_DIALOG(SendMenu(m_frame, ID_SET_END_MARKER), AnswerMarkerTime({"4.5"}, &refusals));
    EXPECT_EQ(Markers(), (Times{4007, 4500}));
    SendMenu(m_frame, ID_ZOOM_TO_FIT);
    MoveZoomSlider(m_frame->GetZoomSlider(), 1);
    wxTEST_DIALOG(SendMenu(m_frame, ID_SET_END_MARKER), AnswerMarkerTime({"3000"}, &refusals));
    EXPECT_EQ(Markers(), (Times{3000, 4007}));
    EXPECT_EQ(StatusText(kStatusMessage),
              "End 0h00:03.0 lies before the start marker at 0h00:04.0 (4 007 ms): the markers "
              "were swapped, the start marker is now at 0h00:03.0");
    EXPECT_EQ(Panel()->GetTimeOffset(), 3000u - uint32_t(columns / 4));
}

TEST_F(Cuts, NudgeKeysMoveByAColumnOrOntoRecordTimes) {
    OpenLongShow();
    if (!Focused()) {
        GTEST_SKIP() << "the display gave the window no keyboard focus";
    }
    // Start marker: ] and [ by a column of 25 ms; } to the next record time.
    Key(']');
    Key(']');
    EXPECT_EQ(Panel()->GetStartMarker(), 50u);
    Key('[');
    EXPECT_EQ(Panel()->GetStartMarker(), 25u);
    Key(']', wxMOD_SHIFT);  // }
    EXPECT_EQ(Panel()->GetStartMarker(), 1000u);
    Key(']', wxMOD_SHIFT);
    EXPECT_EQ(Panel()->GetStartMarker(), 2500u);
    // End marker: < to the record before it, , and . by a column.
    Key(',', wxMOD_SHIFT);  // <
    EXPECT_EQ(Panel()->GetEndMarker(), 4000u);
    Key('.');
    EXPECT_EQ(Panel()->GetEndMarker(), 4025u);
    Key(',');
    Key(',');
    EXPECT_EQ(Panel()->GetEndMarker(), 3975u);
    Key('.', wxMOD_SHIFT);  // > : to 4000
    EXPECT_EQ(Panel()->GetEndMarker(), 4000u);
    Key('.', wxMOD_SHIFT);  // no record after 4000: stays
    EXPECT_EQ(Panel()->GetEndMarker(), 4000u);

    // The cut between the two record times is SaveShow's at those times.
    RunFileCommand(m_frame, ID_SAVE_SELECTION, m_dir.File("frames.show"));
    EXPECT_EQ(ReadBytes(m_dir.File("frames.show")), Reference(2500, 4000));

    // With snapping on, a drag lands on the nearest record time.
    wxMenuItem* snap = m_frame->GetMenuBar()->FindItem(ID_SNAP_TO_FRAMES);
    ASSERT_NE(snap, nullptr);
    snap->Check(true);
    wxCommandEvent toggled(wxEVT_MENU, ID_SNAP_TO_FRAMES);
    toggled.SetInt(1);
    m_frame->ProcessWindowEvent(toggled);
    ASSERT_TRUE(Panel()->GetSnapToRecords());
    SendMenu(m_frame, ID_ZOOM_TO_FIT);
    RealDrag(ColumnOf(Panel(), 2500), ColumnOf(Panel(), 1100));
    EXPECT_EQ(Panel()->GetStartMarker(), 1000u);
}
