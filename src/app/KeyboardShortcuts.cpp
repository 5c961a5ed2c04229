/*
 * Holds the shortcut table and shows it in a dialog. The constructor walks the table once, makes
 * two labels for each entry and adds them both to a two-column grid and to m_cells, so the screen
 * and GetCell follow the table's order. The table is only text: changing an entry here changes
 * what is listed, not what a key does.
 */
#include "KeyboardShortcuts.h"

#include <wx/sizer.h>
#include <wx/stattext.h>

const std::vector<KeyboardShortcut>& KeyboardShortcuts() {
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    static const std::vector<KeyboardShortcut> shortcuts = {
        {"wheel", "scroll the channel rows, 3 a notch"},
        {"Shift+wheel, horizontal wheel or touchpad", "scroll time by a tenth of the visible span"},
        {"Ctrl+wheel",
         "zoom in or out by one slider position, keeping the time under the pointer in place"},
        {"Left / Right", "scroll time by a tenth of the visible span"},
        {"Up / Down", "scroll one channel"},
        {"Page Up / Page Down", "scroll a page of channels"},
        {"Home / End", "go to the start / end of the show"},
        {"+ (or =) / -", "zoom in / out by one slider position around the middle of the view"},
        {"[ / ]", "move the start marker one pixel column left / right"},
        {"{ / } (Shift+[ / Shift+])", "move the start marker to the record time before / after it"},
        {", / .", "move the end marker one pixel column left / right"},
        {"< / > (Shift+, / Shift+.)", "move the end marker to the record time before / after it"},
        {"Ctrl+Z", "undo the last marker change"},
        {"Ctrl+Shift+Z or Ctrl+Y", "redo it"},
        {"Ctrl+O, Ctrl+Q", "File > Open, File > Exit"},
        {"Ctrl+U", "View > Only Channels in Use (on / off)"},
        {"Ctrl+G", "View > Go to Channel..."},
        {"Space", "Play > Play Selection: play the selection to olad, or stop playing"},
        {"Shift+Space", "Play > Loop Selection: play the selection again and again"},
        {"Esc", "Play > Stop"},
    };
    return shortcuts;
}

KeyboardShortcutsDialog::KeyboardShortcutsDialog(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "Keyboard Shortcuts") {
    wxBoxSizer* column = new wxBoxSizer(wxVERTICAL);
    column->Add(new wxStaticText(this, wxID_ANY,
                                 "The keys work while the view has the keyboard (it has it "
                                 "unless you are using the zoom slider)."),
                0, wxALL, 10);
    // A grid keeps both columns aligned whatever the font's widths.
    wxFlexGridSizer* table = new wxFlexGridSizer(2, wxSize(24, 4));
    for (const KeyboardShortcut& shortcut : KeyboardShortcuts()) {
        wxStaticText* keys = new wxStaticText(this, wxID_ANY, shortcut.keys);
        keys->SetFont(keys->GetFont().Bold());
        wxStaticText* action = new wxStaticText(this, wxID_ANY, shortcut.action);
        // The grid fills row by row, so the keys must be added before the action.
        table->Add(keys, 0, wxALIGN_LEFT);
        table->Add(action, 0, wxALIGN_LEFT);
        // Same order as the grid: entry n has its keys at 2n and its action at 2n + 1.
        m_cells.push_back(keys);
        m_cells.push_back(action);
    }
    column->Add(table, 0, wxLEFT | wxRIGHT, 10);
    column->Add(CreateSeparatedButtonSizer(wxOK), 0, wxEXPAND | wxALL, 10);
    SetSizerAndFit(column);
}

wxWindow* KeyboardShortcutsDialog::GetCell(size_t row, int column) const {
    // Row 3, column 1 gives index 7. The 20 entries make 40 cells, so row 20 gives 40 and returns
    // null. Only the index is checked, so column must be 0 or 1.
    const size_t index = row * 2 + size_t(column);
    return index < m_cells.size() ? m_cells[index] : nullptr;
}
