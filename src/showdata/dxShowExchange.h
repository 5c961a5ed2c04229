// Import of OLA show files and FSEQ sequences into shows, and export of a
// show, or the part between two times, to either. Everything works on bytes
// in memory or read from a file in pieces; the callers write the files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <wx/string.h>

#include "dxAtomicFile.h"
#include "dxInputSource.h"
#include "dxShowFile.h"

enum class dxExchangeFormat { Unknown, Ola, Fseq };

// Told by content, never by name.
dxExchangeFormat dxDetectExchangeFormat(const uint8_t* data, size_t size);
dxExchangeFormat dxDetectExchangeFormat(dxInputSource& input);

// Told now and then how far the work is; false cancels it.
using dxExchangeProgress = std::function<bool(uint64_t done, uint64_t total)>;

struct dxImportOptions {
    // OLA: the universe numbers that become universes 1 to 4 (up to four);
    // empty: the first four numbers of the file in ascending order.
    std::vector<uint32_t> universes;
    // FSEQ: the sequence channel (from 1) that becomes channel 1.1.
    uint32_t firstChannel = 1;
    // FSEQ, in place of firstChannel: the sequence channel (from 1) where
    // each of the show's universes 1 to 4 starts (0: the universe stays
    // empty), each taking universeSize channels from there.
    std::vector<uint32_t> map;
    uint32_t universeSize = dxShowFile::kUniverseChannels;
    // FSEQ: the most bytes of frames read, a guard for hostile files.
    uint64_t maxFrameBytes = uint64_t(64) << 30;
};

struct dxImportResult {
    bool ok = false;
    bool cancelled = false;
    wxString error;                  // names the file and the line or offset
    std::vector<wxString> warnings;  // e.g. frames of universes left out
    dxExchangeFormat format = dxExchangeFormat::Unknown;
    uint64_t sourceFrames = 0;    // frames read from the source
    uint64_t records = 0;         // frame records written, the end record not counted
    uint32_t sourceChannels = 0;  // FSEQ: channels per frame of the sequence
    uint32_t firstChannel = 1;    // FSEQ: the sequence channel that became 1.1
    std::string media;            // FSEQ: its "mf" header
    std::vector<uint8_t> show;    // the show file, when ok
};

// OLA: each frame plays at the sum of the waits before it; the show lasts
// until the last frame plus the wait after it, or plus the file's typical
// frame interval when it gives none (see dxReadOlaShow). FSEQ: frame i plays at
// i x step; sequence channel firstChannel - 1 + c becomes flat channel c
// (or the map places each universe); the show lasts until the last frame
// plus one step. A sequence holding none of the channels asked for is
// refused; one holding channels the show leaves out gives a warning with
// their count. The levels the show
// gives at any time are the source's at that time.
// A lack of memory is an error naming the file and the step; so is a
// failed read of a file (one that another program shortened meanwhile).
dxImportResult dxImportShow(dxInputSource& input, const wxString& name,
                            const dxImportOptions& options,
                            const dxExchangeProgress& progress = {});
dxImportResult dxImportShow(const uint8_t* data, size_t size, const wxString& name,
                            const dxImportOptions& options,
                            const dxExchangeProgress& progress = {});

// What an import has to choose from, when there is more than a show holds.
struct dxImportChoices {
    dxExchangeFormat format = dxExchangeFormat::Unknown;
    uint32_t sequenceChannels = 0;       // FSEQ: past the highest channel it holds
    std::vector<uint32_t> olaUniverses;  // OLA: its universe numbers, ascending
    bool ok = false;                     // read; false on a bad file or a cancel
    // More channels or universes than the show holds: a choice to make.
    bool Choice() const {
        return sequenceChannels > dxShowFile::kChannels ||
               olaUniverses.size() > dxShowFile::kUniverses;
    }
};

// Reads an FSEQ header, or an OLA show's universe numbers (a quick pass over
// its lines, which it does not check). ok false for a bad FSEQ header or a
// cancel: the import that follows says what is wrong.
dxImportChoices dxFindImportChoices(dxInputSource& input, const dxExchangeProgress& progress = {});
dxImportChoices dxFindImportChoices(const uint8_t* data, size_t size,
                                    const dxExchangeProgress& progress = {});

