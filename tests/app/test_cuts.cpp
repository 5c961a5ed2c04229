// Precise cuts on a shown main window, driven with real pointer and key
// events: the view's keyboard focus, grabbing and dragging the markers, typed
// marker times, nudges, undo, the save dialogs and the zoom label.
#include <functional>
#include <map>

#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include "AppTestSupport.h"
#include "EditRules.h"
#include "KeyboardShortcuts.h"
#include "MarkerEditing.h"
#include "MarkerTimeDialog.h"

using namespace app_testing;
using namespace testing_support;

namespace {

// Lets the display deliver what was sent to it.
void Settle() {
    for (int i = 0; i < 10; ++i) {
        wxYield();
        wxMilliSleep(10);
    }
}

// Runs the event loop until `done` holds or about two seconds have passed.
bool WaitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 200 && !done(); ++i) {
        wxYield();
        wxMilliSleep(10);
    }
    return done();
}

// Answers the marker time dialog: each text in turn is typed and OK tried;
// the reasons of the refused ones are kept.
class AnswerMarkerTime : public wxExpectModalBase<MarkerTimeDialog, AnswerMarkerTime> {
public:
    AnswerMarkerTime(std::vector<wxString> texts, std::vector<wxString>* refusals,
                     wxString* shownText = nullptr)
        : m_texts(std::move(texts)), m_refusals(refusals), m_shownText(shownText) {}

protected:
    int OnInvoked(MarkerTimeDialog* dialog) const override {
        if (m_shownText != nullptr) {
            *m_shownText = dialog->GetTimeField()->GetValue();
        }
        for (const wxString& text : m_texts) {
            dialog->GetTimeField()->SetValue(text);
            if (dialog->TransferDataFromWindow()) {
                return wxID_OK;
            }
            m_refusals->push_back(dialog->GetError());
        }
        return wxID_CANCEL;
    }

private:
    std::vector<wxString> m_texts;
    std::vector<wxString>* m_refusals;
    wxString* m_shownText;
};

class Cuts : public FrameTest {
protected:
    // Whether the view holds the keyboard, waiting for the display a while.
    bool ViewHasFocus() {
        return WaitFor([&] { return wxWindow::FindFocus() == Panel(); });
    }

    // Gives the window the display's focus; false when the display will not.
    bool Focused() {
        m_frame->Raise();
        return ViewHasFocus();
    }

    wxPoint PanelPoint(int x, int y = 200) const { return Panel()->ClientToScreen(wxPoint(x, y)); }

    // A real press at panel column `from`, motion to `to`, release there.
    void RealDrag(int from, int to) {
        wxUIActionSimulator mouse;
        mouse.MouseMove(PanelPoint(from));
        Settle();
        mouse.MouseDown();
        wxYield();
        for (int x = from; from < to ? x < to : x > to; x += from < to ? 4 : -4) {
            mouse.MouseMove(PanelPoint(x));
        }
        mouse.MouseMove(PanelPoint(to));
        wxYield();
        mouse.MouseUp();
        WaitFor([&] { return Panel()->GetDragMode() == dxDragMode::None; });
    }

    void Key(int keycode, int modifiers = wxMOD_NONE) {
        wxUIActionSimulator keyboard;
        keyboard.Char(keycode, modifiers);
        for (int i = 0; i < 20; ++i) {
            wxYield();
            wxMilliSleep(5);
        }
    }

    using Times = std::pair<uint32_t, uint32_t>;
    Times Markers() const { return {Panel()->GetStartMarker(), Panel()->GetEndMarker()}; }
};

}  // namespace

