// The main window's conveniences: the View menu, the slider following every
// zoom of the view, the pointer readout in the status bar, opening dropped
// files and the window's first size.
#include <wx/dnd.h>

#include "AppTestSupport.h"

using namespace app_testing;
using namespace testing_support;

namespace {

// The pointer helpers build their events by hand and pass them straight to the panel. Its handlers
// have run by the time a helper returns, so a test can check the result on the next line without a
// real pointer or keyboard focus.
class Conveniences : public FrameTest {
protected:
    // One notch is a rotation of 120, so -360 stands for three notches in a single event.
    // `modifiers` is a set of wxMOD_ flags, and `x` is the panel column under the pointer.
    void Wheel(int rotation, int modifiers, int x) {
        wxMouseEvent event(wxEVT_MOUSEWHEEL);
        event.SetPosition(wxPoint(x, 60));
        event.m_wheelRotation = rotation;
        event.m_wheelDelta = 120;
        event.m_wheelAxis = wxMOUSE_WHEEL_VERTICAL;
        event.SetControlDown(modifiers & wxMOD_CONTROL);
        event.SetShiftDown(modifiers & wxMOD_SHIFT);
        event.SetEventObject(Panel());
        Panel()->ProcessWindowEvent(event);
    }
    void Char(wxChar character) { SendChar(Panel(), character); }
    void Motion(int x, int y) {
        wxMouseEvent event(wxEVT_MOTION);
        event.SetPosition(wxPoint(x, y));
        event.SetEventObject(Panel());
        Panel()->ProcessWindowEvent(event);
    }
    int SliderPosition() const { return m_frame->GetZoomSlider()->GetValue(); }
    // Compares the zoom the slider's position stands for with the one the view uses. A view left
    // at a zoom between two slider positions fails this, even if the slider is at the nearest one.
    bool SliderAgreesWithView() const {
        return dxZoomTimePerPixel(SliderPosition()) == Panel()->GetTimePerPixel();
    }
    int TraceColumns() const { return dxTraceColumns(Panel()->GetClientSize().GetWidth()); }
    bool Drop(const std::vector<wxString>& paths) {
        wxArrayString files;
        for (const wxString& path : paths) {
            files.push_back(path);
        }
        // A missing or different drop target gives null. ASSERT_NE cannot be used in a function
        // that returns a value, so the next check also guards the call.
        auto* target = dynamic_cast<wxFileDropTarget*>(m_frame->GetDropTarget());
        EXPECT_NE(target, nullptr) << "the window takes no dropped files";
        const bool accepted = target != nullptr && target->OnDropFiles(10, 10, files);
        // The show opens once the drop has finished.
        wxTheApp->ProcessPendingEvents();
        return accepted;
    }
};

// A 600 s show.
dxShowBuilder TenMinuteShow() {
    dxShowBuilder show;
    // Channel 1.1 is set to 10 at the start and to 20 at 300 s.
    show.Compressed(0, 0, {{0, 10}}).Compressed(300000, 0, {{0, 20}}).End().ShowLength(600000);
    return show;
}

}  // namespace

