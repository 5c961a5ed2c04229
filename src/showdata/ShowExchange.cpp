/*
 * Turns OLA show text and FSEQ sequences held in memory into shows, and parts of shows back into
 * those formats. On import the first bytes pick the reader, whose callback passes each frame to a
 * dxShowEncoder, and the encoder's Finish gives the show. On export a channel walker replays the
 * show, either record by record or at a fixed step, and a writer collects the bytes in the result.
 * Writing to a file comes last, through dxAtomicFile, once the whole export is in memory. A
 * progress callback that returns false ends the work, and the result then says cancelled instead
 * of carrying an error text.
 */
#include "ShowExchange.h"

#include "ShowFileCheck.h"

#include <algorithm>
#include <map>
#include <set>

#include <sys/statvfs.h>
#include <unistd.h>

#include <wx/file.h>
#include <wx/filename.h>
#include <wx/log.h>

#include "FseqFile.h"
#include "OlaShow.h"
#include "ShowEncoder.h"
#include "dxFilePath.h"

namespace {

// Channels are numbered straight through the universes: channel c of slot u has the index u * kU +
// c.
constexpr uint32_t kU = dxShowFile::kUniverseChannels;
// In milliseconds; used when a part has no two records at different times to measure a gap from.
constexpr uint32_t kDefaultStep = 25;

// The set makes the list ascending and free of duplicates: 7, 1, 2, 1 gives "1, 2, 7".
wxString NumberList(const std::set<uint32_t>& numbers) {
    wxString text;
    for (const uint32_t n : numbers) {
        text += (text.empty() ? "" : ", ") + wxString::Format("%u", n);
    }
    return text;
}

// Reads the text twice when no universes were chosen: once to learn which ones occur, once to
// encode them. The k-th chosen universe fills slot k of the show.
dxImportResult ImportOla(const uint8_t* data, size_t size, const wxString& name,
                         const dxImportOptions& options, const dxExchangeProgress& progress) {
    dxImportResult result;
    result.format = dxExchangeFormat::Ola;
    std::vector<uint32_t> chosen = options.universes;
    const bool scan = chosen.empty();
    // Both passes share one progress scale: for 1000 bytes the scan reports up to 1000 of 2000,
    // and the second pass goes on from there.
    const uint64_t total = scan ? uint64_t(size) * 2 : size;
    if (scan) {
        // A first pass finds the universe numbers; it checks every line too.
        std::set<uint32_t> seen;
        const dxOlaReadResult first = dxReadOlaShow(
            data, size, name,
            [&](uint32_t, uint32_t universe, uint64_t, const uint8_t*, uint32_t, size_t done) {
                seen.insert(universe);
                return !progress || progress(done, total);
            });
        // Looked at before ok, so that a read ended by the progress callback comes back as
        // cancelled and not as a faulty file.
        if (first.stopped) {
            result.cancelled = true;
            return result;
        }
        if (!first.ok) {
            result.error = first.error;
            return result;
        }
        // The set runs in ascending order, so the lowest numbers win the four slots: of 1, 2, 3, 5
        // and 9 the show keeps the first four, and the second pass counts the frames of 9 as left
        // out.
        for (const uint32_t universe : seen) {
            if (chosen.size() < dxShowFile::kUniverses) {
                chosen.push_back(universe);
            }
        }
    }
    std::map<uint32_t, uint32_t> slot;
    for (size_t k = 0; k < chosen.size() && k < dxShowFile::kUniverses; ++k) {
        // emplace keeps the first entry of a repeated number: a choice of 1, 1, 2 puts universe 1
        // in slot 0 and 2 in slot 2, and slot 1 stays without levels.
        slot.emplace(chosen[k], uint32_t(k));
    }
    dxShowEncoder encoder;
    std::set<uint32_t> leftOut;
    uint64_t leftOutFrames = 0;
    wxString error;
    const dxOlaReadResult read =
        dxReadOlaShow(data, size, name,
                      [&](uint32_t line, uint32_t universe, uint64_t time, const uint8_t* levels,
                          uint32_t count, size_t done) {
                          // Must come before the cast to 32 bits below, where 4294967296 would
                          // wrap to 0 and land at the show's start.
                          if (time > UINT32_MAX) {
                              error = wxString::Format(
                                  "'%s' line %u: the frame plays at %llu ms, past the "
                                  "4294967295 ms a show can last",
                                  name, line, static_cast<unsigned long long>(time));
                              return false;
                          }
                          const auto found = slot.find(universe);
                          // A universe without a slot is no error; its frames are counted for one
                          // warning at the end.
                          if (found == slot.end()) {
                              leftOut.insert(universe);
                              ++leftOutFrames;
                          } else {
                              // The slot, not the universe's own number, sets the place: slot 2
                              // begins at channel 2 * kU.
                              encoder.Set(uint32_t(time), found->second * kU, levels, count);
                          }
                          return !progress || progress((scan ? size : 0) + done, total);
                      });
    // The callback also stops the reader when it sets this text, so the text has to be checked
    // before read.stopped, or a frame that plays too late would pass for a cancellation.
    if (!error.empty()) {
        result.error = error;
        return result;
    }
    if (read.stopped) {
        result.cancelled = true;
        return result;
    }
    if (!read.ok) {
        result.error = read.error;
        return result;
    }
    if (!read.warning.empty()) {
        result.warnings.push_back(read.warning);
    }
    if (leftOutFrames > 0) {
        result.warnings.push_back(wxString::Format(
            "'%s': %llu frames of universe(s) %s left out; the show keeps universes %s", name,
            static_cast<unsigned long long>(leftOutFrames), NumberList(leftOut),
            NumberList(std::set<uint32_t>(chosen.begin(), chosen.end()))));
    }
    uint64_t length = read.length;
    // Without a wait after the last frame the end of the show is not the file's own statement, so
    // a length of 4294967300 is cut to 4294967295 here. A length the file does spell out is
    // refused below instead.
    if (!read.trailingWait) {
        length = std::min<uint64_t>(length, UINT32_MAX);  // the interval the file left out
    }
    if (length > UINT32_MAX) {
        result.error = wxString::Format("'%s': the show lasts %llu ms, more than 4294967295", name,
                                        static_cast<unsigned long long>(length));
        return result;
    }
    result.sourceFrames = read.frames;
    result.show = encoder.Finish(uint32_t(length));
    // An empty show is how the encoder reports failure; its Error() holds the reason.
    if (result.show.empty()) {
        result.error = "'" + name + "': " + encoder.Error();
        return result;
    }
    result.records = encoder.Records();
    result.ok = true;
    return result;
}

// Reads the header on its own first, because the frame callback needs the step and the frame count
// before the frames arrive.
dxImportResult ImportFseq(const uint8_t* data, size_t size, const wxString& name,
                          const dxImportOptions& options, const dxExchangeProgress& progress) {
    dxImportResult result;
    result.format = dxExchangeFormat::Fseq;
    // Callers count channels from 1 and the reader from 0; a 0 would wrap to 4294967295 in the
    // subtraction below.
    if (options.firstChannel == 0) {
        result.error = "the first channel counts from 1";
        return result;
    }
    const dxFseqReadResult header = dxReadFseqHeader(data, size, name, options.maxFrameBytes);
    if (!header.ok) {
        result.error = header.error;
        return result;
    }
    const uint32_t step = header.header.step;
    const uint32_t frames = header.header.frames;
    dxShowEncoder encoder;
    // Runs of channels the file holds, found at the first frame.
    std::vector<std::pair<uint32_t, uint32_t>> runs;
    const dxFseqReadResult read = dxReadFseq(
        data, size, name, options.firstChannel - 1, dxShowFile::kChannels,
        [&](uint32_t frame, const uint8_t* levels, const uint8_t* known) {
            // The known channels are gathered once, and the runs of frame 0 serve the later frames
            // too. Channels 0 to 9 and 20 to 29 known give the runs (0, 10) and (20, 10).
            if (frame == 0) {
                for (uint32_t c = 0; c < dxShowFile::kChannels;) {
                    if (!known[c]) {
                        ++c;
                        continue;
                    }
                    const uint32_t begin = c;
                    while (c < dxShowFile::kChannels && known[c]) {
                        ++c;
                    }
                    runs.emplace_back(begin, c - begin);
                }
            }
            // Channels outside the runs are not passed on at all, so they stay without a level
            // rather than becoming 0.
            for (const auto& [begin, count] : runs) {
                encoder.Set(frame * step, begin, levels + begin, count);
            }
            // Counts finished frames, so the last one reports the full total.
            return !progress || progress(uint64_t(frame) + 1, frames);
        },
        options.maxFrameBytes);
    if (read.stopped) {
        result.cancelled = true;
        return result;
    }
    if (!read.ok) {
        result.error = read.error;
        return result;
    }
    // Without frames the callback has not run and the runs are empty anyway, so the warning would
    // say nothing about the channels.
    if (runs.empty() && frames > 0) {
        result.warnings.push_back(wxString::Format(
            "'%s': the sequence holds none of the channels %u to %u", name, options.firstChannel,
            options.firstChannel + dxShowFile::kChannels - 1));
    }
    result.sourceFrames = frames;
    // Each frame lasts one step, the last included: 40 frames of 25 ms make a show of 1000 ms.
    result.show = encoder.Finish(frames * step);
    if (result.show.empty()) {
        result.error = "'" + name + "': " + encoder.Error();
        return result;
    }
    result.records = encoder.Records();
    result.ok = true;
    return result;
}

// The levels of all 2048 channels, -1 for none, at each step of the part.
class Sampler {
public:
    // Keeps a reference to the show, which must outlive the sampler. The end may not lie before
    // the start and the step may not be 0, since Frames subtracts the one and divides by the
    // other.
    Sampler(const dxShowFile& show, uint32_t start, uint32_t end, uint32_t step)
        : m_walker(&show, dxShowFile::kChannels),
          m_show(show),
          m_start(start),
          m_end(end),
          m_step(step) {}

