// Opening a show file of the size that gets a progress dialog: the dialog
// shows while the file is read and goes once it is in, and its Cancel stops
// the load and leaves the show on screen as it was.
#include <filesystem>

#include <wx/progdlg.h>

#include <gtest/gtest.h>

#include "AppTestSupport.h"

using namespace app_testing;
using namespace testing_support;

namespace {

// What the test saw of the progress dialog during one load.
struct DialogSeen {
    int pieces = 0;
    bool alwaysShown = true;
    bool frameDisabled = true;  // the dialog is application-modal
    wxString title;
    wxWindow* parent = nullptr;
    size_t total = 0;
};

bool AProgressDialogIsLeft() {
    for (wxWindow* window : wxTopLevelWindows) {
        // Not wxDynamicCast: its compile-time check is a downcast that the
        // undefined behaviour sanitizer reports for every other window.
        if (window->IsKindOf(wxCLASSINFO(wxGenericProgressDialog)) && !window->IsBeingDeleted()) {
            return true;
        }
    }
    return false;
}

class LoadProgressDialog : public FrameTest {
protected:
    // A show file of exactly the size that gets the dialog: a few records and
    // the end record at the show's end, then a hole the header counts into
    // the record area (on most file systems it takes no disk). The hole reads
    // as end records at the show's end, which no replay up to it visits.
    wxString LargeShow() {
        dxShowBuilder show;
        show.Compressed(0, 1, {{7, 70}}).Compressed(2000, 3, {{9, 90}}).End(7000).ShowLength(9000);
        std::vector<uint8_t> bytes = show.Bytes();
        const uint64_t fileSize = TavrinEditFrame::kProgressDialogBytes;
        dxShowHeader::ForArea(uint32_t(fileSize - dxShowFormat::kHeaderSize), 9000)
            .Write(bytes.data());
        const wxString path = m_dir.File("large.show");
        WriteBytes(path, bytes);
        std::filesystem::resize_file(path.utf8_string(), fileSize);
        return path;
    }

    // Notes what the dialog looks like at every piece; presses its Cancel
    // button at piece `cancelAt` (never for 0).
    void WatchDialog(DialogSeen& seen, int cancelAt = 0) {
        m_frame->onLoadProgress = [this, &seen, cancelAt](wxProgressDialog& dialog, size_t,
                                                          size_t total) {
            ++seen.pieces;
            seen.alwaysShown = seen.alwaysShown && dialog.IsShown();
            seen.frameDisabled = seen.frameDisabled && !m_frame->IsEnabled();
            seen.title = dialog.GetTitle();
            seen.parent = dialog.GetParent();
            seen.total = total;
            if (seen.pieces == cancelAt) {
                wxWindow* cancel = dialog.FindWindow(wxID_CANCEL);
                ASSERT_NE(cancel, nullptr);
                wxCommandEvent click(wxEVT_BUTTON, wxID_CANCEL);
                click.SetEventObject(cancel);
                cancel->ProcessWindowEvent(click);
            }
        };
    }
};

}  // namespace

TEST_F(LoadProgressDialog, ALargeShowOpensThroughItAndItGoesOnceTheShowIsIn) {
    const wxString path = LargeShow();
    DialogSeen seen;
    WatchDialog(seen);
    LogCapture log;
    Open(path);

    // The record area came in several pieces, each shown in the dialog.
    EXPECT_GT(seen.pieces, 2);
    EXPECT_TRUE(seen.alwaysShown);
    EXPECT_TRUE(seen.frameDisabled);
    EXPECT_EQ(seen.title, "Opening a show");
    EXPECT_EQ(seen.parent, m_frame);
    EXPECT_EQ(seen.total, TavrinEditFrame::kProgressDialogBytes - dxShowFormat::kHeaderSize);
    EXPECT_FALSE(AProgressDialogIsLeft());
    EXPECT_TRUE(m_frame->IsEnabled());

    EXPECT_EQ(m_frame->GetFileName(), path);
    const dxShowFile& show = m_frame->GetShowFile();
    EXPECT_EQ(uint64_t(show.RecordAreaSize()),
              TavrinEditFrame::kProgressDialogBytes - dxShowFormat::kHeaderSize);
    EXPECT_EQ(show.ShowLength(), 9000u);
    EXPECT_EQ(Panel()->GetShowFile(), &show);
    EXPECT_EQ(Panel()->GetEndMarker(), 9000u);
    EXPECT_EQ(LevelsAt(show, 2001)[3 * 512 + 9], 90);
    EXPECT_TRUE(log.Entries().empty()) << log.Text();
}

// Cancel in the middle of the read: the show on screen stays, with its
// markers, view and analysis, and nothing is reported as an error.
TEST_F(LoadProgressDialog, ItsCancelKeepsTheShowOnScreen) {
    LongShow().WriteTo(m_dir.File("good.show"));
    Open(m_dir.File("good.show"));
    const dxShowFile* shown = &m_frame->GetShowFile();
    const dxShowAnalysis* analysis = m_frame->GetShowAnalysis();
    ASSERT_NE(analysis, nullptr);  // a small show is analysed at once
    MoveZoomSlider(m_frame->GetZoomSlider(), 2);
    DragMarker(Panel(), ColumnOf(Panel(), 0), ColumnOf(Panel(), 300));
    wxKeyEvent right(wxEVT_KEY_DOWN);
    right.m_keyCode = WXK_RIGHT;
    Panel()->ProcessWindowEvent(right);
    const uint32_t timeOffset = Panel()->GetTimeOffset();
    ASSERT_GT(timeOffset, 0u);
    ASSERT_EQ(Panel()->GetStartMarker(), 300u);
    const wxString title = m_frame->GetTitle();

    const wxString path = LargeShow();
    DialogSeen seen;
    WatchDialog(seen, 2);
    FlushRecordingLog log;
    Open(path);

    // The piece after the press is not read: Update() said stop.
    EXPECT_EQ(seen.pieces, 2);
    EXPECT_TRUE(seen.alwaysShown);
    EXPECT_FALSE(AProgressDialogIsLeft());
    EXPECT_TRUE(m_frame->IsEnabled());
    EXPECT_TRUE(log.Entries().empty()) << log.Text();
    EXPECT_EQ(StatusText(0), "Opening cancelled");

    EXPECT_EQ(m_frame->GetFileName(), m_dir.File("good.show"));
    EXPECT_EQ(m_frame->GetTitle(), title);
    EXPECT_EQ(&m_frame->GetShowFile(), shown);
    EXPECT_EQ(shown->ShowLength(), 6000u);
    EXPECT_EQ(m_frame->GetShowAnalysis(), analysis);
    EXPECT_EQ(Panel()->GetShowFile(), shown);
    EXPECT_EQ(Panel()->GetStartMarker(), 300u);
    EXPECT_EQ(Panel()->GetEndMarker(), 6000u);
    EXPECT_EQ(Panel()->GetTimePerPixel(), 4u);
    EXPECT_EQ(Panel()->GetTimeOffset(), timeOffset);

    // The large show still opens afterwards.
    WatchDialog(seen);
    Open(path);
    EXPECT_EQ(m_frame->GetFileName(), path);
    EXPECT_EQ(m_frame->GetShowFile().ShowLength(), 9000u);
}
