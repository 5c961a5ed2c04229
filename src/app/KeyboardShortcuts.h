// The keys of the editor: one table that Help > Keyboard Shortcuts lists and
// that the README's key table follows.
#pragma once

#include <vector>

#include <wx/dialog.h>
#include <wx/string.h>

// Command of Help > Keyboard Shortcuts.
enum { ID_KEYBOARD_SHORTCUTS = 6043 };

struct KeyboardShortcut {
    const char* keys;
    const char* action;
};

// Every key and pointer input of the editor, in the order they are listed.
const std::vector<KeyboardShortcut>& KeyboardShortcuts();

// Lists KeyboardShortcuts() in two columns, the inputs left, what they do
// right, each column aligned.
class KeyboardShortcutsDialog : public wxDialog {
public:
    explicit KeyboardShortcutsDialog(wxWindow* parent);

    // The text of row `row` in column 0 (keys) or 1 (what they do), as shown.
    wxWindow* GetCell(size_t row, int column) const;

private:
    std::vector<wxWindow*> m_cells;
};