TEST_F(Conveniences, TheSliderFollowsEveryZoomOfTheView) {
    TenMinuteShow().WriteTo(m_dir.File("ten.show"));
    Open(m_dir.File("ten.show"));
    ASSERT_EQ(SliderPosition(), 5);

    Wheel(120, wxMOD_CONTROL, 400);
    EXPECT_EQ(SliderPosition(), 4);
    EXPECT_TRUE(SliderAgreesWithView());
    // Three notches back in one event move three positions, from 4 to 7. A handler that looked
    // only at the sign of the rotation would stop at 5.
    Wheel(-360, wxMOD_CONTROL, 400);
    EXPECT_EQ(SliderPosition(), 7);
    EXPECT_TRUE(SliderAgreesWithView());
    Char('+');
    EXPECT_EQ(SliderPosition(), 6);
    Char('-');
    Char('-');
    EXPECT_EQ(SliderPosition(), 8);
    EXPECT_TRUE(SliderAgreesWithView());

    SendMenu(m_frame, ID_ZOOM_TO_FIT);
    EXPECT_TRUE(SliderAgreesWithView());
    EXPECT_EQ(Panel()->GetTimeOffset(), 0u);
    // The columns times the time per column must cover the whole show. The cast makes the product
    // 64 bits wide.
    EXPECT_GE(uint64_t(TraceColumns()) * Panel()->GetTimePerPixel(), 600000u);
    EXPECT_EQ(SliderPosition(), dxZoomPositionToFit(600000, TraceColumns()));

    // The slider itself still sets the zoom, without moving the view.
    Wheel(-120, wxMOD_SHIFT, 400);
    const uint32_t offset = Panel()->GetTimeOffset();
    MoveZoomSlider(m_frame->GetZoomSlider(), 3);
    EXPECT_EQ(Panel()->GetTimePerPixel(), 9u);
    EXPECT_EQ(Panel()->GetTimeOffset(), offset);
}

TEST_F(Conveniences, ViewMenuZoomsToTheSelectionAndGoesToEachMarker) {
    TenMinuteShow().WriteTo(m_dir.File("ten.show"));
    Open(m_dir.File("ten.show"));
    // At 1000 ms per column: start marker to 100 s, end marker to 160 s.
    MoveZoomSlider(m_frame->GetZoomSlider(), 32);
    // At this zoom the 600 s show takes 600 columns, so the start marker is dragged 100 columns
    // right and the end marker 440 columns left.
    Panel()->SetTimePerPixel(1000);
    DragMarker(Panel(), ColumnOf(Panel(), 0), ColumnOf(Panel(), 100000));
    DragMarker(Panel(), ColumnOf(Panel(), 600000), ColumnOf(Panel(), 160000));
    ASSERT_EQ(Panel()->GetStartMarker(), 100000u);
    ASSERT_EQ(Panel()->GetEndMarker(), 160000u);

    const int columns = TraceColumns();
    SendMenu(m_frame, ID_ZOOM_TO_SELECTION);
    // The expected view is computed because it depends on the width of the trace area. The two
    // comparisons after it check separately that both markers lie inside the view with some time
    // to spare on each side.
    const dxZoomView expected = dxZoomToSelection(100000, 160000, 600000, columns);
    EXPECT_EQ(SliderPosition(), expected.position);
    EXPECT_TRUE(SliderAgreesWithView());
    EXPECT_EQ(Panel()->GetTimeOffset(), expected.timeOffset);
    EXPECT_LT(Panel()->GetTimeOffset(), 100000u);
    EXPECT_GT(Panel()->GetTimeOffset() + Panel()->GetVisibleTime(), 160000u);

    MoveZoomSlider(m_frame->GetZoomSlider(), 5);
    SendMenu(m_frame, ID_GO_TO_END_MARKER);
    // Going to a marker places it a quarter of the way across the trace area: with 800 columns,
    // 200 columns from the left edge.
    EXPECT_EQ(ColumnOf(Panel(), 160000), kTraceLeft + TraceColumns() / 4);
    SendMenu(m_frame, ID_GO_TO_START_MARKER);
    EXPECT_EQ(ColumnOf(Panel(), 100000), kTraceLeft + TraceColumns() / 4);
    EXPECT_EQ(SliderPosition(), 5) << "going to a marker keeps the zoom";
}

