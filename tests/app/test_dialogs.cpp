// The dialogs of the editor: every dialog that writes a file follows one
// rule; the captions of message boxes; the list of keys.
#include <algorithm>
#include <fstream>
#include <memory>
#include <set>
#include <string>

#include <wx/accel.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>

#include "AppTestSupport.h"
#include "EditRules.h"
#include "KeyboardShortcuts.h"
#include "dxShowExchange.h"

using namespace app_testing;
using namespace testing_support;

namespace {

using Dialogs = FrameTest;

// Notes the caption and text of the message boxes shown, answering each with
// `answer`.
class ReadMessageBox : public wxExpectModalBase<wxMessageDialog, ReadMessageBox> {
public:
    ReadMessageBox(wxString* caption, wxString* text, int answer)
        : m_caption(caption), m_text(text), m_answer(answer) {}

protected:
    int OnInvoked(wxMessageDialog* dialog) const override {
        *m_caption = dialog->GetTitle();
        *m_text = dialog->GetMessage();
        return m_answer;
    }

private:
    wxString* m_caption;
    wxString* m_text;
    int m_answer;
};

// Notes the rows of the Keyboard Shortcuts dialog and where each cell stands.
struct ShortcutsSeen {
    std::vector<std::pair<wxString, wxString>> rows;
    std::set<int> keyColumnLefts;
    std::set<int> actionColumnLefts;
    int widestKeysRight = 0;
};
class ReadShortcuts : public wxExpectModalBase<KeyboardShortcutsDialog, ReadShortcuts> {
public:
    explicit ReadShortcuts(ShortcutsSeen* seen) : m_seen(seen) {}

protected:
    int OnInvoked(KeyboardShortcutsDialog* dialog) const override {
        for (size_t row = 0; dialog->GetCell(row, 0) != nullptr; ++row) {
            const wxWindow* keys = dialog->GetCell(row, 0);
            const wxWindow* action = dialog->GetCell(row, 1);
            m_seen->rows.emplace_back(keys->GetLabel(), action->GetLabel());
            m_seen->keyColumnLefts.insert(keys->GetPosition().x);
            m_seen->actionColumnLefts.insert(action->GetPosition().x);
            m_seen->widestKeysRight = std::max(m_seen->widestKeysRight, keys->GetRect().GetRight());
        }
        return wxID_OK;
    }

private:
    ShortcutsSeen* m_seen;
};

// The rows of the README's key table: "| input | does |" lines under the
// "### Mouse and keyboard" heading.
std::vector<std::pair<wxString, wxString>> ReadmeKeyTable() {
    std::ifstream readme(TAVRIN_SOURCE_DIR "/README.md");
    std::vector<std::pair<wxString, wxString>> rows;
    std::string line;
    bool inSection = false;
    while (std::getline(readme, line)) {
        if (line.rfind("### ", 0) == 0) {
            inSection = line == "### Mouse and keyboard";
            continue;
        }
        if (!inSection || line.rfind("| ", 0) != 0 || line.rfind("| ---", 0) == 0 ||
            line == "| input | does |") {
            continue;
        }
        const size_t middle = line.find(" | ");
        const size_t end = line.rfind(" |");
        if (middle == std::string::npos || end <= middle) {
            ADD_FAILURE() << "a key table row without two cells: " << line;
            continue;
        }
        rows.emplace_back(wxString::FromUTF8(line.substr(2, middle - 2)),
                          wxString::FromUTF8(line.substr(middle + 3, end - middle - 3)));
    }
    return rows;
}

}  // namespace

