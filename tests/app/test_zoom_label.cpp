// The zoom label beside the slider.
#include "RealEventTest.h"

using namespace app_testing;
using namespace testing_support;

// Checks that the label's text and the slider's position both agree with the panel's time per
// pixel after a zoom by slider, by menu command and, where the window has focus, by key.
TEST_F(Cuts, TheZoomLabelFollowsEveryZoom) {
    OpenLongShow();
    wxStaticText* label = m_frame->GetZoomLabel();
    EXPECT_EQ(label->GetLabel(), "25 ms/px");
    // Measures against the panel's own value, so no exact zoom has to be known.
    auto agrees = [&] {
        const uint32_t msPerPixel = Panel()->GetTimePerPixel();
        return dxZoomTimePerPixel(m_frame->GetZoomSlider()->GetValue()) == msPerPixel &&
               label->GetLabel() == dxZoomLabel(msPerPixel);
    };
    MoveZoomSlider(m_frame->GetZoomSlider(), 35);
    EXPECT_EQ(label->GetLabel(), "1.2 s/px");
    Panel()->SetMarkers(1000, 1200);
    SendMenu(m_frame, ID_ZOOM_TO_SELECTION);
    EXPECT_TRUE(agrees()) << label->GetLabel();
    SendMenu(m_frame, ID_ZOOM_TO_FIT);
    EXPECT_TRUE(agrees()) << label->GetLabel();
    if (Focused()) {
        Key('-');
        EXPECT_TRUE(agrees()) << label->GetLabel();
    }
}