TEST(SaveRules, SuggestedNamesCarryTheShowThePartAndTheFiltersExtension) {
    const struct {
        const char* show;
        const char* part;
        const char* extension;
        const char* suggested;
    } cases[] = {
        {"/shows/gala night.show", "begin", "show", "gala night-begin.show"},
        {"/shows/gala.s01", "selection", "show", "gala-selection.show"},
        {"", "end", "show", "show-end.show"},
        {"/shows/gala.show", "selection", "ola", "gala-selection.ola"},
        {"/shows/gala.show", "selection", "fseq", "gala-selection.fseq"},
        {"/shows/v1.2/gala", "begin", "show", "gala-begin.show"},
        {"/shows/gala.show", "end", "", "gala-end"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SuggestedFileName(c.show, c.part, c.extension), c.suggested) << c.suggested;
    }
    EXPECT_EQ(SavePartName(SavePart::Begin), "begin");
    EXPECT_EQ(SavePartName(SavePart::Selection), "selection");
    EXPECT_EQ(SavePartName(SavePart::End), "end");
    EXPECT_EQ(SavePartName(SavePart::WithoutSelection), "without-selection");
}

TEST(SaveRules, ABareNameGetsTheChosenFiltersExtension) {
    const struct {
        const char* typed;
        const char* extension;
        const char* written;
    } cases[] = {
        {"/tmp/cut", "show", "/tmp/cut.show"},
        {"/tmp/cut.show", "show", "/tmp/cut.show"},
        {"/tmp/cut.s01", "show", "/tmp/cut.s01"},
        {"/tmp/cut.dmx", "show", "/tmp/cut.dmx"},
        {"/tmp/v1.2/cut", "show", "/tmp/v1.2/cut.show"},
        {"/tmp/exp-sel", "ola", "/tmp/exp-sel.ola"},
        {"/tmp/exp-sel", "fseq", "/tmp/exp-sel.fseq"},
        {"/tmp/exp-sel.fseq", "ola", "/tmp/exp-sel.fseq"},
        {"/tmp/cut", "", "/tmp/cut"},
        {"", "show", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CompleteExtension(c.typed, c.extension), c.written) << c.typed;
    }
}

// Every filter of a dialog that writes names the extension it adds, and the
// wildcard lists the filters in order.
TEST(SaveRules, FiltersOfTheDialogs) {
    EXPECT_EQ(FileDialogWildcard(ShowSaveFilters()), "Show File(*.s*)|*.s*");
    EXPECT_EQ(FileDialogWildcard(ExportFilters()),
              "OLA show (*.ola)|*.ola|FSEQ sequence, zstd (*.fseq)|*.fseq|"
              "FSEQ sequence, uncompressed (*.fseq)|*.fseq");
    for (const auto& filters : {ShowSaveFilters(), ExportFilters()}) {
        for (const FileFilter& filter : filters) {
            EXPECT_TRUE(filter.pattern.EndsWith("." + filter.extension) || filter.pattern == "*.s*")
                << filter.label;
        }
    }
    EXPECT_EQ(OpenWildcard(),
              "Show File(*.s*)|*.s*|Shows, OLA shows and FSEQ sequences|*.s*;*.ola;*.fseq|"
              "OLA shows (*.ola)|*.ola|FSEQ sequences (*.fseq)|*.fseq|All Files (*.*)|*");
}

TEST(SaveRules, EmptyPartsAreNamedWithWhatTheFileWillHold) {
    const struct {
        SavePart part;
        uint32_t start, end, length;
        const char* holds;  // nullptr: no warning
    } cases[] = {
        {SavePart::Begin, 1000, 6000, 6000, nullptr},
        {SavePart::Begin, 0, 6000, 6000, "whole show"},
        {SavePart::Selection, 1000, 1000, 6000, "be empty"},
        {SavePart::Selection, 0, 0, 6000, "whole show"},
        {SavePart::Selection, 1000, 1001, 6000, nullptr},
        {SavePart::End, 0, 6000, 6000, "be empty"},
        {SavePart::End, 6000, 0, 6000, "be empty"},  // markers in either order
        {SavePart::End, 0, 5999, 6000, nullptr},
        {SavePart::End, 0, 0, 0, "whole show"},
        {SavePart::WithoutSelection, 1000, 2000, 6000, nullptr},
        {SavePart::WithoutSelection, 0, 5999, 6000, nullptr},
        {SavePart::WithoutSelection, 2000, 2000, 6000,
         "nothing is taken out.\nThe file will hold the whole show."},
        {SavePart::WithoutSelection, 6000, 0, 6000, "nothing is left.\nThe file will be empty."},
        {SavePart::WithoutSelection, 0, 0, 0, "whole show"},
    };
    for (const auto& c : cases) {
        const wxString warning = EmptySaveWarning(c.part, c.start, c.end, c.length);
        if (c.holds == nullptr) {
            EXPECT_TRUE(warning.empty()) << warning;
        } else {
            EXPECT_NE(warning.Find(c.holds), wxNOT_FOUND) << warning;
        }
    }
}

