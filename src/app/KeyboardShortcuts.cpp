#include "KeyboardShortcuts.h"

wxString KeyboardShortcutsText() {
    static const char* const lines[][2] = {
        {"Left / Right", "scroll time by a tenth of the visible span"},
        {"Up / Down", "scroll one channel"},
        {"Page Up / Page Down", "scroll a page of channels"},
        {"Home / End", "go to the start / end of the show"},
        {"+ (or =) / -", "zoom in / out around the middle of the view"},
        {"[ / ]", "start marker one pixel column left / right"},
        {"{ / }  (Shift+[ / Shift+])", "start marker to the record time before / after it"},
        {", / .", "end marker one pixel column left / right"},
        {"< / >  (Shift+, / Shift+.)", "end marker to the record time before / after it"},
        {"Ctrl+Z", "undo the last marker change"},
        {"Ctrl+Shift+Z or Ctrl+Y", "redo it"},
        {"Ctrl+O, Ctrl+Q", "File > Open, File > Exit"},
        {"wheel / Shift+wheel", "scroll channels / time"},
        {"Ctrl+wheel", "zoom around the pointer"},
    };
    wxString text =
        "The keys work while the view has the keyboard (it has it unless\n"
        "you are using the zoom slider).\n\n";
    for (const auto& line : lines) {
        text += wxString(line[0]) + "\t" + line[1] + "\n";
    }
    return text;
}
