// The panel's picture as the X server shows it after a marker drag.
#include <gtest/gtest.h>
#include <wx/bitmap.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/image.h>

#include "PanelTestFixture.h"
#include "TestSupport.h"
#include "dxShowBuilder.h"
#include "dxShowPanel.h"

// Last: Xlib's macros would clash with the names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

class PanelScreen : public PanelInFrame {
protected:
    // The panel column of show time `time` at the panel's zoom and offset.
    int ColumnOf(uint32_t time) const {
        return kTraceLeft + int((time - m_panel->GetTimeOffset()) / m_panel->GetTimePerPixel());
    }
    void Press(int x) { Mouse(wxEVT_LEFT_DOWN, x, true); }
    void DragTo(int x) { Mouse(wxEVT_MOTION, x, true); }
    void Release(int x) { Mouse(wxEVT_LEFT_UP, x); }

    dxShowFile m_show;
};

}  // namespace

// A drag step reaches the screen at the next frame as only what it changed,
// with no paint of the whole window: a mark put on the window where nothing
// changes stays, and every other pixel the X server shows is that of a full
// picture of the new markers (at the toolkit's scale: also run at scale 2).
TEST_F(PanelScreen, ADragStepReachesTheScreenAsOnlyWhatItChanged) {
    dxShowBuilder builder;
    builder.Compressed(0, 0, {{0, 100}, {1, 200}, {2, 0}})
        .Compressed(2000, 0, {{0, 30}, {1, 250}, {2, 255}})
        .Compressed(9500, 0, {{0, 180}})
        .End(20000)
        .ShowLength(20000);
    ASSERT_TRUE(builder.WriteTo(m_dir.File("show.show")));
    ASSERT_EQ(m_show.LoadShow(m_dir.File("show.show")), 0);
    m_panel->SetShowFile(&m_show);
    m_panel->SetMarkers(1000, 10000);
    const auto paints = [this] {
        return m_panel->Renderer().FullPaints() + m_panel->Renderer().ReusedPaints();
    };
    const auto quiet = [&] {
        for (int round = 0, still = 0; round < 600 && still < 20; ++round) {
            const uint64_t seen = paints();
            wxYield();
            wxMilliSleep(5);
            still = paints() == seen ? still + 1 : 0;
        }
    };
    quiet();
    Display* display = static_cast<Display*>(wxGetX11Display());
    const wxSize client = m_panel->GetClientSize();
    const int scale = int(m_panel->GetContentScaleFactor());
    const int width = client.GetWidth() * scale, height = client.GetHeight() * scale;

    // The mark: right of the end marker, where the drag changes nothing.
    const wxPoint mark(ColumnOf(15000), 200);
    {
        wxClientDC dc(m_panel);
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(wxColour(255, 0, 255)));
        dc.DrawRectangle(mark.x, mark.y, 2, 2);
    }
    // The end marker 40 columns left: the selection's shade leaves them,
    // and the end level of channel 1.1 changes from 180 to 30.
    Press(ColumnOf(10000));
    const uint64_t before = paints();
    DragTo(ColumnOf(10000) - 40);
    for (int i = 0; i < 400 && paints() == before; ++i) {
        wxYield();
        wxMilliSleep(5);
    }
    ASSERT_EQ(paints(), before + 1);
    ASSERT_TRUE(m_panel->Renderer().LastPaintReused());
    XSync(display, False);
    // The part of the panel on the screen: at scale 2 the frame is larger
    // than the virtual display.
    const wxPoint origin = m_panel->ClientToScreen(wxPoint(0, 0)) * scale;
    const wxRect shown = wxRect(origin, wxSize(width, height))
                             .Intersect(wxRect(0, 0, DisplayWidth(display, DefaultScreen(display)),
                                               DisplayHeight(display, DefaultScreen(display))));
    ASSERT_EQ(shown.GetTopLeft(), origin);
    ASSERT_GT(shown.width, (ColumnOf(15000) + 2) * scale);
    ASSERT_GT(shown.height, (mark.y + 2) * scale);
    XImage* screen = XGetImage(display, DefaultRootWindow(display), shown.x, shown.y,
                               unsigned(shown.width), unsigned(shown.height), AllPlanes, ZPixmap);
    ASSERT_NE(screen, nullptr);

    wxBitmap expected;
    expected.CreateWithDIPSize(client, scale, 24);
    {
        wxMemoryDC dc(expected);
        wxRect whole(client);
        m_panel->DrawRuler(dc, whole);
    }
    const wxImage picture = expected.ConvertToImage();
    ASSERT_EQ(picture.GetSize(), wxSize(width, height));
    int wrong = 0;
    for (int y = 0; y < shown.height; ++y) {
        for (int x = 0; x < shown.width; ++x) {
            const unsigned long pixel = XGetPixel(screen, x, y);
            const bool inMark = x / scale >= mark.x && x / scale < mark.x + 2 &&
                                y / scale >= mark.y && y / scale < mark.y + 2;
            const unsigned long want = inMark ? 0xFF00FFul
                                              : (unsigned long)(picture.GetRed(x, y)) << 16 |
                                                    (unsigned long)(picture.GetGreen(x, y)) << 8 |
                                                    picture.GetBlue(x, y);
            if ((pixel & 0xFFFFFF) != want && wrong++ < 5) {
                ADD_FAILURE() << "device pixel (" << x << ", " << y << "): " << std::hex << pixel
                              << " on screen, " << want << " wanted";
            }
        }
    }
    XDestroyImage(screen);
    EXPECT_EQ(wrong, 0);
    Release(ColumnOf(10000) - 40);
    EXPECT_EQ(m_panel->GetEndMarker(), 9000u);
}