    // Rounds up, so that a shorter last step gets a frame too: 0 to 110 ms in steps of 25 is (110
    // + 24) / 25 = 5 frames. The 64-bit sum cannot wrap near the top of the range.
    uint64_t Frames() const { return (uint64_t(m_end - m_start) + m_step - 1) / m_step; }

    // Frame k: the levels at the end of its step.
    void Sample(uint64_t k) {
        // Starting at 100 with a step of 25, frame 0 shows the levels at 125, so a change within a
        // step is not delayed to the next frame. The last frame stops at the part's end: in 0 to
        // 110 it samples 110, not 125.
        const uint64_t at = std::min<uint64_t>(m_start + (k + 1) * m_step, m_end);
        // The part may end after the show does; from there on the levels at the show's end repeat.
        m_walker.GetTime(uint32_t(std::min<uint64_t>(at, m_show.ShowLength())));
    }
    int Level(uint32_t channel) const { return m_walker.GetValue(channel); }

private:
    dxShowFileChannelWalker m_walker;
    const dxShowFile& m_show;
    uint32_t m_start, m_end, m_step;
};

// OLA as recorded: the levels at the part's start first (each universe that
// has any, at time 0), then a frame line for every universe that a record
// changes, at the record's own time. A compressed run may spill into the
// next universe, so every universe is compared, not only the record's.
dxExportResult ExportOlaAsRecorded(const dxShowFile& show, uint32_t start, uint32_t end,
                                   const std::vector<uint32_t>& numbers,
                                   const dxExchangeProgress& progress) {
    dxExportResult result;
    dxShowFileChannelWalker walker(&show, dxShowFile::kChannels);
    dxOlaShowWriter writer;
    std::vector<uint8_t> levels(kU);
    std::vector<uint8_t> written(dxShowFile::kChannels);
    // The levels written last begin as zeros, so a universe whose first levels are all 0 would
    // look unchanged. This flag forces its first frame out.
    bool started[dxShowFile::kUniverses] = {};
    // Writes the universes whose levels differ from those written last.
    const auto writeChanged = [&](uint64_t at) {
        const int32_t* values = walker.Values();
        for (uint32_t u = 0; u < dxShowFile::kUniverses; ++u) {
            // A universe where no channel has a level gets no frame. As soon as one has, the
            // others are written as 0: -1 and 5 become 0 and 5.
            bool any = false;
            for (uint32_t c = 0; c < kU; ++c) {
                const int32_t level = values[u * kU + c];
                levels[c] = uint8_t(level < 0 ? 0 : level);
                any = any || level >= 0;
            }
            uint8_t* last = &written[u * kU];
            if (!any || (started[u] && std::equal(levels.begin(), levels.end(), last))) {
                continue;
            }
            writer.Frame(numbers[u], at, levels.data(), kU);
            std::copy(levels.begin(), levels.end(), last);
            started[u] = true;
        }
    };
    // Progress is measured in bytes of the record area, not in time, as the offsets grow with each
    // record.
    const uint64_t total = show.RecordAreaSize();
    uint64_t time = 0;
    bool snapshot = false;
    for (dxRecordCursor record = show.FirstRecord(); record.AtRecord();) {
        // Records hold the distance from the one before, so the time is a running sum, also over
        // the records before the part.
        time += record.Delta();
        // The end is exclusive: a record exactly at it is not exported.
        if (record.IsEnd() || time >= end) {
            break;
        }
        // Has to run before the walker moves on to this record. With a start of 1000 and records
        // at 900, 1000 and 1040, the first two only move the walker; at 1040 their levels go out
        // at time 0, and the new ones follow at 40.
        if (time > start && !snapshot) {
            writeChanged(0);
            snapshot = true;
        }
        // Records up to the start go through the walker as well, because the levels they leave
        // behind make up the first frames.
        walker.SetEntryIndex(record.Offset());
        if (snapshot) {
            writeChanged(time - start);
        }
        if (progress && !progress(record.Offset(), total)) {
            result.cancelled = true;
            return result;
        }
        if (!record.Step()) {
            break;  // a torn record is the area's last
        }
    }
    // No record fell after the start and before the end, so the part is one still picture whose
    // levels are yet to be written.
    if (!snapshot) {
        writeChanged(0);
    }
    result.frames = writer.Frames();
    // The length is passed on its own, since the last change usually comes before the part ends.
    result.bytes = writer.Finish(end - start);
    result.ok = true;
    return result;
}

// When the part runs far past its last record (a show length declared
// much longer than its records), says what the rest of the export holds.
wxString LongTailWarning(const dxShowFile& show, uint32_t start, uint32_t end) {
    // One minute in milliseconds; shorter tails are not worth a warning.
    constexpr uint64_t kNoticed = 60000;
    uint64_t time = 0;
    // Beginning at the start makes the whole part count as tail when no record lies inside it; the
    // max below keeps earlier records from pulling it back.
    uint64_t last = start;
    for (dxRecordCursor record = show.FirstRecord(); record.AtRecord();) {
        time += record.Delta();
        if (record.IsEnd() || time >= end) {
            break;
        }
        last = std::max<uint64_t>(last, time);
        if (!record.Step()) {
            break;
        }
    }
    const uint64_t tail = end - last;
    // Warns only when the tail is also longer than the stretch with records. For a part of 0 to
    // 300000, a last record at 100000 leaves a tail of 200000 and warns; one at 200000 leaves
    // 100000 and does not.
    if (tail <= kNoticed || tail <= last - start) {
        return {};
    }
    return wxString::Format(
        "the part ends at %u ms, %llu ms after the show's last record (at %llu ms): the rest "
        "repeats the last levels; --end stops the export sooner",
        end, static_cast<unsigned long long>(tail), static_cast<unsigned long long>(last));
}

// Free bytes on the file system that will hold `path`.
bool FreeBytesFor(const wxString& path, uint64_t& free) {
    wxString folder = wxFileName(path).GetPath();
    // A bare file name has no folder part and goes to the current directory.
    if (folder.empty()) {
        folder = ".";
    }
    struct statvfs fs;
    if (statvfs(dxPathBytes(folder).c_str(), &fs) != 0) {
        return false;  // the writer says why it cannot write there
    }
    // Blocks held back for the superuser count as free only for root. Both counts are in units of
    // f_frsize, not f_bsize.
    free = uint64_t(geteuid() == 0 ? fs.f_bfree : fs.f_bavail) * fs.f_frsize;
    return true;
}

// 1610612736 reads "1.5 GiB"; below one MiB the exact number of bytes is given.
wxString ByteFigure(uint64_t bytes) {
    if (bytes >= (uint64_t(1) << 30)) {
        return wxString::Format("%.1f GiB", double(bytes) / double(uint64_t(1) << 30));
    }
    if (bytes >= (uint64_t(1) << 20)) {
        return wxString::Format("%.1f MiB", double(bytes) / double(uint64_t(1) << 20));
    }
    return wxString::Format("%llu bytes", static_cast<unsigned long long>(bytes));
}

// Declared here for dxExportShow; the definition stands in the second unnamed namespace below,
// which is the same one within this source file.
dxExportResult ExportShow(const dxShowFile& show, const dxExportOptions& options,
                          const dxExchangeProgress& progress);

}  // namespace