struct dxExportOptions {
    dxExchangeFormat format = dxExchangeFormat::Fseq;
    uint32_t start = 0;
    uint32_t end = 0;  // 0: the show length
    // ms; 0: FSEQ dxDefaultExportStep, OLA every record at its own time
    uint32_t step = 0;
    bool zstd = false;  // FSEQ only
    // FSEQ: the sequence channel (from 1) that the show's channel 1.1 is.
    uint32_t firstChannel = 1;
    // FSEQ: channels per frame; 0: firstChannel - 1 + 2048, the fewest that
    // hold the show's channels. Sequence channels the show has not are 0.
    uint32_t channels = 0;
    // FSEQ: only the channels with a level in the part, as sparse ranges
    // (channels is then not used).
    bool sparse = false;
    std::string media;      // FSEQ: the media file named in an "mf" header
    uint64_t uniqueId = 0;  // FSEQ: 0 for the time of the export in microseconds
    // OLA: the universe numbers that universes 1 to 4 are written as.
    std::vector<uint32_t> olaUniverses = {1, 2, 3, 4};
};

struct dxExportResult {
    bool ok = false;
    bool cancelled = false;
    wxString error;
    std::vector<wxString> warnings;  // e.g. a show length far past the last record
    uint32_t step = 0;               // the step used; 0 for OLA as recorded
    uint64_t frames = 0;             // FSEQ: frames; OLA: frame lines
    std::vector<uint8_t> bytes;
};

constexpr uint32_t kExportMinStep = 10;
constexpr uint32_t kFseqMaxStep = 255;

// The most common interval between successive record times in [start, end),
// at least 10 ms (25 ms when the part has fewer than two times); at most
// 255 for FSEQ.
uint32_t dxDefaultExportStep(const dxShowFile& show, uint32_t start, uint32_t end,
                             dxExchangeFormat format);

// OLA without a step, as recorded: the levels at `start` as the first
// frames (a frame line for each universe with a level), then a frame line at
// its own time, in whole ms, for each universe that a record in the part
// changes, closed by the wait to the end. Import of the file gives the same
// levels at the same times as the show.
//
// Otherwise samples the part [start, end) every step: frame k holds the levels the
// walker gives at start + (k + 1) x step (clipped to end), that is those of
// every record before the end of the frame's step, so the exported file
// played back gives the show's levels at every step time. Channels without
// a level are written as 0. FSEQ: 2048 channels, version 2.0. OLA: a frame
// line for each universe whose levels changed (each universe with a level
// at the first frame), 512 levels, closed by the wait to the end.
dxExportResult dxExportShow(const dxShowFile& show, const dxExportOptions& options,
                            const dxExchangeProgress& progress = {});

// dxExportShow written to `path` as it goes, through the atomic writer, so
// that memory holds no more than a piece of the output; the progress
// reaches its total only once the file is on the disk. Refused before any
// work, with the
// figures, when the output's size is known (uncompressed FSEQ) and the file
// system has not that much free. A cancel, a failure or a lack of memory
// (reported as "not enough memory" and the step) leaves no file. The
// writer's refusals are logged by it (wxLogError), the error then empty.
dxExportResult dxExportShowToFile(const dxShowFile& show, const dxExportOptions& options,
                                  const wxString& path, dxReplaceMode mode,
                                  const dxExchangeProgress& progress = {});

// The bytes of an uncompressed, not sparse FSEQ export of the part.
uint64_t dxFseqExportSize(const dxExportOptions& options, uint32_t end, uint32_t step);

// The name FSEQ exports give in their "sp" header.
extern const char kFseqProducer[];

// Writes `bytes` to `path` with the one atomic writer (dxAtomicFile): the
// file appears complete or not at all; KeepExisting never replaces a file.
// False after the writer has logged the reason.
bool dxWriteExchangeFile(const wxString& path, const std::vector<uint8_t>& bytes,
                         dxReplaceMode mode);
