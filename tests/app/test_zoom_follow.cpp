// Zoom inputs on a shown main window: a burst of them is handled without a
// paint each and ends in a paint of the newest zoom; the slider's knob on
// screen and the zoom label follow every kind of zoom; the label holds its
// widest text. Inputs are sent to the windows as the toolkit delivers them.
#include <functional>
#include <vector>

#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include "AppTestSupport.h"
#include "dxMarkerEditing.h"
#include "dxViewNavigationMath.h"

// Last: Xlib's macros would clash with the names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

using namespace app_testing;

namespace {

// Lets the toolkit lay out and paint what is pending.
void Settle() {
    for (int i = 0; i < 20; ++i) {
        wxYield();
        wxMilliSleep(10);
    }
}

// The pixels of `window` as the X server shows them, read from the screen.
std::vector<unsigned long> OnScreen(wxWindow* window) {
    Display* display = static_cast<Display*>(wxGetX11Display());
    const double scale = window->GetContentScaleFactor();
    const wxRect rect = window->GetScreenRect();
    XSync(display, False);
    XImage* image =
        XGetImage(display, DefaultRootWindow(display), int(rect.x * scale), int(rect.y * scale),
                  unsigned(rect.width * scale), unsigned(rect.height * scale), AllPlanes, ZPixmap);
    std::vector<unsigned long> pixels;
    if (image == nullptr) {
        ADD_FAILURE() << "the screen could not be read";
        return pixels;
    }
    for (int y = 0; y < image->height; ++y) {
        for (int x = 0; x < image->width; ++x) {
            pixels.push_back(XGetPixel(image, x, y));
        }
    }
    XDestroyImage(image);
    return pixels;
}

class ZoomFollow : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        LongShow().WriteTo(m_dir.File("source.show"));
        Open(m_dir.File("source.show"));
        // A pointer over the traces: every zoom changes its readout too.
        SendMouse(Panel(), wxEVT_MOTION, 300, false);
        Settle();
    }

    uint64_t Paints() {
        return Panel()->Renderer().FullPaints() + Panel()->Renderer().ReusedPaints();
    }

    void Key(wxChar character) { SendChar(Panel(), character); }

    void CtrlWheel(int rotation) {
        wxMouseEvent event(wxEVT_MOUSEWHEEL);
        event.SetPosition(wxPoint(300, 100));
        event.m_wheelRotation = rotation;
        event.m_wheelDelta = 120;
        event.m_linesPerAction = 3;
        event.SetControlDown(true);
        event.SetEventObject(Panel());
        Panel()->ProcessWindowEvent(event);
    }

    // Whether the slider and the label show the panel's zoom.
    void ExpectZoomShown() {
        const uint32_t msPerPixel = Panel()->GetTimePerPixel();
        EXPECT_EQ(dxZoomTimePerPixel(m_frame->GetZoomSlider()->GetValue()), msPerPixel);
        EXPECT_EQ(m_frame->GetZoomLabel()->GetLabel(), dxZoomLabel(msPerPixel));
    }

    struct Input {
        const char* name;
        std::function<void(int i)> send;
    };
    // Every kind of zoom, each able to change the zoom again and again
    // (`i` counts the inputs of a burst).
    std::vector<Input> Inputs() {
        return {
            {"key -", [this](int) { Key('-'); }},
            {"key +", [this](int) { Key('+'); }},
            {"Ctrl+wheel out", [this](int) { CtrlWheel(-120); }},
            {"Ctrl+wheel in", [this](int) { CtrlWheel(120); }},
            {"slider", [this](int i) { MoveZoomSlider(m_frame->GetZoomSlider(), 10 + 7 * i); }},
            {"View menu",
             [this](int i) {
                 Panel()->SetMarkers(1000, 1000 + 200 * uint32_t(i + 1));
                 SendMenu(m_frame, i % 2 ? ID_ZOOM_TO_FIT : ID_ZOOM_TO_SELECTION);
             }},
        };
    }
};

TEST_F(ZoomFollow, ABurstOfZoomInputsEndsInOnePaintOfTheNewestZoom) {
    for (const Input& input : Inputs()) {
        SCOPED_TRACE(input.name);
        // From the middle of the range, so that ten steps either way change
        // the zoom each time.
        MoveZoomSlider(m_frame->GetZoomSlider(), 30);
        Settle();
        const uint64_t before = Paints();
        std::vector<uint32_t> zooms;
        for (int i = 0; i < 10; ++i) {
            input.send(i);
            zooms.push_back(Panel()->GetTimePerPixel());
        }
        // Each input changed the view at once, and none was painted by itself.
        EXPECT_NE(zooms.front(), dxZoomTimePerPixel(30));
        EXPECT_NE(zooms.front(), zooms.back());
        EXPECT_EQ(Paints(), before);
        Settle();
        EXPECT_GE(Paints(), before + 1);
        EXPECT_LE(Paints(), before + 2);
        // Paints show the panel's state as it is: the newest zoom.
        EXPECT_EQ(Panel()->GetTimePerPixel(), zooms.back());
        ExpectZoomShown();
    }
}

TEST_F(ZoomFollow, TheKnobOnScreenAndTheLabelFollowEveryKindOfZoom) {
    wxSlider* slider = m_frame->GetZoomSlider();
    for (const Input& input : Inputs()) {
        SCOPED_TRACE(input.name);
        MoveZoomSlider(slider, 30);
        Settle();
        const std::vector<unsigned long> before = OnScreen(slider);
        input.send(0);
        ASSERT_NE(slider->GetValue(), 30);
        Settle();
        ExpectZoomShown();
        const std::vector<unsigned long> shown = OnScreen(slider);
        // The knob moved on screen, and stands where a slider painted
        // afresh at its value has it.
        EXPECT_NE(shown, before);
        slider->Refresh();
        Settle();
        EXPECT_TRUE(OnScreen(slider) == shown)
            << "the knob on screen is not at " << slider->GetValue();
    }
}

TEST_F(ZoomFollow, TheLabelHoldsEveryZoomText) {
    wxStaticText* label = m_frame->GetZoomLabel();
    const int width = label->GetSize().GetWidth();
    for (const wxString& text : dxZoomLabels()) {
        EXPECT_GE(width, label->GetTextExtent(text).GetWidth()) << text;
    }
    // The widest text as the toolkit would size the label for it, margins
    // and all.
    const wxString shown = label->GetLabel();
    label->SetLabel(dxWidestText(dxZoomLabels(), [label](const wxString& text) {
        return label->GetTextExtent(text).GetWidth();
    }));
    label->InvalidateBestSize();
    EXPECT_GE(width, label->GetBestSize().GetWidth()) << label->GetLabel();
    label->SetLabel(shown);
}

}  // namespace
