// Rules of the editor's Edit menu and save dialogs: plain functions, wxBase
// only, so that tests use them without a display.
#pragma once

#include <cstdint>
#include <vector>

#include <wx/string.h>

#include "TavrinEditFrame.h"

// A marker time typed by the user, in any form `tavrin-show` takes
// (milliseconds, 0h01:05.3, 1:05.3, 65.325). Refused, with the reason in
// `error`: text that is no time, and a time past the show's end.
bool ParseMarkerTime(const wxString& text, uint32_t showLength, uint32_t& ms, wxString& error);

// A time to the millisecond as the marker dialogs show it: "0h01:05.325".
wxString MarkerTimeText(uint32_t ms);

// One filter of a dialog that writes a file: its label and pattern as the
// dialog lists them, and the extension (without the dot) that a name typed
// without one gets while the filter is chosen.
struct FileFilter {
    wxString label;
    wxString pattern;
    wxString extension;
};
// The toolkit's wildcard text of `filters`, in order.
wxString FileDialogWildcard(const std::vector<FileFilter>& filters);

// The filters of the save commands and of Export Selection.
std::vector<FileFilter> ShowSaveFilters();
std::vector<FileFilter> ExportFilters();
// The filters of File > Open, first the show filter of old.
wxString OpenWildcard();

// The part of the show a save command writes, as its suggested name says it:
// "begin", "selection", "end", "without-selection".
wxString SavePartName(SavePart part);

// The name a dialog that writes `part` of the open show suggests:
// "NAME-PART.EXTENSION", NAME being the open show's name without its
// extension, or "show" without an open show.
wxString SuggestedFileName(const wxString& showPath, const wxString& part,
                           const wxString& extension);

// The path written for the path chosen: `extension` added to a file name
// typed without one; any name with an extension is kept as typed.
wxString CompleteExtension(const wxString& path, const wxString& extension);

// What the status bar says when a typed time put the markers in the other
// order: a start at `typed` past the end marker at `other`, or an end before
// the start marker.
wxString MarkerSwapNote(bool typedStart, uint32_t typed, uint32_t other);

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