TEST(SaveRules, DialogsStartInTheShowsFolderElseTheLastOneUsed) {
    TempDir dir;
    const wxString show = dir.File("gala.show");
    EXPECT_EQ(DialogFolder(show, "/last"), dir.Path());
    EXPECT_EQ(DialogFolder("", "/last"), "/last");
    // A show whose folder has gone since it was opened.
    EXPECT_EQ(DialogFolder(dir.File("gone/gala.show"), "/last"), "/last");
    EXPECT_EQ(DialogFolder("", ""), "");
}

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
    for (int x = kTraceLeft + 9; x <= kTraceLeft + columns + 30; x += 40) {
        mouse.MouseMove(PanelPoint(x));
        wxYield();
    }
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

    const bool keys = Focused();
    auto undo = [&] { keys ? Key('Z', wxMOD_CONTROL) : SendMenu(m_frame, wxID_UNDO); };
    undo();
    EXPECT_EQ(Markers(), (Times{2000, 5000}));
    undo();
    EXPECT_EQ(Markers(), (Times{2000, 6000}));
    undo();
    EXPECT_EQ(Markers(), (Times{0, 6000}));
    EXPECT_FALSE(history.CanUndo());
    if (keys) {
        Key('Z', wxMOD_CONTROL | wxMOD_SHIFT);
        EXPECT_EQ(Markers(), (Times{2000, 6000}));
        Key('Y', wxMOD_CONTROL);
        EXPECT_EQ(Markers(), (Times{2000, 5000}));
        Key(']');  // a nudge is a step too
        EXPECT_EQ(Markers(), (Times{2100, 5000}));
        Key('Z', wxMOD_CONTROL);
        EXPECT_EQ(Markers(), (Times{2000, 5000}));
    }
    // Open clears the history.
    Open(Source());
    EXPECT_FALSE(history.CanUndo());
    EXPECT_FALSE(history.CanRedo());
}

TEST_F(Cuts, SaveDialogsStartBesideTheShowSuggestANameAndAddTheExtension) {
    OpenLongShow();
    SendMenu(m_frame, wxID_SELECTALL);
    Panel()->SetMarkers(1000, 2500);
    FileDialogSeen seen = RunFileCommand(m_frame, ID_SAVE_SELECTION, m_dir.File("cut"));
    EXPECT_EQ(seen.directory, m_dir.Path());
    EXPECT_EQ(seen.filename, "source-selection.show");
    EXPECT_FALSE(wxFileExists(m_dir.File("cut")));
    EXPECT_EQ(ReadBytes(m_dir.File("cut.show")), Reference(1000, 2500));

    // The completed name exists: asked first, kept on No.
    Panel()->SetMarkers(2500, 4000);
    wxTEST_DIALOG(SendMenu(m_frame, ID_SAVE_SELECTION),
                  AnswerFileDialog(m_frame, m_dir.File("cut")),
                  wxExpectModal<wxMessageDialog>(wxID_NO));
    EXPECT_EQ(ReadBytes(m_dir.File("cut.show")), Reference(1000, 2500));
    wxTEST_DIALOG(SendMenu(m_frame, ID_SAVE_SELECTION),
                  AnswerFileDialog(m_frame, m_dir.File("cut")),
                  wxExpectModal<wxMessageDialog>(wxID_YES));
    EXPECT_EQ(ReadBytes(m_dir.File("cut.show")), Reference(2500, 4000));

    // Open starts in the open show's folder.
    seen = RunFileCommand(m_frame, wxID_OPEN, Source());
    EXPECT_EQ(seen.directory, m_dir.Path());
}

