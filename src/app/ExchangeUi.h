// The editor's side of OLA show and FSEQ import and export: file-dialog
// filters, progress dialogs that can cancel, and the messages.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <wx/string.h>

#include "dxShowExchange.h"
#include "dxShowFile.h"

class wxWindow;

// The format and compression that each filter of the Export Selection
// dialog (ExportFilters) stands for.
struct ExportChoice {
    dxExchangeFormat format;
    bool zstd;
};
ExportChoice ExportChoiceForFilter(int filterIndex);

// Where the show's channels lie in an FSEQ sequence: a show imported from
// one goes back to the same place when a part of it is exported.
struct FseqPlacement {
    bool fromSequence = false;  // the show was imported from an FSEQ file
    uint32_t firstChannel = 1;
    uint32_t channels = 0;  // 0: the fewest that hold the show's channels
    std::string media;      // the sequence's media file
};

// True when the file opens as an OLA show or an FSEQ sequence.
bool IsExchangeFile(const wxString& path);

// Asked before an import that has a choice to make (a sequence wider than
// a show, an OLA show of more than four universes): fills in the options,
// which hold the tool's defaults; false cancels the import.
using ImportChooser = std::function<bool(const dxImportChoices&, dxImportOptions&)>;

// How long an import or export runs before its progress dialog appears, so
// that small files come and go without a flash of it.
constexpr int kExchangeProgressDelayMs = 300;

// Imports the file into `show` with a progress dialog that can cancel.
// Errors and warnings go to the active log; false (the show then empty) on
// an error or a cancel. `placement` is where an FSEQ file's channels came
// from.
bool ImportIntoShow(wxWindow* parent, const wxString& path, dxShowFile& show,
                    FseqPlacement& placement, const ImportChooser& choose = {},
                    int progressDelayMs = kExchangeProgressDelayMs);

// The import dialog: which channels of a wide sequence, or which four
// universes of an OLA show, become the show's. False when cancelled.
bool AskImportOptions(wxWindow* parent, const wxString& name, const dxImportChoices& choices,
                      dxImportOptions& options);

// Asks for the first channel and channel count of an FSEQ export, offering
// `placement`'s. False when cancelled.
bool AskFseqPlacement(wxWindow* parent, FseqPlacement& placement);

// Exports [start, end) of the show to `path` with a progress dialog that
// covers the write and can cancel until the file is complete; nothing is
// written on a cancel or an error (logged).
bool ExportShowPart(wxWindow* parent, const dxShowFile& show, uint32_t start, uint32_t end,
                    const wxString& path, ExportChoice choice, const FseqPlacement& placement = {},
                    int progressDelayMs = kExchangeProgressDelayMs);