// Judges by the content alone; the file's name and extension play no part.
dxExchangeFormat dxDetectExchangeFormat(const uint8_t* data, size_t size) {
    if (dxIsFseq(data, size)) {
        return dxExchangeFormat::Fseq;
    }
    if (dxIsOlaShow(data, size)) {
        return dxExchangeFormat::Ola;
    }
    return dxExchangeFormat::Unknown;
}

dxImportResult dxImportShow(const uint8_t* data, size_t size, const wxString& name,
                            const dxImportOptions& options, const dxExchangeProgress& progress) {
    const dxExchangeFormat format = dxDetectExchangeFormat(data, size);
    if (format != dxExchangeFormat::Unknown) {
        // Covers the whole conversion. The half-built show is freed while the exception unwinds,
        // before the message below needs memory of its own.
        try {
            return format == dxExchangeFormat::Ola
                       ? ImportOla(data, size, name, options, progress)
                       : ImportFseq(data, size, name, options, progress);
        } catch (const std::bad_alloc&) {
            dxImportResult result;
            result.format = format;
            result.error =
                "'" + name + "': not enough memory while turning its frames into a show (import)";
            return result;
        }
    }
    dxImportResult result;
    result.error = dxRefusalMessage(
        "'" + name + "' is neither an OLA show nor an FSEQ sequence.",
        size == 0 ? wxString("it is empty")
                  : wxString("offset 0: its first line is not 'OLA Show' and it does not begin "
                             "with 'PSEQ'"));
    return result;
}

