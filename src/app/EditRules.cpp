/*
 * Turns marker times, paths and save choices into the checks and texts that the edit and save
 * dialogs need. The functions work from their arguments and keep nothing between calls, so they
 * can be called in any order; DialogFolder also looks at the disk. EmptySaveWarning takes the two
 * markers in either order and asks SaveTimesFor for the range of an empty part, so that its words
 * match what the save will write.
 */
#include "EditRules.h"

#include <algorithm>
#include <string>

#include <wx/filename.h>

#include "dxMarkerEditing.h"
#include "dxShowTimeParse.h"
#include "dxShowViewGeometry.h"

// Writes `ms` only on success, so the caller's old value survives a refused text. Blanks around
// the text are stripped before it is parsed.
bool ParseMarkerTime(const wxString& text, uint32_t showLength, uint32_t& ms, wxString& error) {
    std::string reason;
    uint32_t time = 0;
    if (!dxParseShowTime(text.Strip(wxString::both).utf8_string(), time, reason)) {
        error = wxString::FromUTF8(reason);
        return false;
    }
    // A time equal to the length passes, so a marker can stand at the very end: in a show of 60000
    // ms, 60000 is taken and 60001 is refused.
    if (time > showLength) {
        error = wxString::Format("%s is past the show's end at %s", MarkerTimeText(time),
                                 MarkerTimeText(showLength));
        return false;
    }
    ms = time;
    return true;
}

// Each remainder drops the larger units before the division: 3725040 gives 1 hour, 125040 / 60000
// = 2 minutes, 5040 / 1000 = 5 seconds and 40 ms, so "1h02:05.040".
wxString MarkerTimeText(uint32_t ms) {
    return wxString::Format("%uh%02u:%02u.%03u", ms / 3600000, ms % 3600000 / 60000,
                            ms % 60000 / 1000, ms % 1000);
}

wxString FileDialogWildcard(const std::vector<FileFilter>& filters) {
    wxString wildcard;
    for (const FileFilter& filter : filters) {
        // The bar goes before each pair except the first, so two filters give "A|*.a|B|*.b" with
        // no empty entry at either end.
        wildcard += (wildcard.empty() ? "" : "|") + filter.label + "|" + filter.pattern;
    }
    return wildcard;
}

std::vector<FileFilter> ShowSaveFilters() {
    return {{"Show File(*.s*)", "*.s*", "show"}};
}

std::vector<FileFilter> ExportFilters() {
    // In the order of ExportChoiceForFilter.
    return {{"OLA show (*.ola)", "*.ola", "ola"},
            {"FSEQ sequence, zstd (*.fseq)", "*.fseq", "fseq"},
            {"FSEQ sequence, uncompressed (*.fseq)", "*.fseq", "fseq"}};
}

wxString OpenWildcard() {
    // The editor tells OLA shows and FSEQ sequences by their content; the
    // filters only help find them.
    return FileDialogWildcard({{"Show File(*.s*)", "*.s*", ""},
                               {"Shows, OLA shows and FSEQ sequences", "*.s*;*.ola;*.fseq", ""},
                               {"OLA shows (*.ola)", "*.ola", ""},
                               {"FSEQ sequences (*.fseq)", "*.fseq", ""},
                               {"All Files (*.*)", "*", ""}});
}

wxString SavePartName(SavePart part) {
    switch (part) {
        case SavePart::Begin:
            return "begin";
        case SavePart::Selection:
            return "selection";
        case SavePart::End:
            return "end";
        case SavePart::WithoutSelection:
            return "without-selection";
    }
    // Reached only by a value that no case above handles; a new SavePart without its own case
    // would be named "part".
    return "part";
}

wxString SuggestedFileName(const wxString& showPath, const wxString& part,
                           const wxString& extension) {
    // GetName drops the folder and only the last extension: "/shows/intro.v2.show" with "begin"
    // and "ola" gives "intro.v2-begin.ola".
    const wxString name = showPath.empty() ? wxString("show") : wxFileName(showPath).GetName();
    return name + "-" + part + (extension.empty() ? "" : "." + extension);
}

