// The panel as a real window in a frame, driven by the events the toolkit
// would send.
#include <gtest/gtest.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>

#include "PanelTestFixture.h"
#include "TestSupport.h"
#include "dxShowPanel.h"

using namespace testing_support;

namespace {

class PanelWindow : public PanelInFrame {
protected:
    // Loads a show with one frame at 0 and the end record at `length`.
    dxShowFile& LoadShow(uint32_t length) {
        dxShowBuilder builder;
        builder.Compressed(0, 0, {{0, 100}}).End(length).ShowLength(length);
        EXPECT_TRUE(builder.WriteTo(m_dir.File("show.show")));
        EXPECT_EQ(m_show.LoadShow(m_dir.File("show.show")), 0);
        return m_show;
    }

    void Press(int x) { Mouse(wxEVT_LEFT_DOWN, x, true); }
    void DragTo(int x) { Mouse(wxEVT_MOTION, x, true); }
    void Release(int x) { Mouse(wxEVT_LEFT_UP, x); }

    // The panel's own drawing of its rows, as a paint runs it.
    void PaintRows() {
        const wxSize size = m_panel->GetClientSize();
        wxBitmap bitmap(size.GetWidth(), size.GetHeight(), 24);
        wxMemoryDC dc(bitmap);
        m_panel->DrawChannels(
            dc, wxRect(0, kRulerHeight, size.GetWidth(), size.GetHeight() - kRulerHeight));
    }

    uint32_t HorizontalLimit() const { return m_panel->GetTimeRange() - m_panel->GetVisibleTime(); }
    uint32_t VerticalLimit() const { return kChannelTotal - m_panel->GetVisibleChannels(); }

    dxShowFile m_show;
};

}  // namespace

TEST_F(PanelWindow, NewPanelWithoutAShow) {
    const wxSize client = m_panel->GetClientSize();
    ASSERT_GT(client.GetWidth(), 505);
    EXPECT_EQ(m_panel->GetTimePerPixel(), 25u);
    EXPECT_EQ(m_panel->GetTimeRange(), 1000000u);
    EXPECT_EQ(m_panel->GetStartMarker(), 0u);
    EXPECT_EQ(m_panel->GetEndMarker(), 0u);
    EXPECT_EQ(m_panel->GetShowFile(), nullptr);
    EXPECT_EQ(m_panel->GetVisibleTime(), dxVisibleTime(client.GetWidth(), 25));
    EXPECT_EQ(m_panel->GetVisibleChannels(), dxVisibleChannels(client.GetHeight()));
    EXPECT_EQ(m_panel->GetBackgroundColour(), wxColour(192, 192, 192));

    EXPECT_EQ(m_panel->GetScrollThumb(wxHORIZONTAL), 100000);
    EXPECT_EQ(m_panel->GetScrollRange(wxHORIZONTAL), int(1100000 - m_panel->GetVisibleTime()));
    EXPECT_EQ(m_panel->GetScrollThumb(wxVERTICAL), 409);
    EXPECT_EQ(m_panel->GetScrollRange(wxVERTICAL), int(2457 - m_panel->GetVisibleChannels()));

    wxString text;
    EXPECT_TRUE(dxShowPanel::GetTimeStr(3723456, text));
    EXPECT_EQ(text, "1h02:03.4");
}