// Picks the gap that occurs most often between the times of the part's records: times 0, 25, 50
// and 90 give 25 twice and 40 once, so the step is 25.
uint32_t dxDefaultExportStep(const dxShowFile& show, uint32_t start, uint32_t end,
                             dxExchangeFormat format) {
    std::map<uint32_t, uint64_t> intervals;
    uint64_t time = 0;
    bool seen = false;
    uint64_t last = 0;
    for (dxRecordCursor record = show.FirstRecord(); record.AtRecord();) {
        time += record.Delta();
        if (record.IsEnd() || time >= end) {
            break;
        }
        if (time >= start) {
            // Records that share a time belong to one moment, so a gap of 0 is not counted.
            if (seen && time > last) {
                ++intervals[uint32_t(time - last)];
            }
            seen = true;
            last = time;
        }
        if (!record.Step()) {
            break;  // a torn record is the area's last
        }
    }
    uint32_t step = kDefaultStep;
    uint64_t best = 0;
    for (const auto& [interval, count] : intervals) {
        if (count > best) {  // ties go to the shorter interval
            best = count;
            step = interval;
        }
    }
    // The limits come after the choice, so even the most common gap is raised to the minimum, and
    // for FSEQ lowered to what its one-byte step can hold.
    step = std::max(step, kExportMinStep);
    if (format == dxExchangeFormat::Fseq) {
        step = std::min(step, kFseqMaxStep);
    }
    return step;
}