TEST_F(Cuts, EmptyResultsAreAnnouncedAndCanBeCancelled) {
    OpenLongShow();
    // Right after Open the end marker stands at the show's end.
    wxTEST_DIALOG(SendMenu(m_frame, ID_SAVE_END), wxExpectModal<wxMessageDialog>(wxID_CANCEL));
    EXPECT_TRUE(m_dir.Entries() == std::vector<wxString>{"source.show"});

    wxTEST_DIALOG(SendMenu(m_frame, ID_SAVE_END), wxExpectModal<wxMessageDialog>(wxID_OK),
                  AnswerFileDialog(m_frame, m_dir.File("end.show")));
    EXPECT_TRUE(ReadBytes(m_dir.File("end.show")).empty());

    // A selection of no length.
    Panel()->SetMarkers(2500, 2500);
    wxTEST_DIALOG(SendMenu(m_frame, ID_SAVE_SELECTION),
                  wxExpectModal<wxMessageDialog>(wxID_CANCEL));
    EXPECT_FALSE(wxFileExists(m_dir.File("source-selection.show")));

    // Saving over the open show says what the view still shows.
    Panel()->SetMarkers(1000, 2500);
    LogCapture log;
    RunFileCommand(m_frame, ID_SAVE_SELECTION, Source());
    EXPECT_NE(log.Text().find("still shows the show as it was loaded"), std::string::npos)
        << log.Text();
    EXPECT_EQ(m_frame->GetShowFile().ShowLength(), 6000u);
}

TEST_F(Cuts, TheZoomLabelFollowsEveryZoom) {
    OpenLongShow();
    wxStaticText* label = m_frame->GetZoomLabel();
    EXPECT_EQ(label->GetLabel(), "25 ms/px");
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

TEST_F(Cuts, TheEditMenuOffersUndoTypedTimesSelectAllAndSnapping) {
    wxMenu* edit = m_frame->GetMenuBar()->GetMenu(1);
    const std::pair<int, const char*> items[] = {
        {wxID_UNDO, "&Undo\tCtrl+Z"},
        {wxID_REDO, "&Redo\tCtrl+Shift+Z"},
        {wxID_SEPARATOR, ""},
        {ID_SET_START_MARKER, "Set &Start Marker..."},
        {ID_SET_END_MARKER, "Set &End Marker..."},
        {wxID_SELECTALL, "Select &All"},
        {wxID_SEPARATOR, ""},
        {ID_SNAP_TO_FRAMES, "S&nap Markers to Frames"},
    };
    ASSERT_EQ(edit->GetMenuItemCount(), std::size(items));
    for (size_t i = 0; i < std::size(items); ++i) {
        const wxMenuItem* item = edit->FindItemByPosition(i);
        EXPECT_EQ(item->GetId(), items[i].first) << i;
        if (!item->IsSeparator()) {
            EXPECT_EQ(item->GetItemLabel(), items[i].second);
        }
    }
    EXPECT_TRUE(edit->FindItem(ID_SNAP_TO_FRAMES)->IsCheckable());
    EXPECT_FALSE(edit->IsEnabled(wxID_UNDO));

    OpenLongShow();
    Panel()->SetMarkers(1000, 2000);  // not a user's change: nothing to undo
    EXPECT_FALSE(edit->IsEnabled(wxID_UNDO));
    SendMenu(m_frame, wxID_SELECTALL);
    EXPECT_EQ(Markers(), (Times{0, 6000}));
    EXPECT_TRUE(edit->IsEnabled(wxID_UNDO));
    EXPECT_EQ(edit->GetLabel(wxID_UNDO), "&Undo Select All\tCtrl+Z");
}

TEST_F(Cuts, EveryMenuCommandHasAnIdOfItsOwn) {
    // Two items on one id would run each other's command.
    std::map<int, wxString> seen;
    wxMenuBar* bar = m_frame->GetMenuBar();
    for (size_t m = 0; m < bar->GetMenuCount(); ++m) {
        for (const wxMenuItem* item : bar->GetMenu(m)->GetMenuItems()) {
            if (item->IsSeparator()) {
                continue;
            }
            const auto [place, added] = seen.emplace(item->GetId(), item->GetItemLabelText());
            EXPECT_TRUE(added) << item->GetItemLabelText() << " shares its id with "
                               << place->second;
        }
    }
}