TEST_F(PanelWindow, SetShowFileResetsTheViewAndSelectsTheWholeShow) {
    m_panel->SetTimePerPixel(40);
    Scroll(wxEVT_SCROLLWIN_THUMBTRACK, wxHORIZONTAL, 30000);
    Scroll(wxEVT_SCROLLWIN_THUMBTRACK, wxVERTICAL, 100);
    ASSERT_EQ(m_panel->GetTimeOffset(), 30000u);
    ASSERT_EQ(m_panel->GetChannelOffset(), 100u);

    m_panel->SetShowFile(&LoadShow(600000));
    EXPECT_EQ(m_panel->GetShowFile(), &m_show);
    EXPECT_EQ(m_panel->GetTimeOffset(), 0u);
    EXPECT_EQ(m_panel->GetChannelOffset(), 0u);
    EXPECT_EQ(m_panel->GetTimePerPixel(), 40u);
    EXPECT_EQ(m_panel->GetTimeRange(), 600000u);
    EXPECT_EQ(m_panel->GetStartMarker(), 0u);
    EXPECT_EQ(m_panel->GetEndMarker(), 600000u);
    EXPECT_EQ(m_panel->GetScrollPos(wxHORIZONTAL), 0);
    EXPECT_EQ(m_panel->GetScrollPos(wxVERTICAL), 0);
    EXPECT_EQ(m_panel->GetScrollThumb(wxHORIZONTAL), 60000);
    EXPECT_EQ(m_panel->GetScrollRange(wxHORIZONTAL), int(660000 - m_panel->GetVisibleTime()));

    m_panel->SetShowFile(nullptr);
    EXPECT_EQ(m_panel->GetTimeRange(), 1000000u);
    EXPECT_EQ(m_panel->GetEndMarker(), 0u);
}

TEST_F(PanelWindow, AnEmptyShowHasNoTimeToScroll) {
    m_panel->SetShowFile(&LoadShow(0));
    EXPECT_EQ(m_panel->GetTimeRange(), 0u);
    EXPECT_EQ(m_panel->GetStartMarker(), 0u);
    EXPECT_EQ(m_panel->GetEndMarker(), 0u);
    EXPECT_LE(m_panel->GetScrollRange(wxHORIZONTAL), m_panel->GetScrollThumb(wxHORIZONTAL));

    // Both markers at 0: a press at x 100 grabs the start marker.
    Press(100);
    EXPECT_EQ(m_panel->GetDragMode(), dxDragMode::Start);
}

TEST_F(PanelWindow, ZoomKeepsTheTimeOffset) {
    m_panel->SetShowFile(&LoadShow(600000));
    Scroll(wxEVT_SCROLLWIN_THUMBTRACK, wxHORIZONTAL, 5000);
    const struct {
        unsigned int requested, expected;
    } zooms[] = {{0, 100}, {1, 1}, {10000, 10000}, {25, 25}};
    for (const auto& zoom : zooms) {
        SCOPED_TRACE(zoom.requested);
        m_panel->SetTimePerPixel(zoom.requested);
        // Showing or hiding the horizontal bar resizes the client area; the
        // size event then recomputes the visible span.
        Settle();
        const int width = m_panel->GetClientSize().GetWidth();
        EXPECT_EQ(m_panel->GetTimePerPixel(), zoom.expected);
        EXPECT_EQ(m_panel->GetVisibleTime(), dxVisibleTime(width, zoom.expected));
        EXPECT_EQ(m_panel->GetTimeOffset(), 5000u);
    }
}

