// The editor's side of OLA show and FSEQ import and export: file-dialog
// filters, progress dialogs that can cancel, and the messages.
#pragma once

#include <cstdint>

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

// True when the file opens as an OLA show or an FSEQ sequence.
bool IsExchangeFile(const wxString& path);

// Imports the file into `show` with a progress dialog that can cancel.
// Errors and warnings go to the active log; false (the show then empty) on
// an error or a cancel.
bool ImportIntoShow(wxWindow* parent, const wxString& path, dxShowFile& show);

// Exports [start, end) of the show to `path` with a progress dialog that
// can cancel; nothing is written on a cancel or an error (logged).
bool ExportShowPart(wxWindow* parent, const dxShowFile& show, uint32_t start, uint32_t end,
                    const wxString& path, ExportChoice choice);