dxExportResult dxExportShow(const dxShowFile& show, const dxExportOptions& options,
                            const dxExchangeProgress& progress) {
    try {
        dxExportResult result = ExportShow(show, options, progress);
        // An end of 0 stands for the show's full length, here as in the other export functions.
        const uint32_t end = options.end ? options.end : show.ShowLength();
        if (result.ok) {
            // Only a finished export gets the warning; a refused or cancelled one returns as it
            // is.
            const wxString warning = LongTailWarning(show, options.start, end);
            if (!warning.empty()) {
                result.warnings.push_back(warning);
            }
        }
        return result;
    } catch (const std::bad_alloc&) {
        dxExportResult result;
        result.error = "not enough memory while working out the frames (export)";
        return result;
    }
}

// One byte per channel and frame after the header, without compression: 0 to 1000 ms in steps of
// 25 is 40 frames, or 81920 bytes plus the header. An empty part counts the header alone; the step
// must not be 0.
uint64_t dxFseqExportSize(uint32_t start, uint32_t end, uint32_t step) {
    const uint64_t frames = end > start ? (uint64_t(end - start) + step - 1) / step : 0;
    return kFseqV2HeaderSize + frames * dxShowFile::kChannels;
}

// The export is complete in memory before the target is opened, so a failed or cancelled export
// does not touch the file at path.
dxExportResult dxExportShowToFile(const dxShowFile& show, const dxExportOptions& options,
                                  const wxString& path, dxReplaceMode mode,
                                  const dxExchangeProgress& progress) {
    // Export and write report in thousandths: the write is the last 50.
    constexpr uint64_t kScale = 1000;
    constexpr uint64_t kWriteShare = 50;
    // Maps one stage's progress onto its share of the whole: with base 0 and share 950, 10 of 40
    // done reports 237. A total of 0 reports nothing and goes on, which avoids the division. The
    // inner function refers to progress and must not outlive this call.
    const auto scaled = [&progress](uint64_t base, uint64_t share) {
        return [&progress, base, share](uint64_t done, uint64_t total) {
            return !progress || total == 0 ||
                   progress(base + std::min(done, total) * share / total, kScale);
        };
    };
    const uint32_t end = options.end ? options.end : show.ShowLength();
    // Only the size of an uncompressed FSEQ file is known beforehand; OLA text and zstd output
    // depend on the levels. An empty part is left for ExportShow to refuse with its own message.
    if (options.format == dxExchangeFormat::Fseq && !options.zstd && options.start < end) {
        const uint32_t step = options.step
                                  ? options.step
                                  : dxDefaultExportStep(show, options.start, end, options.format);
        const uint64_t size = dxFseqExportSize(options.start, end, step);
        uint64_t free = 0;
        // When the free space cannot be found out, the export goes ahead and the write itself
        // decides.
        if (FreeBytesFor(path, free) && size > free) {
            dxExportResult result;
            result.error = wxString::Format(
                "'%s' would take %s (%llu frames of %u channels), the file system holds %s "
                "more; --end narrows the part",
                path, ByteFigure(size),
                static_cast<unsigned long long>((size - kFseqV2HeaderSize) / dxShowFile::kChannels),
                dxShowFile::kChannels, ByteFigure(free));
            return result;
        }
    }
    dxExportResult result = dxExportShow(show, options, scaled(0, kScale - kWriteShare));
    if (!result.ok) {
        return result;
    }
    // Names the stage for the out-of-memory message below, as in "not enough memory while
    // writing".
    const char* step = "opening";
    try {
        dxAtomicFile file(path, mode);
        if (!file.Open()) {
            result.ok = false;
            return result;
        }
        step = "writing";
        // Below the whole until the file is committed.
        const auto report = scaled(kScale - kWriteShare, kWriteShare - 1);
        // Pieces of 4 MiB let progress move, and a cancellation take effect, during a long write.
        constexpr size_t kPiece = size_t(4) << 20;
        for (size_t done = 0; done < result.bytes.size();) {
            const size_t piece = std::min(kPiece, result.bytes.size() - done);
            if (!file.Write(result.bytes.data() + done, piece)) {
                result.ok = false;
                return result;
            }
            done += piece;
            if (!report(done, result.bytes.size())) {
                result.ok = false;
                result.cancelled = true;
                return result;  // the file is discarded
            }
        }
        step = "finishing";
        if (!file.Commit()) {
            result.ok = false;
            return result;
        }
    } catch (const std::bad_alloc&) {
        result.ok = false;
        result.error = wxString::Format("not enough memory while %s '%s'", step, path);
        return result;
    }
    // The bytes are in the file now. clear alone would keep the memory reserved; shrink_to_fit
    // asks for it back.
    result.bytes.clear();
    result.bytes.shrink_to_fit();
    // The step from 999 to 1000 comes only after Commit. The answer is ignored, because the file
    // is already in place and there is nothing left to cancel.
    if (progress) {
        progress(kScale, kScale);
    }
    return result;
}