TEST_F(PanelWindow, ScrollEventsOfEveryKind) {
    m_panel->SetShowFile(&LoadShow(600000));
    const uint32_t visibleTime = m_panel->GetVisibleTime();
    const uint32_t hLimit = HorizontalLimit();
    const uint32_t visibleRows = m_panel->GetVisibleChannels();
    const uint32_t vLimit = VerticalLimit();
    ASSERT_GT(visibleRows, 2u);

    // (event, orientation, reported position, expected offset), in order.
    const struct {
        wxEventType type;
        int orientation;
        int position;
        uint32_t expected;
    } steps[] = {
        {wxEVT_SCROLLWIN_LINEDOWN, wxHORIZONTAL, 777, 25},
        {wxEVT_SCROLLWIN_PAGEDOWN, wxHORIZONTAL, 777, 25 + visibleTime},
        {wxEVT_SCROLLWIN_LINEUP, wxHORIZONTAL, 777, visibleTime},
        {wxEVT_SCROLLWIN_PAGEUP, wxHORIZONTAL, 777, 0},
        {wxEVT_SCROLLWIN_LINEUP, wxHORIZONTAL, 777, 0},
        {wxEVT_SCROLLWIN_THUMBTRACK, wxHORIZONTAL, int(hLimit) - 10, hLimit - 10},
        {wxEVT_SCROLLWIN_LINEDOWN, wxHORIZONTAL, 0, hLimit},
        {wxEVT_SCROLLWIN_THUMBTRACK, wxHORIZONTAL, int(hLimit) + 5000, hLimit},
        {wxEVT_SCROLLWIN_THUMBTRACK, wxHORIZONTAL, 12345, 12345},
        {wxEVT_SCROLLWIN_THUMBRELEASE, wxHORIZONTAL, 0, 12345},
        {wxEVT_SCROLLWIN_TOP, wxHORIZONTAL, 0, 12345},
        {wxEVT_SCROLLWIN_BOTTOM, wxHORIZONTAL, 0, 12345},
        {wxEVT_SCROLLWIN_LINEDOWN, wxVERTICAL, 50, 1},
        {wxEVT_SCROLLWIN_PAGEDOWN, wxVERTICAL, 50, 1 + visibleRows},
        {wxEVT_SCROLLWIN_LINEUP, wxVERTICAL, 50, visibleRows},
        {wxEVT_SCROLLWIN_PAGEUP, wxVERTICAL, 50, 0},
        {wxEVT_SCROLLWIN_THUMBTRACK, wxVERTICAL, 5000, vLimit},
        {wxEVT_SCROLLWIN_PAGEDOWN, wxVERTICAL, 0, vLimit},
        {wxEVT_SCROLLWIN_TOP, wxVERTICAL, 0, vLimit},
        {wxEVT_SCROLLWIN_THUMBTRACK, wxVERTICAL, -3, 0},
    };
    int index = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(index++);
        Scroll(step.type, step.orientation, step.position);
        const uint32_t offset = step.orientation == wxHORIZONTAL ? m_panel->GetTimeOffset()
                                                                 : m_panel->GetChannelOffset();
        EXPECT_EQ(offset, step.expected);
        EXPECT_EQ(m_panel->GetScrollPos(step.orientation), int(step.expected));
    }
    // The horizontal offset is untouched by the vertical bar.
    EXPECT_EQ(m_panel->GetTimeOffset(), 12345u);
}

TEST_F(PanelWindow, GrowingKeepsTheOffsetsUntilTheNextScroll) {
    m_panel->SetShowFile(&LoadShow(600000));
    Scroll(wxEVT_SCROLLWIN_THUMBTRACK, wxVERTICAL, 5000);
    Scroll(wxEVT_SCROLLWIN_THUMBTRACK, wxHORIZONTAL, 10000000);
    const uint32_t channelOffset = m_panel->GetChannelOffset();
    const uint32_t timeOffset = m_panel->GetTimeOffset();
    const uint32_t rowsBefore = m_panel->GetVisibleChannels();
    ASSERT_EQ(channelOffset, VerticalLimit());

    m_frame->SetSize(wxSize(1200, 1000));
    Settle();
    const wxSize client = m_panel->GetClientSize();
    ASSERT_GT(m_panel->GetVisibleChannels(), rowsBefore);
    EXPECT_EQ(m_panel->GetVisibleChannels(), dxVisibleChannels(client.GetHeight()));
    EXPECT_EQ(m_panel->GetVisibleTime(), dxVisibleTime(client.GetWidth(), 25));
    EXPECT_EQ(m_panel->GetChannelOffset(), channelOffset);
    EXPECT_EQ(m_panel->GetTimeOffset(), timeOffset);

    // The next step starts from the stored offset and lands on the new limit.
    Scroll(wxEVT_SCROLLWIN_LINEUP, wxVERTICAL);
    EXPECT_EQ(m_panel->GetChannelOffset(), VerticalLimit());
    Scroll(wxEVT_SCROLLWIN_LINEUP, wxHORIZONTAL);
    EXPECT_EQ(m_panel->GetTimeOffset(), HorizontalLimit());

    // A size event alone recomputes from the client size.
    m_panel->SetTimePerPixel(10);
    wxSizeEvent size(m_panel->GetSize());
    size.SetEventObject(m_panel);
    m_panel->ProcessWindowEvent(size);
    EXPECT_EQ(m_panel->GetVisibleTime(), dxVisibleTime(client.GetWidth(), 10));
}

