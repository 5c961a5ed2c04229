// Import of OLA show files and FSEQ sequences into shows, and export of a
// show, or the part between two times, to either. Everything works on bytes
// in memory; the callers read and write the files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include <wx/string.h>

#include "dxAtomicFile.h"
#include "dxShowFile.h"

enum class dxExchangeFormat { Unknown, Ola, Fseq };

// Told by content, never by name.
dxExchangeFormat dxDetectExchangeFormat(const uint8_t* data, size_t size);

// Told now and then how far the work is; false cancels it.
using dxExchangeProgress = std::function<bool(uint64_t done, uint64_t total)>;

struct dxImportOptions {
    // OLA: the universe numbers that become universes 1 to 4 (up to four);
    // empty: the first four numbers of the file in ascending order.
    std::vector<uint32_t> universes;
    // FSEQ: the sequence channel (from 1) that becomes channel 1.1.
    uint32_t firstChannel = 1;
    // FSEQ: the most bytes of frames read, a guard for hostile files.
    uint64_t maxFrameBytes = uint64_t(64) << 30;
};

struct dxImportResult {
    bool ok = false;
    bool cancelled = false;
    wxString error;                  // names the file and the line or offset
    std::vector<wxString> warnings;  // e.g. frames of universes left out
    dxExchangeFormat format = dxExchangeFormat::Unknown;
    uint64_t sourceFrames = 0;  // frames read from the source
    uint64_t records = 0;       // frame records written, the end record not counted
    std::vector<uint8_t> show;  // the show file, when ok
};

// OLA: each frame plays at the sum of the waits before it; the show lasts
// until the last frame plus the wait after it. FSEQ: frame i plays at
// i x step; sequence channel firstChannel - 1 + c becomes flat channel c;
// the show lasts until the last frame plus one step. The levels the show
// gives at any time are the source's at that time.
dxImportResult dxImportShow(const uint8_t* data, size_t size, const wxString& name,
                            const dxImportOptions& options,
                            const dxExchangeProgress& progress = {});

struct dxExportOptions {
    dxExchangeFormat format = dxExchangeFormat::Fseq;
    uint32_t start = 0;
    uint32_t end = 0;   // 0: the show length
    uint32_t step = 0;  // ms; 0: dxDefaultExportStep
    bool zstd = false;  // FSEQ only
    // OLA: the universe numbers that universes 1 to 4 are written as.
    std::vector<uint32_t> olaUniverses = {1, 2, 3, 4};
};

struct dxExportResult {
    bool ok = false;
    bool cancelled = false;
    wxString error;
    uint32_t step = 0;    // the step used
    uint64_t frames = 0;  // FSEQ: frames; OLA: frame lines
    std::vector<uint8_t> bytes;
};

constexpr uint32_t kExportMinStep = 10;
constexpr uint32_t kFseqMaxStep = 255;

// The most common interval between successive record times in [start, end),
// at least 10 ms (25 ms when the part has fewer than two times); at most
// 255 for FSEQ.
uint32_t dxDefaultExportStep(const dxShowFile& show, uint32_t start, uint32_t end,
                             dxExchangeFormat format);

// Samples the part [start, end) every step: frame k holds the levels the
// walker gives at start + (k + 1) x step (clipped to end), that is those of
// every record before the end of the frame's step, so the exported file
// played back gives the show's levels at every step time. Channels without
// a level are written as 0. FSEQ: 2048 channels, version 2.0. OLA: a frame
// line for each universe whose levels changed (each universe with a level
// at the first frame), 512 levels, closed by the wait to the end.
dxExportResult dxExportShow(const dxShowFile& show, const dxExportOptions& options,
                            const dxExchangeProgress& progress = {});

// Reads a whole file to import: only a regular file, read in full. False
// after logging the reason (wxLogError), naming the file.
bool dxReadExchangeFile(const wxString& path, std::vector<uint8_t>& bytes);

// Writes `bytes` to `path` with the one atomic writer (dxAtomicFile): the
// file appears complete or not at all; KeepExisting never replaces a file.
// False after the writer has logged the reason.
bool dxWriteExchangeFile(const wxString& path, const std::vector<uint8_t>& bytes,
                         dxReplaceMode mode);