// Open, the three saves and Export Selection: each dialog starts in the
// show's folder and suggests NAME-PART.EXT, so that taking the suggestion
// (Return) writes it there; a bare name typed gets the chosen filter's
// extension.
TEST_F(Dialogs, EveryFileDialogFollowsOneRule) {
    LongShow().WriteTo(Source());
    const FileDialogSeen open = RunFileCommand(m_frame, wxID_OPEN, Source());
    ASSERT_EQ(m_frame->GetFileName(), Source());
    EXPECT_EQ(open.wildcard, OpenWildcard());
    Panel()->SetMarkers(1000, 2500);

    const struct {
        int command;
        const char* suggested;
        const char* typed;  // empty: the suggestion taken
        int filter;
        const char* written;
        uint32_t start, end;  // what a show written holds
    } cases[] = {
        {ID_SAVE_BEGIN, "source-begin.show", "", 0, "source-begin.show", 0, 1000},
        {ID_SAVE_SELECTION, "source-selection.show", "cut", 0, "cut.show", 1000, 2500},
        {ID_SAVE_END, "source-end.show", "", 0, "source-end.show", 2500, 6000},
        {ID_EXPORT_SELECTION, "source-selection.ola", "", 0, "source-selection.ola", 0, 0},
        {ID_EXPORT_SELECTION, "source-selection.ola", "exp-sel", 0, "exp-sel.ola", 0, 0},
        {ID_EXPORT_SELECTION, "source-selection.ola", "exp-sel", 2, "exp-sel.fseq", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        FileDialogSeen seen;
        const wxString answered = m_dir.File(*c.typed != 0 ? c.typed : c.suggested);
        m_frame->answeredFilter = c.filter;
        wxTEST_DIALOG(SendMenu(m_frame, c.command),
                      AnswerFileDialog(m_frame, answered, wxID_OK, &seen));
        EXPECT_EQ(seen.directory, m_dir.Path());
        EXPECT_EQ(seen.filename, c.suggested);
        ASSERT_TRUE(wxFileExists(m_dir.File(c.written)));
        const std::vector<uint8_t> bytes = ReadBytes(m_dir.File(c.written));
        if (c.command == ID_EXPORT_SELECTION) {
            EXPECT_EQ(seen.wildcard, FileDialogWildcard(ExportFilters()));
            EXPECT_EQ(dxDetectExchangeFormat(bytes.data(), bytes.size()),
                      c.filter == 0 ? dxExchangeFormat::Ola : dxExchangeFormat::Fseq);
        } else {
            EXPECT_EQ(seen.wildcard, FileDialogWildcard(ShowSaveFilters()));
            EXPECT_EQ(bytes, Reference(c.start, c.end));
        }
    }
    EXPECT_FALSE(wxFileExists(m_dir.File("cut")));
    EXPECT_FALSE(wxFileExists(m_dir.File("exp-sel")));
}

// With no show open the dialogs start in the folder used last, and name the
// show "show".
TEST_F(Dialogs, WithoutAShowTheLastFolderAndAPlainName) {
    TempDir other;
    FileDialogSeen seen;
    // Warned first: the empty show's selection holds no time.
    wxTEST_DIALOG(SendMenu(m_frame, ID_SAVE_SELECTION), wxExpectModal<wxMessageDialog>(wxID_OK),
                  AnswerFileDialog(m_frame, other.File("first"), wxID_OK, &seen));
    EXPECT_EQ(seen.filename, "show-selection.show");
    EXPECT_TRUE(wxFileExists(other.File("first.show")));
    wxTEST_DIALOG(SendMenu(m_frame, ID_EXPORT_SELECTION),
                  AnswerFileDialog(m_frame, m_dir.File("x"), wxID_CANCEL, &seen));
    EXPECT_EQ(seen.filename, "show-selection.ola");
    EXPECT_EQ(seen.directory, other.Path());
}

// Message boxes carry the program's name, "Tavrin Edit", not the
// executable's; the main window keeps its title.
TEST_F(Dialogs, MessageBoxesAreCaptionedWithTheProgramsName) {
    EXPECT_EQ(wxTheApp->GetAppDisplayName(), "Tavrin Edit");
    EXPECT_EQ(m_frame->GetTitle(), kEditorTitle);
    LongShow().WriteTo(Source());
    Open(Source());

    // The warning before an empty save, and the question before a completed
    // name replaces a file.
    wxString caption;
    wxString text;
    wxTEST_DIALOG(SendMenu(m_frame, ID_SAVE_END), ReadMessageBox(&caption, &text, wxID_CANCEL));
    EXPECT_EQ(caption, "Tavrin Edit");
    EXPECT_NE(text.Find("nothing follows it"), wxNOT_FOUND) << text;

    WriteBytes(m_dir.File("taken.show"), {});
    Panel()->SetMarkers(1000, 2000);
    caption.clear();
    wxTEST_DIALOG(SendMenu(m_frame, ID_SAVE_SELECTION),
                  AnswerFileDialog(m_frame, m_dir.File("taken")),
                  ReadMessageBox(&caption, &text, wxID_NO));
    EXPECT_EQ(caption, "Tavrin Edit");
    EXPECT_EQ(text, "taken.show already exists. Replace it?");
    EXPECT_TRUE(ReadBytes(m_dir.File("taken.show")).empty());
}

// Help > Keyboard Shortcuts lists every key of the README's table, in two
// aligned columns, and every shortcut of the menus.
TEST_F(Dialogs, KeyboardShortcutsListEveryKeyInAlignedColumns) {
    ShortcutsSeen seen;
    wxTEST_DIALOG(SendMenu(m_frame, ID_KEYBOARD_SHORTCUTS), ReadShortcuts(&seen));

    const std::vector<std::pair<wxString, wxString>> readme = ReadmeKeyTable();
    ASSERT_FALSE(readme.empty()) << "no key table in the README";
    EXPECT_EQ(seen.rows, readme) << "the README's key table and the program's differ";

    EXPECT_EQ(seen.keyColumnLefts.size(), 1u) << "the keys column is ragged";
    EXPECT_EQ(seen.actionColumnLefts.size(), 1u) << "the second column is ragged";
    EXPECT_LT(seen.widestKeysRight, *seen.actionColumnLefts.begin());

    // Each menu shortcut is listed, as the menu writes it.
    std::vector<wxString> listedKeys;
    for (const auto& row : seen.rows) {
        listedKeys.push_back(row.first);
    }
    wxMenuBar* bar = m_frame->GetMenuBar();
    for (size_t m = 0; m < bar->GetMenuCount(); ++m) {
        for (const wxMenuItem* item : bar->GetMenu(m)->GetMenuItems()) {
            std::unique_ptr<wxAcceleratorEntry> accel(item->GetAccel());
            if (!accel) {
                continue;
            }
            const wxString key = accel->ToString();
            const bool listed =
                std::any_of(listedKeys.begin(), listedKeys.end(),
                            [&](const wxString& keys) { return keys.Find(key) != wxNOT_FOUND; });
            EXPECT_TRUE(listed) << key << " of " << item->GetItemLabelText();
        }
    }
}
