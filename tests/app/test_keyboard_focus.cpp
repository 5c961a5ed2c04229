// The view holds the keyboard focus whenever the user would type at it.
#include "RealEventTest.h"

using namespace app_testing;
using namespace testing_support;

TEST_F(Cuts, TheViewHasTheKeyboardFromTheStartAndAfterOpenAndTheSlider) {
    m_frame->Raise();
    if (!WaitFor([] { return wxWindow::FindFocus() != nullptr; })) {
        GTEST_SKIP() << "the display gave the window no keyboard focus";
    }
    EXPECT_EQ(wxWindow::FindFocus(), Panel()) << "the window opened with the keyboard elsewhere";
    OpenLongShow();
    MoveZoomSlider(m_frame->GetZoomSlider(), 1);  // 1 ms per column: room to scroll
    ASSERT_TRUE(ViewHasFocus());
    // Right scrolls time; it does not move the slider.
    Key(WXK_RIGHT);
    EXPECT_GT(Panel()->GetTimeOffset(), 0u);
    EXPECT_EQ(m_frame->GetZoomSlider()->GetValue(), 1);

    // A click on the slider zooms, and the keyboard comes back to the view.
    wxSlider* slider = m_frame->GetZoomSlider();
    wxUIActionSimulator mouse;
    mouse.MouseMove(slider->ClientToScreen(
        wxPoint(slider->GetClientSize().x * 3 / 4, slider->GetClientSize().y / 2)));
    Settle();
    mouse.MouseClick();
    ASSERT_TRUE(WaitFor([&] { return slider->GetValue() != 1; })) << "the click missed";
    EXPECT_TRUE(ViewHasFocus());
    const uint32_t offset = Panel()->GetTimeOffset();
    Key(WXK_HOME);
    EXPECT_EQ(Panel()->GetTimeOffset(), 0u) << "was " << offset;

    // After another Open and after a menu command the view keeps it.
    Open(Source());
    EXPECT_TRUE(ViewHasFocus());
    slider->SetFocus();
    SendMenu(m_frame, ID_ZOOM_TO_FIT);
    EXPECT_TRUE(ViewHasFocus());
}