TEST_F(Conveniences, StatusFieldZeroReadsThePointer) {
    LongShow().WriteTo(m_dir.File("long.show"));
    Open(m_dir.File("long.show"));
    MoveZoomSlider(m_frame->GetZoomSlider(), 2);  // 4 ms per column
    // Channel 1.1 is 10 from 0 ms and 50 from 2500 ms on; 1.2 is 20.
    Motion(ColumnOf(Panel(), 1200), 30);
    EXPECT_EQ(StatusText(0), "0h00:01.2  1.1 = 10");
    Motion(ColumnOf(Panel(), 3000), 30);
    EXPECT_EQ(StatusText(0), "0h00:03.0  1.1 = 50");
    Motion(ColumnOf(Panel(), 3000), 55);
    EXPECT_EQ(StatusText(0), "0h00:03.0  1.2 = 20");
    // The show gives 1.3 no level, and the readout marks that with a dash instead of a 0.
    Motion(ColumnOf(Panel(), 3000), 80);
    EXPECT_EQ(StatusText(0), "0h00:03.0  1.3 = -");
    SendIdle();
    EXPECT_EQ(StatusText(0), "0h00:03.0  1.3 = -") << "the marker fields leave it alone";

    wxMouseEvent leave(wxEVT_LEAVE_WINDOW);
    leave.SetPosition(wxPoint(2000, 30));
    Panel()->ProcessWindowEvent(leave);
    EXPECT_EQ(StatusText(0), "");
}

TEST_F(Conveniences, DroppedFilesOpenLikeFileOpen) {
    ExampleShow().WriteTo(m_dir.File("first.show"));
    LongShow().WriteTo(m_dir.File("second.show"));
    WriteBytes(m_dir.File("broken.show"), {1, 2, 3});

    EXPECT_TRUE(Drop({m_dir.File("second.show")}));
    EXPECT_EQ(m_frame->GetFileName(), m_dir.File("second.show"));
    EXPECT_EQ(m_frame->GetTitle(), wxString(kEditorTitle) + " - second");
    // The view must point at the frame's current show, or it would go on drawing from another one.
    EXPECT_EQ(Panel()->GetShowFile(), &m_frame->GetShowFile());
    EXPECT_EQ(Panel()->GetEndMarker(), 6000u);
    EXPECT_EQ(StatusText(0), "");

    EXPECT_TRUE(
        Drop({m_dir.File("first.show"), m_dir.File("second.show"), m_dir.File("broken.show")}));
    // The length tells which file was opened: first.show lasts 100 ms and second.show 6000 ms.
    EXPECT_EQ(m_frame->GetShowFile().ShowLength(), 100u);
    EXPECT_EQ(m_frame->GetTitle(), wxString(kEditorTitle) + " - first");
    EXPECT_EQ(StatusText(0), "3 files dropped: opened first.show only");

    // A file that cannot be loaded is reported, as after File > Open, and
    // the show on screen stays.
    LogCapture log;
    // The drop is accepted even though loading fails, because the file is opened only after
    // OnDropFiles has returned. The log capture has to exist before this call, as the error is
    // reported during it.
    EXPECT_TRUE(Drop({m_dir.File("broken.show")}));
    EXPECT_TRUE(log.HasError());
    EXPECT_EQ(m_frame->GetShowFile().ShowLength(), 100u);
    EXPECT_EQ(Panel()->GetEndMarker(), 100u);
    EXPECT_EQ(m_frame->GetTitle(), wxString(kEditorTitle) + " - first");
    EXPECT_EQ(StatusText(0), "") << "no note of other files is left standing";

    // A drop without files is refused and leaves the open show as it was.
    EXPECT_FALSE(Drop({}));
    EXPECT_EQ(m_frame->GetFileName(), m_dir.File("first.show"));
}

TEST(MainWindowSize, OpensLargeEnoughForManyRows) {
    TavrinEditFrame* frame = new TavrinEditFrame;
    // The size is given in device-independent pixels, so the expected value is converted for the
    // display's scale as well.
    EXPECT_EQ(frame->GetSize(), wxWindow::FromDIP(wxSize(1100, 760), nullptr));
    // Destroy only schedules a top-level window for deletion, and the idle pass that follows
    // carries it out. The frame must not be deleted directly.
    frame->Destroy();
    wxTheApp->ProcessIdle();
}
