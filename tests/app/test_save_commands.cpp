// The save commands: their dialogs, the times they pass for every
// placement of the markers, failures, one whole editing session, and Save
// Without Selection against the tool's cut --remove.
#include <sys/wait.h>

#include <cstdlib>

#include <wx/msgdlg.h>

#include "AppTestSupport.h"

using namespace app_testing;
using namespace testing_support;

namespace {

class SaveCommandsTest : public FrameTest {
protected:
    // Runs a save command; `warned`: it first says that the part asked for
    // holds no time, and the user saves anyway.
    std::vector<uint8_t> Save(int commandId, const wxString& name, bool warned = false) {
        if (warned) {
            wxTEST_DIALOG(SendMenu(m_frame, commandId), wxExpectModal<wxMessageDialog>(wxID_OK),
                          AnswerFileDialog(m_frame, m_dir.File(name)));
        } else {
            RunFileCommand(m_frame, commandId, m_dir.File(name));
        }
        EXPECT_TRUE(wxFileExists(m_dir.File(name))) << name;
        return ReadBytes(m_dir.File(name));
    }

    struct Expected {
        int commandId;
        uint32_t start;
        uint32_t end;
    };
    // Runs each command and checks that it wrote what SaveShow(start, end)
    // writes, and the mode that those times select.
    void ExpectSaves(const std::vector<Expected>& cases) {
        for (const Expected& expected : cases) {
            SCOPED_TRACE(::testing::Message() << "command " << expected.commandId << ", times "
                                              << expected.start << " to " << expected.end);
            // An end of 0 (the whole show) comes only from a part of no time.
            const bool emptyPart = expected.end == 0 || expected.start >= expected.end;
            const std::vector<uint8_t> saved = Save(expected.commandId, "saved.show", emptyPart);
            EXPECT_EQ(saved, Reference(expected.start, expected.end));
            if (expected.end == 0) {
                EXPECT_EQ(saved, ReadBytes(Source())) << "a whole save";
            } else if (expected.start >= expected.end) {
                EXPECT_TRUE(saved.empty());
            } else {
                ASSERT_GE(saved.size(), 2108u);
                EXPECT_EQ(dxReadU32(&saved[12]), expected.end - expected.start);
            }
        }
    }
};

}  // namespace