TEST_F(PanelWindow, DraggingKeepsTheGrabAndStaysInTheShow) {
    m_panel->SetShowFile(&LoadShow(10000));  // end marker in column 400, x 500
    Press(80);                               // over the label column: nothing
    EXPECT_EQ(m_panel->GetDragMode(), dxDragMode::None);
    Press(126);  // out of reach of the start marker at x 100
    EXPECT_EQ(m_panel->GetDragMode(), dxDragMode::None);

    // Grabbed 20 columns right of its line: the line stays 20 columns left
    // of the pointer.
    Press(520);
    EXPECT_EQ(m_panel->GetDragMode(), dxDragMode::End);
    DragTo(300);
    EXPECT_EQ(m_panel->GetEndMarker(), 4500u);
    DragTo(50);  // before the show's start: held at 0
    EXPECT_EQ(m_panel->GetEndMarker(), 0u);
    DragTo(301);
    EXPECT_EQ(m_panel->GetEndMarker(), 4525u);
    Release(301);
    EXPECT_EQ(m_panel->GetDragMode(), dxDragMode::None);
    DragTo(400);  // motion with no marker held
    EXPECT_EQ(m_panel->GetEndMarker(), 4525u);
    EXPECT_EQ(m_panel->GetStartMarker(), 0u);

    // Leaving the panel with the button held keeps the drag (the toolkit
    // goes on sending its motion); leaving with the button up ends it.
    Press(110);
    EXPECT_EQ(m_panel->GetDragMode(), dxDragMode::Start);
    DragTo(200);
    Mouse(wxEVT_LEAVE_WINDOW, 950, true);
    EXPECT_EQ(m_panel->GetDragMode(), dxDragMode::Start);
    DragTo(250);
    EXPECT_EQ(m_panel->GetStartMarker(), 3500u);
    Mouse(wxEVT_LEAVE_WINDOW, 950, false);
    EXPECT_EQ(m_panel->GetDragMode(), dxDragMode::None);
    DragTo(260);
    Release(960);
    EXPECT_EQ(m_panel->GetStartMarker(), 3500u);
    EXPECT_EQ(m_panel->GetEndMarker(), 4525u);

    // Past the show's end: held at its length.
    Press(m_panel->GetEndMarker() / 25 + 100);
    DragTo(900);
    EXPECT_EQ(m_panel->GetEndMarker(), 10000u);
    Release(900);

    // Motion without a button held moves nothing.
    Press(240);
    Mouse(wxEVT_MOTION, 220, false);
    EXPECT_EQ(m_panel->GetStartMarker(), 3500u);
    Release(220);
}

TEST_F(PanelWindow, TheReleaseLandsTheMarkerWhereTheButtonCameUp) {
    m_panel->SetShowFile(&LoadShow(10000));
    Press(520);  // the end marker, grabbed 20 columns right of its line
    DragTo(300);
    ASSERT_EQ(m_panel->GetEndMarker(), 4500u);
    // No motion to 340 came before the release there.
    Release(340);
    EXPECT_EQ(m_panel->GetDragMode(), dxDragMode::None);
    EXPECT_EQ(m_panel->GetEndMarker(), 5500u);
}

TEST_F(PanelWindow, EventsThatGrabNothing) {
    m_panel->SetShowFile(&LoadShow(10000));
    for (wxEventType type : {wxEVT_LEFT_DCLICK, wxEVT_RIGHT_DOWN, wxEVT_MIDDLE_DOWN,
                             wxEVT_ENTER_WINDOW, wxEVT_MOUSEWHEEL}) {
        Mouse(type, 100, true);
        EXPECT_EQ(m_panel->GetDragMode(), dxDragMode::None) << type;
        DragTo(300);
        EXPECT_EQ(m_panel->GetStartMarker(), 0u) << type;
    }
}

