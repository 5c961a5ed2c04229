// Rules of the editor's Edit menu and save dialogs: plain functions, wxBase
// only, so that tests use them without a display.
#pragma once

#include <cstdint>

#include <wx/string.h>

#include "TavrinEdit.h"

// A marker time typed by the user, in any form `tavrin-show` takes
// (milliseconds, 0h01:05.3, 1:05.3, 65.325). Refused, with the reason in
// `error`: text that is no time, and a time past the show's end.
bool ParseMarkerTime(const wxString& text, uint32_t showLength, uint32_t& ms, wxString& error);

// A time to the millisecond as the marker dialogs show it: "0h01:05.325".
wxString MarkerTimeText(uint32_t ms);

// The name a save dialog suggests: the open show's name with "-begin",
// "-selection", "-end" or "-without-selection" and ".show"; "show-..."
// without an open show.
wxString SuggestedSaveName(const wxString& showPath, SavePart part);

// The path a save writes to: ".show" added to a file name typed without an
// extension while the show filter is chosen.
wxString CompleteShowExtension(const wxString& path, bool showFilterChosen);

// What the user is told before a save whose part holds no time: why it is
// empty, and what the file will then hold (nothing, or by the save rule of an
// end of 0 the whole show); for WithoutSelection, before one that writes
// the whole show or nothing. Empty otherwise.
wxString EmptySaveWarning(SavePart part, uint32_t startMarker, uint32_t endMarker,
                          uint32_t showLength);

// The folder a file dialog starts in: the open show's folder, else the last
// folder used (empty: the toolkit's choice).
wxString DialogFolder(const wxString& openShowPath, const wxString& lastFolder);

// Commands of the Edit menu besides the toolkit's Undo, Redo and Select All.
enum { ID_SET_START_MARKER = 6040, ID_SET_END_MARKER = 6041, ID_SNAP_TO_FRAMES = 6042 };
