// The rules of the dialogs that write files: suggested names, the
// extension of the chosen filter, the folder they start in, and empty parts
// announced before they are written.
#include "RealEventTest.h"

using namespace app_testing;
using namespace testing_support;

// Covers how a save gets its file name, folder and warnings, first on the plain functions and then
// through the main window. The tables feed those functions paths and marker times without any
// dialog. The later tests open a show, set the markers and answer the dialogs in the order they
// must appear, then judge the outcome by the files left in the temporary folder.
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

// A name that already has an extension is kept, even one of another filter: `exp-sel.fseq` stays
// as it is under "ola". Only the last path component counts, so the dot in `/tmp/v1.2/cut` does
// not stop `.show` from being added. An empty extension or an empty path adds nothing.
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
            // The show filter is the exception: its pattern `*.s*` also matches names like
            // `gala.s01`, so it cannot end in the `.show` that it adds.
            EXPECT_TRUE(filter.pattern.EndsWith("." + filter.extension) || filter.pattern == "*.s*")
                << filter.label;
        }
    }
    EXPECT_EQ(OpenWildcard(),
              "Show File(*.s*)|*.s*|Shows, OLA shows and FSEQ sequences|*.s*;*.ola;*.fseq|"
              "OLA shows (*.ola)|*.ola|FSEQ sequences (*.fseq)|*.fseq|All Files (*.*)|*");
}

// Begin runs from 0 to the start marker, End from the end marker to the show's length. A part
// without time gives an empty file, except where its end is 0, which means the whole show: Begin
// with the start marker at 0 is 0..0 and holds everything, while End at 6000 of 6000 holds
// nothing. One millisecond is enough to avoid the warning, as in 1000..1001.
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
            // `holds` is only a fragment of the warning, so most of the wording can change without
            // touching the table.
            EXPECT_NE(warning.Find(c.holds), wxNOT_FOUND) << warning;
        }
    }
}

// The show file itself need not exist, only its folder: `gala.show` is never created here, yet its
// folder is chosen. The last used folder is returned as given, even when empty.
TEST(SaveRules, DialogsStartInTheShowsFolderElseTheLastOneUsed) {
    TempDir dir;
    const wxString show = dir.File("gala.show");
    EXPECT_EQ(DialogFolder(show, "/last"), dir.Path());
    EXPECT_EQ(DialogFolder("", "/last"), "/last");
    // A show whose folder has gone since it was opened.
    EXPECT_EQ(DialogFolder(dir.File("gone/gala.show"), "/last"), "/last");
    EXPECT_EQ(DialogFolder("", ""), "");
}

TEST_F(Cuts, SaveDialogsStartBesideTheShowSuggestANameAndAddTheExtension) {
    OpenLongShow();
    SendMenu(m_frame, wxID_SELECTALL);
    Panel()->SetMarkers(1000, 2500);
    FileDialogSeen seen = RunFileCommand(m_frame, ID_SAVE_SELECTION, m_dir.File("cut"));
    EXPECT_EQ(seen.directory, m_dir.Path());
    EXPECT_EQ(seen.filename, "source-selection.show");
    // The typed name has no extension, so the bytes must land in `cut.show` and nothing may be
    // left under the bare name.
    EXPECT_FALSE(wxFileExists(m_dir.File("cut")));
    EXPECT_EQ(ReadBytes(m_dir.File("cut.show")), Reference(1000, 2500));

    // The completed name exists: asked first, kept on No.
    Panel()->SetMarkers(2500, 4000);
    // The file dialog is answered with `cut`, which does not exist, so the question about
    // replacing `cut.show` has to come as a second dialog after it. New markers make the bytes
    // differ from the first save, which lets the checks tell a kept file from a replaced one.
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

// The warning comes before the file dialog, and Cancel there ends the command. Each wxTEST_DIALOG
// lists the exact dialogs expected, so a file dialog after Cancel would fail the test.
TEST_F(Cuts, EmptyResultsAreAnnouncedAndCanBeCancelled) {
    OpenLongShow();
    // Right after Open the end marker stands at the show's end.
    wxTEST_DIALOG(SendMenu(m_frame, ID_SAVE_END), wxExpectModal<wxMessageDialog>(wxID_CANCEL));
    EXPECT_TRUE(m_dir.Entries() == std::vector<wxString>{"source.show"});

    // With OK the same command goes on to the file dialog and writes 6000..6000, a file of no
    // bytes.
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
    // The file now holds 1500 ms, but the show in memory keeps its 6000.
    EXPECT_EQ(m_frame->GetShowFile().ShowLength(), 6000u);
}
