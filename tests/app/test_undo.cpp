// Undo of marker changes.
#include "RealEventTest.h"

using namespace app_testing;
using namespace testing_support;

// Makes three marker changes by different routes, a drag, a typed time and Select All, then walks
// back through them and checks both markers after each step. Where the keyboard can be used it
// also walks forward again, and finally reopens the show.
TEST_F(Cuts, EveryMarkerChangeIsOneUndoStep) {
    OpenLongShow();
    wxCommandProcessor& history = m_frame->GetCommandProcessor();
    EXPECT_FALSE(history.CanUndo());

    MoveZoomSlider(m_frame->GetZoomSlider(), 10);  // 100 ms per column
    RealDrag(kTraceLeft, kTraceLeft + 20);         // one step, however many motions
    ASSERT_EQ(Panel()->GetStartMarker(), 2000u);
    std::vector<wxString> refusals;
    wxTEST_DIALOG(SendMenu(m_frame, ID_SET_END_MARKER), AnswerMarkerTime({"5000"}, &refusals));
    SendMenu(m_frame, wxID_SELECTALL);
    EXPECT_EQ(Markers(), (Times{0, 6000}));

    // Key presses need the focus; without it Undo goes through the menu and the redo checks are
    // skipped.
    const bool keys = Focused();
    auto undo = [&] { keys ? Key('Z', wxMOD_CONTROL) : SendMenu(m_frame, wxID_UNDO); };
    undo();
    EXPECT_EQ(Markers(), (Times{2000, 5000}));
    undo();
    EXPECT_EQ(Markers(), (Times{2000, 6000}));
    undo();
    EXPECT_EQ(Markers(), (Times{0, 6000}));
    // Three undos empty the history, so the zoom change made no step.
    EXPECT_FALSE(history.CanUndo());
    if (keys) {
        Key('Z', wxMOD_CONTROL | wxMOD_SHIFT);
        EXPECT_EQ(Markers(), (Times{2000, 6000}));
        Key('Y', wxMOD_CONTROL);
        EXPECT_EQ(Markers(), (Times{2000, 5000}));
        Key(']');  // a nudge is a step too
        // One nudge moves by one column, here 100 ms.
        EXPECT_EQ(Markers(), (Times{2100, 5000}));
        Key('Z', wxMOD_CONTROL);
        EXPECT_EQ(Markers(), (Times{2000, 5000}));
    }
    // Open clears the history.
    Open(Source());
    EXPECT_FALSE(history.CanUndo());
    EXPECT_FALSE(history.CanRedo());
}