namespace {

// Checks the options, then takes one of three ways: OLA at the records' own times, FSEQ at a fixed
// step, or OLA at a fixed step.
dxExportResult ExportShow(const dxShowFile& show, const dxExportOptions& options,
                          const dxExchangeProgress& progress) {
    dxExportResult result;
    const uint32_t end = options.end ? options.end : show.ShowLength();
    if (options.start >= end) {
        result.error =
            wxString::Format("nothing to export: the start (%u ms) is not before the end (%u ms)",
                             options.start, end);
        return result;
    }
    // Each slot's number is looked up by index later on, so a shorter list would be read past its
    // end.
    if (options.format == dxExchangeFormat::Ola &&
        options.olaUniverses.size() < dxShowFile::kUniverses) {
        result.error = "four OLA universe numbers are needed";
        return result;
    }
    // A step of 0 means different things: OLA keeps the recorded times, while FSEQ, which needs an
    // even step, gets the default worked out below.
    if (options.format == dxExchangeFormat::Ola && options.step == 0) {
        return ExportOlaAsRecorded(show, options.start, end, options.olaUniverses, progress);
    }
    const uint32_t step =
        options.step ? options.step : dxDefaultExportStep(show, options.start, end, options.format);
    // The writer takes the step as one byte; a larger one would be cut and change the playing
    // speed.
    if (options.format == dxExchangeFormat::Fseq && step > kFseqMaxStep) {
        result.error =
            wxString::Format("an FSEQ step is at most %u ms, not %u", kFseqMaxStep, step);
        return result;
    }
    result.step = step;
    Sampler sampler(show, options.start, end, step);
    const uint64_t frames = sampler.Frames();
    if (options.format == dxExchangeFormat::Fseq && frames > UINT32_MAX) {
        result.error = "too many frames for an FSEQ file";
        return result;
    }
    std::vector<uint8_t> levels(dxShowFile::kChannels);
    // Overwrites the shared levels with the sampled frame, channels without a level as 0, and
    // returns which universes have any level. The levels hold only until the next call.
    auto fill = [&]() {
        bool any[dxShowFile::kUniverses] = {};
        for (uint32_t c = 0; c < dxShowFile::kChannels; ++c) {
            const int level = sampler.Level(c);
            levels[c] = uint8_t(level < 0 ? 0 : level);
            any[c / kU] = any[c / kU] || level >= 0;
        }
        return std::vector<bool>(any, any + dxShowFile::kUniverses);
    };

    if (options.format == dxExchangeFormat::Fseq) {
        dxFseqWriter writer(dxShowFile::kChannels, uint32_t(frames), uint8_t(step), options.zstd);
        for (uint64_t k = 0; k < frames; ++k) {
            sampler.Sample(k);
            // The answer is not needed here: an FSEQ frame carries all channels, whether they have
            // a level or not.
            fill();
            writer.Frame(levels.data());
            if (progress && !progress(k + 1, frames)) {
                result.cancelled = true;
                return result;
            }
        }
        result.bytes = writer.Finish();
        // Even a sequence without levels has bytes to write, so an empty result can only mean
        // failure.
        if (result.bytes.empty()) {
            result.error = "the FSEQ frames could not be compressed";
            return result;
        }
        result.frames = frames;
        result.ok = true;
        return result;
    }

    dxOlaShowWriter writer;
    std::vector<uint8_t> written(dxShowFile::kChannels);
    bool started[dxShowFile::kUniverses] = {};
    for (uint64_t k = 0; k < frames; ++k) {
        sampler.Sample(k);
        const std::vector<bool> any = fill();
        for (uint32_t u = 0; u < dxShowFile::kUniverses; ++u) {
            const uint8_t* now = &levels[u * kU];
            // Same rule as in the export as recorded: skip a universe without levels or without
            // change since its last frame.
            if (!any[u] || (started[u] && std::equal(now, now + kU, &written[u * kU]))) {
                continue;
            }
            // The frame is stamped with the beginning of its step although its levels come from
            // the end: with a step of 25, the levels at 25 ms go out at time 0.
            writer.Frame(options.olaUniverses[u], k * step, now, kU);
            std::copy(now, now + kU, &written[u * kU]);
            started[u] = true;
        }
        if (progress && !progress(k + 1, frames)) {
            result.cancelled = true;
            return result;
        }
    }
    result.frames = writer.Frames();
    // The exact length, not a multiple of the step: a part of 110 ms stays 110 although its five
    // steps of 25 would reach 125.
    result.bytes = writer.Finish(end - options.start);
    result.ok = true;
    return result;
}

}  // namespace