wxString CompleteExtension(const wxString& path, const wxString& extension) {
    if (extension.empty() || path.empty()) {
        return path;
    }
    // Text after a later dot counts as an extension: "scene1.5" stays as typed, while "scene1"
    // with "ola" becomes "scene1.ola".
    const wxFileName name(path);
    // A name that is all extension (".show") or ends in a folder is no bare name.
    if (name.HasExt() || name.GetName().empty()) {
        return path;
    }
    return path + "." + extension;
}

// After the swap the typed time belongs to the other marker, so `typed` appears twice: a start
// typed as 5000 over an end at 3000 leaves the start at 3000 and the end at 5000.
wxString MarkerSwapNote(bool typedStart, uint32_t typed, uint32_t other) {
    return typedStart ? "Start " + dxExactShowTime(typed) + " lies past the end marker at " +
                            dxExactShowTime(other) +
                            ": the markers were swapped, the end marker is now at " +
                            dxExactShowTime(typed)
                      : "End " + dxExactShowTime(typed) + " lies before the start marker at " +
                            dxExactShowTime(other) +
                            ": the markers were swapped, the start marker is now at " +
                            dxExactShowTime(typed);
}

wxString EmptySaveWarning(SavePart part, uint32_t startMarker, uint32_t endMarker,
                          uint32_t showLength) {
    const uint32_t first = std::min(startMarker, endMarker);
    const uint32_t last = std::max(startMarker, endMarker);
    wxString reason;
    switch (part) {
        case SavePart::Begin:
            if (first == 0) {
                reason = "The start marker stands at 0: nothing lies before it.";
            }
            break;
        case SavePart::Selection:
            if (first == last) {
                reason = "Both markers stand at " + dxExactShowTime(first) +
                         ": the selection holds no time.";
            }
            break;
        case SavePart::End:
            if (last >= showLength) {
                reason = "The end marker stands at the show's end (" + dxExactShowTime(showLength) +
                         "): nothing follows it.";
            }
            break;
        case SavePart::WithoutSelection:
            // Taken as dxSaveShowWithout takes them: clamped to the show.
            if (std::min(first, showLength) >= std::min(last, showLength)) {
                // Unequal markers get here only when both lie at or past the end: in a show of
                // 10000 ms, 12000 and 15000 both clamp to 10000.
                return (first == last ? "Both markers stand at " + dxExactShowTime(first) +
                                            ": the selection holds no time, so nothing is "
                                            "taken out."
                                      : wxString("The selection lies past the show's end: "
                                                 "nothing is taken out.")) +
                       "\nThe file will hold the whole show.";
            }
            // Tested after the empty selection, so a show of length 0 has already returned above.
            if (first == 0 && last >= showLength) {
                return "The selection takes in the whole show: nothing is left.\n"
                       "The file will be empty.";
            }
            break;
    }
    // No reason means that the part holds some time, and the empty result tells the caller to save
    // without a warning.
    if (reason.empty()) {
        return reason;
    }
    const SaveTimes times = SaveTimesFor(part, startMarker, endMarker, showLength);
    // An end of 0 asks dxShowFile::SaveShow for the whole show.
    return reason +
           (times.end == 0 ? "\nThe file will hold the whole show." : "\nThe file will be empty.");
}

wxString DialogFolder(const wxString& openShowPath, const wxString& lastFolder) {
    if (!openShowPath.empty()) {
        const wxString folder = wxFileName(openShowPath).GetPath();
        // A bare file name has no folder, and a folder may have gone since the show was opened;
        // both fall back to `lastFolder`.
        if (!folder.empty() && wxFileName::DirExists(folder)) {
            return folder;
        }
    }
    return lastFolder;
}
