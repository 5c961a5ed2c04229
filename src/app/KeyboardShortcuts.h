// The keys of the editor, as Help > Keyboard Shortcuts lists them.
#pragma once

#include <wx/string.h>

// Command of Help > Keyboard Shortcuts.
enum { ID_KEYBOARD_SHORTCUTS = 6043 };

// One line per key or key pair: "keys<TAB>what they do".
wxString KeyboardShortcutsText();