// Returns the whole file in bytes, or logs the reason and returns false; after a failed read bytes
// may be partly filled.
bool dxReadExchangeFile(const wxString& path, std::vector<uint8_t>& bytes) {
    wxString reason;
    bool notRegular = false;
    const int fd = dxOpenRegularFileForReading(path, reason, &notRegular);
    if (fd < 0) {
        wxLogError("%s", dxRefusalMessage(notRegular ? "'" + path +
                                                           "' is neither an OLA show nor an FSEQ "
                                                           "sequence."
                                                     : "Cannot open '" + path + "'.",
                                          reason));
        return false;
    }
    // Takes over the descriptor and closes it on each way out below.
    wxFile file(fd);
    const wxFileOffset length = file.Length();
    if (length < 0 || uint64_t(length) > SIZE_MAX) {
        wxLogError("Cannot read '%s'.", path);
        return false;
    }
    bytes.resize(size_t(length));
    // One read() moves at most about 2 GiB on Linux: read in pieces.
    for (size_t done = 0; done < bytes.size();) {
        const size_t piece = std::min(bytes.size() - done, size_t(1) << 30);
        // A short read counts as failure, for instance when the file shrinks after its length was
        // taken.
        if (file.Read(bytes.data() + done, piece) != ssize_t(piece)) {
            wxLogError("Cannot read '%s'.", path);
            return false;
        }
        done += piece;
    }
    return true;
}

bool dxWriteExchangeFile(const wxString& path, const std::vector<uint8_t>& bytes,
                         dxReplaceMode mode) {
    // Each step runs only if the one before succeeded, so Commit is not reached after a failed
    // write. Empty bytes skip Write, as their data pointer may be null.
    dxAtomicFile file(path, mode);
    return file.Open() && (bytes.empty() || file.Write(bytes.data(), bytes.size())) &&
           file.Commit();
}