TEST_F(SaveCommandsTest, EachDialogNamesItsCommand) {
    OpenLongShow();
    Panel()->SetMarkers(1000, 2000);
    const std::pair<int, const char*> cases[] = {
        {ID_SAVE_BEGIN, "Save Begin of the ShowFile"},
        {ID_SAVE_SELECTION, "Save Selection of the ShowFile"},
        {ID_SAVE_END, "Save End of the ShowFile"},
        {ID_SAVE_WITHOUT_SELECTION, "Save the ShowFile Without the Selection"},
    };
    for (auto [id, message] : cases) {
        const FileDialogSeen seen =
            RunFileCommand(m_frame, id, m_dir.File("any.show"), wxID_CANCEL);
        EXPECT_TRUE(seen.shown);
        EXPECT_EQ(seen.message, message);
        EXPECT_EQ(seen.wildcard, "Show File(*.s*)|*.s*");
        EXPECT_EQ(seen.style & (wxFD_SAVE | wxFD_OVERWRITE_PROMPT),
                  wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    }
    EXPECT_EQ(m_dir.Entries(), std::vector<wxString>{"source.show"})
        << "a cancelled save writes nothing";
}

TEST_F(SaveCommandsTest, RightAfterOpenTheWholeShowIsSelected) {
    OpenLongShow();
    // Begin with the start marker at 0 passes an end of 0: the whole show.
    // End with the end marker at the show length writes an empty file. Both
    // are saved only after the user was told.
    ExpectSaves({{ID_SAVE_BEGIN, 0, 0}, {ID_SAVE_SELECTION, 0, 6000}, {ID_SAVE_END, 6000, 6000}});
}

TEST_F(SaveCommandsTest, CommandsFollowTheDraggedMarkers) {
    OpenLongShow();
    DragMarker(Panel(), ColumnOf(Panel(), 6000), ColumnOf(Panel(), 5000));
    DragMarker(Panel(), ColumnOf(Panel(), 0), ColumnOf(Panel(), 2000));
    ASSERT_EQ(Panel()->GetStartMarker(), 2000u);
    ASSERT_EQ(Panel()->GetEndMarker(), 5000u);
    ExpectSaves(
        {{ID_SAVE_BEGIN, 0, 2000}, {ID_SAVE_SELECTION, 2000, 5000}, {ID_SAVE_END, 5000, 6000}});

    // The start marker dragged past the end one: the two change places.
    DragMarker(Panel(), ColumnOf(Panel(), 2000), ColumnOf(Panel(), 5500));
    ASSERT_EQ(Panel()->GetStartMarker(), 5000u);
    ASSERT_EQ(Panel()->GetEndMarker(), 5500u);
    ExpectSaves(
        {{ID_SAVE_BEGIN, 0, 5000}, {ID_SAVE_SELECTION, 5000, 5500}, {ID_SAVE_END, 5500, 6000}});

    // Both markers at one time: an empty selection.
    DragMarker(Panel(), ColumnOf(Panel(), 5500), ColumnOf(Panel(), 5000));
    ExpectSaves({{ID_SAVE_SELECTION, 5000, 5000}});

    // A marker dragged beyond the show's end is held at its length.
    MoveZoomSlider(m_frame->GetZoomSlider(), 10);
    DragMarker(Panel(), ColumnOf(Panel(), 5000), ColumnOf(Panel(), 7000));
    ASSERT_EQ(Panel()->GetEndMarker(), 6000u);
    ExpectSaves({{ID_SAVE_END, 6000, 6000}, {ID_SAVE_SELECTION, 5000, 6000}});
}

TEST_F(SaveCommandsTest, WithoutAShowEveryCommandWritesTheEmptyShow) {
    const std::vector<uint8_t> emptyShow(20, 0);
    WriteBytes(m_dir.File("broken.show"), {9, 9});
    for (bool afterFailedOpen : {false, true}) {
        if (afterFailedOpen) {
            LogCapture quiet;
            Open(m_dir.File("broken.show"));
        }
        for (int id : {ID_SAVE_BEGIN, ID_SAVE_SELECTION, ID_SAVE_END}) {
            EXPECT_EQ(Save(id, "empty.show", true), emptyShow) << "command " << id;
        }
    }
}

TEST_F(SaveCommandsTest, AFailedSaveIsReportedAndChangesNothing) {
    OpenLongShow();
    const wxString target = m_dir.File("no-such-folder/out.show");
    FlushRecordingLog log;
    RunFileCommand(m_frame, ID_SAVE_SELECTION, target);
    EXPECT_TRUE(log.HasError());
    EXPECT_TRUE(log.flushedWithMessages);
    EXPECT_NE(log.Text().find(target.utf8_string()), std::string::npos) << log.Text();
    EXPECT_FALSE(wxFileExists(target));
    EXPECT_EQ(m_frame->GetShowFile().ShowLength(), 6000u);
    EXPECT_EQ(Panel()->GetEndMarker(), 6000u);
}

TEST_F(SaveCommandsTest, SavingOverTheOpenFileKeepsTheShowOnScreen) {
    OpenLongShow();
    DragMarker(Panel(), ColumnOf(Panel(), 0), ColumnOf(Panel(), 1000));
    const std::vector<uint8_t> expected = Reference(1000, 6000);
    RunFileCommand(m_frame, ID_SAVE_SELECTION, Source());
    EXPECT_EQ(ReadBytes(Source()), expected);
    EXPECT_EQ(m_frame->GetShowFile().ShowLength(), 6000u);
    EXPECT_EQ(Panel()->GetStartMarker(), 1000u);
    EXPECT_EQ(m_frame->GetTitle(), wxString(kEditorTitle) + " - source");
}

// Open a show, zoom, drag both markers, save the selection and read it back:
// the excerpt replays the original levels shifted to its own start.
TEST_F(SaveCommandsTest, EditingSessionSavesAnExcerptThatReplaysTheOriginal) {
    OpenLongShow();
    MoveZoomSlider(m_frame->GetZoomSlider(), 10);  // 100 ms per column
    DragMarker(Panel(), kTraceLeft, kTraceLeft + 20);
    DragMarker(Panel(), kTraceLeft + 60, kTraceLeft + 50);
    ASSERT_EQ(Panel()->GetStartMarker(), 2000u);
    ASSERT_EQ(Panel()->GetEndMarker(), 5000u);

    RunFileCommand(m_frame, ID_SAVE_SELECTION, m_dir.File("excerpt.show"));

    dxShowFile original, excerpt;
    ASSERT_EQ(original.LoadShow(Source()), 0);
    ASSERT_EQ(excerpt.LoadShow(m_dir.File("excerpt.show")), 0);
    EXPECT_EQ(excerpt.ShowLength(), 3000u);
    for (uint32_t time : {1u, 499u, 501u, 1999u, 2001u, 2999u}) {
        SCOPED_TRACE(time);
        std::vector<int> expected = LevelsAt(original, 2000 + time);
        for (int& level : expected) {
            level = std::max(level, 0);  // the snapshot sets every channel
        }
        EXPECT_EQ(LevelsAt(excerpt, time), expected);
    }
}

// Save Without Selection writes what `tavrin-show cut --remove` writes for
// the markers, byte for byte, and the result plays the show with the
// selection taken out. A selection of no time or of the whole show is
// announced first; the file then holds the whole show or nothing.
TEST_F(SaveCommandsTest, SaveWithoutSelectionWritesWhatCutRemoveWrites) {
    OpenLongShow();
    Panel()->SetMarkers(1000, 2500);
    const FileDialogSeen seen =
        RunFileCommand(m_frame, ID_SAVE_WITHOUT_SELECTION, m_dir.File("any.show"), wxID_CANCEL);
    EXPECT_EQ(seen.directory, m_dir.Path());
    EXPECT_EQ(seen.filename, "source-without-selection.show");
    const struct {
        uint32_t start, end;
        bool warned;
    } cases[] = {
        {1000, 2500, false}, {0, 2500, false}, {2500, 6000, false},
        {2600, 2600, true},  {0, 6000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << ".." << c.end);
        Panel()->SetMarkers(c.start, c.end);
        const std::vector<uint8_t> saved =
            Save(ID_SAVE_WITHOUT_SELECTION, "source-without-selection.show", c.warned);
        const std::string command =
            std::string("'") + TAVRIN_SHOW_PATH + "' cut '" + Source().utf8_string() + "' '" +
            m_dir.File("tool.show").utf8_string() + "' --remove --force --start " +
            std::to_string(c.start) + " --end " + std::to_string(c.end) + " 2>/dev/null";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
        EXPECT_EQ(saved, ReadBytes(m_dir.File("tool.show")));
    }

    // The selection 1000..2500 taken out: 2500 + y plays at 1000 + y.
    Panel()->SetMarkers(1000, 2500);
    RunFileCommand(m_frame, ID_SAVE_WITHOUT_SELECTION, m_dir.File("without.show"));
    dxShowFile original, without;
    ASSERT_EQ(original.LoadShow(Source()), 0);
    ASSERT_EQ(without.LoadShow(m_dir.File("without.show")), 0);
    EXPECT_EQ(without.ShowLength(), 4500u);
    for (uint32_t y : {1u, 1499u, 1501u, 3499u}) {
        SCOPED_TRACE(y);
        std::vector<int> expected = LevelsAt(original, 2500 + y);
        for (int& level : expected) {
            level = std::max(level, 0);  // the snapshot at 0 sets every channel
        }
        EXPECT_EQ(LevelsAt(without, 1000 + y), expected);
    }
}