TEST_F(PanelWindow, DraggingWithoutAShowMovesNothing) {
    Press(100);
    EXPECT_EQ(m_panel->GetDragMode(), dxDragMode::Start);
    DragTo(500);
    Release(500);
    EXPECT_EQ(m_panel->GetStartMarker(), 0u);
    EXPECT_EQ(m_panel->GetEndMarker(), 0u);
}

TEST_F(PanelWindow, ADragAcrossTheOtherMarkerKeepsItsTime) {
    m_panel->SetShowFile(&LoadShow(16000));
    // The end marker from the show's end (column 740) to 10000 ms.
    Press(740);
    DragTo(500);
    Release(500);
    ASSERT_EQ(m_panel->GetEndMarker(), 10000u);
    Press(100);
    ASSERT_EQ(m_panel->GetDragMode(), dxDragMode::Start);
    DragTo(600);  // 12500 ms, past the end marker at 10000
    EXPECT_EQ(m_panel->GetStartMarker(), 12500u);
    EXPECT_EQ(m_panel->GetEndMarker(), 10000u);

    PaintRows();
    EXPECT_EQ(m_panel->GetStartMarker(), 10000u);
    EXPECT_EQ(m_panel->GetEndMarker(), 12500u);
    EXPECT_EQ(m_panel->GetDragMode(), dxDragMode::End);  // still the marker under the pointer

    DragTo(650);
    PaintRows();
    DragTo(700);
    EXPECT_EQ(m_panel->GetStartMarker(), 10000u);
    EXPECT_EQ(m_panel->GetEndMarker(), 15000u);
    // Past the show's end the marker stops at the end.
    DragTo(800);
    EXPECT_EQ(m_panel->GetEndMarker(), 16000u);

    // And back across, with a paint in between.
    DragTo(300);
    PaintRows();
    EXPECT_EQ(m_panel->GetDragMode(), dxDragMode::Start);
    DragTo(200);
    Release(200);
    PaintRows();
    EXPECT_EQ(m_panel->GetStartMarker(), 2500u);
    EXPECT_EQ(m_panel->GetEndMarker(), 10000u);
    EXPECT_EQ(m_panel->GetDragMode(), dxDragMode::None);
}

TEST_F(PanelWindow, MarkersOutOfTheViewCannotBeGrabbed) {
    m_panel->SetShowFile(&LoadShow(600000));
    Scroll(wxEVT_SCROLLWIN_THUMBTRACK, wxHORIZONTAL, 1000);
    // The start marker at 0 lies left of the view, the end marker far right.
    EXPECT_FALSE(m_panel->CheckTimePosition(100, 0));
    EXPECT_TRUE(m_panel->CheckTimePosition(100, 1000));
    const int visibleEnd = int(1000 + m_panel->GetVisibleTime());
    EXPECT_TRUE(m_panel->CheckTimePosition(100 + int(m_panel->GetVisibleTime() / 25), visibleEnd));
    EXPECT_FALSE(
        m_panel->CheckTimePosition(100 + int(m_panel->GetVisibleTime() / 25), visibleEnd + 1));
    Press(100);
    EXPECT_EQ(m_panel->GetDragMode(), dxDragMode::None);
}

TEST_F(PanelWindow, APaintOfTheWindowOrdersTheMarkers) {
    m_panel->SetShowFile(&LoadShow(16000));
    Press(740);
    DragTo(500);
    Release(500);
    Press(100);
    DragTo(600);
    ASSERT_EQ(m_panel->GetStartMarker(), 12500u);
    m_panel->Update();
    Settle();
    EXPECT_EQ(m_panel->GetStartMarker(), 10000u);
    EXPECT_EQ(m_panel->GetEndMarker(), 12500u);
    EXPECT_EQ(m_panel->GetDragMode(), dxDragMode::End);
}
