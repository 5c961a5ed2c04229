/*
 * Converts shows between the native record format and two exchange formats, OLA show text and FSEQ
 * sequences. An import recognises the format from the opening bytes, lets the format's reader call
 * back with frames, feeds these to a dxShowEncoder and takes the finished bytes once the reader
 * has succeeded. An export walks the show's records, takes the levels at fixed steps or at the
 * records' own times, and writes them through a dxByteSink that leads to memory or to an atomic
 * file. Refusals and running out of memory come back in the result, and a progress callback that
 * returns false during the frames cancels the work.
 */
#include "dxShowExchange.h"

#include "dxShowFileCheck.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <set>

#include <sys/statvfs.h>
#include <unistd.h>

#include <wx/file.h>
#include <wx/filename.h>
#include <wx/log.h>

#include "dxByteSink.h"
#include "dxFilePath.h"
#include "dxFseqFile.h"
#include "dxOlaShow.h"
#include "dxShowEncoder.h"
#include "dxShowFileChannelWalker.h"

namespace {

// Flat channel numbers run through the universes in order: with 512 channels a universe, flat
// channel 1030 is channel 6 of universe 2, both counted from 0.
constexpr uint32_t kU = dxShowFile::kUniverseChannels;
// Milliseconds; the export step when the records give no interval to measure.
constexpr uint32_t kDefaultStep = 25;

// The set has already sorted the numbers and dropped repeats, so 3, 1, 3 comes out as "1, 3".
wxString NumberList(const std::set<uint32_t>& numbers) {
    wxString text;
    for (const uint32_t n : numbers) {
        text += (text.empty() ? "" : ", ") + wxString::Format("%u", n);
    }
    return text;
}

// Gives the chosen OLA universes the show's universes by position: with 7 and 3 chosen, frames of
// 7 set flat channels 0 to 511 and frames of 3 set 512 to 1023. Without a choice, a first pass
// over the input collects the numbers. Frames of other universes are counted for a warning, not
// treated as an error.
dxImportResult ImportOla(dxInputSource& input, const wxString& name, const dxImportOptions& options,
                         const dxExchangeProgress& progress) {
    const uint64_t size = input.Size();
    dxImportResult result;
    result.format = dxExchangeFormat::Ola;
    std::vector<uint32_t> chosen = options.universes;
    const bool scan = chosen.empty();
    // A scan reads the input twice, so progress runs to double the size and the second pass starts
    // from `size`: halfway through the second pass over 1000 bytes reports 1500 of 2000.
    const uint64_t total = scan ? uint64_t(size) * 2 : size;
    if (scan) {
        // A quick first pass finds the universe numbers; the second checks
        // every line.
        bool stopped = false;
        const std::vector<uint32_t> seen = dxOlaUniverseNumbers(input, [&](size_t done) {
            // An empty callback means nobody is asking to cancel. The flag is kept here because
            // the call hands back nothing but the numbers found so far.
            stopped = progress && !progress(done, total);
            return !stopped;
        });
        // The returned list looks the same after a failed read as after a complete one, so the
        // input itself has to be asked before the numbers are used.
        if (!input.Error().empty()) {
            result.error = input.Error();
            return result;
        }
        if (stopped) {
            result.cancelled = true;
            return result;
        }
        for (const uint32_t universe : seen) {
            // Numbers past the fourth are not chosen; the second pass then counts their frames as
            // left out and the warning names them.
            if (chosen.size() < dxShowFile::kUniverses) {
                chosen.push_back(universe);
            }
        }
    }
    // emplace keeps the first place of a repeated number: choosing 5, 5 sends the frames to
    // universe 0 and leaves universe 1 without levels.
    std::map<uint32_t, uint32_t> slot;
    for (size_t k = 0; k < chosen.size() && k < dxShowFile::kUniverses; ++k) {
        slot.emplace(chosen[k], uint32_t(k));
    }
    dxShowEncoder encoder;
    std::set<uint32_t> leftOut;
    uint64_t leftOutFrames = 0;
    wxString error;
    const dxOlaReadResult read =
        dxReadOlaShow(input, name,
                      [&](uint32_t line, uint32_t universe, uint64_t time, const uint8_t* levels,
                          uint32_t count, size_t done) {
                          // The encoder's times are 32 bits wide and must not decrease. Without
                          // this test 4294967296 ms would be cast to 0 and land at the show's
                          // beginning.
                          if (time > UINT32_MAX) {
                              error = wxString::Format(
                                  "'%s' line %u: the frame plays at %llu ms, past the "
                                  "4294967295 ms a show can last",
                                  name, line, static_cast<unsigned long long>(time));
                              return false;
                          }
                          const auto found = slot.find(universe);
                          if (found == slot.end()) {
                              leftOut.insert(universe);
                              ++leftOutFrames;
                          } else {
                              encoder.Set(uint32_t(time), found->second * kU, levels, count);
                          }
                          // `done` counts within the current pass, so the scan's bytes are added
                          // to keep the figure from falling back to 0 at the second pass.
                          return !progress || progress((scan ? size : 0) + done, total);
                      });
    // Looked at before read.stopped: the frame callback also returns false for a time past the
    // limit, and that must be reported as an error, not as a cancel by the user.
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
    // The frames that were kept still make a show, so this is a warning; it names both the
    // universes dropped and those kept, to help choose other ones.
    if (leftOutFrames > 0) {
        result.warnings.push_back(wxString::Format(
            "'%s': %llu frames of universe(s) %s left out; the show keeps universes %s", name,
            static_cast<unsigned long long>(leftOutFrames), NumberList(leftOut),
            NumberList(std::set<uint32_t>(chosen.begin(), chosen.end()))));
    }
    uint64_t length = read.length;
    // When the last interval is not in the input, a length past the limit is cut down to it, so
    // 4294967300 becomes 4294967295. With a trailing wait given, the same length is refused just
    // below.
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
    // Emptiness is how the encoder signals failure: a finished show has at least its header and
    // end record.
    if (result.show.empty()) {
        result.error = "'" + name + "': " + encoder.Error();
        return result;
    }
    result.records = encoder.Records();
    result.ok = true;
    return result;
}

// Cannot collide with a real source channel, which is at most a 32-bit number plus an offset below
// 2048.
constexpr uint64_t kNoChannel = UINT64_MAX;

// Returns the reason the placement is refused, or an empty string when it can be used. Without a
// map only firstChannel is checked, with a map only the universe size and the map's length. It has
// to pass before SourceChannels runs, which subtracts 1 from firstChannel and indexes its table by
// map position and universe size.
wxString CheckFseqPlacement(const dxImportOptions& options) {
    if (options.map.empty()) {
        return options.firstChannel == 0 ? "the first channel counts from 1" : "";
    }
    if (options.universeSize == 0 || options.universeSize > kU) {
        return wxString::Format("a universe holds 1 to %u channels, not %u", kU,
                                options.universeSize);
    }
    if (options.map.size() > dxShowFile::kUniverses) {
        return "the map places at most 4 universes";
    }
    return {};
}

// The sequence channel (from 0) that each show channel takes, kNoChannel
// for none: 2048 from the first channel, or each universe's first
// universeSize channels from its place in the map.
std::vector<uint64_t> SourceChannels(const dxImportOptions& options) {
    std::vector<uint64_t> source(dxShowFile::kChannels, kNoChannel);
    if (options.map.empty()) {
        for (uint32_t c = 0; c < dxShowFile::kChannels; ++c) {
            // Widened before the arithmetic, so a first channel near the 32-bit limit does not
            // wrap around to low channels. First channel 513 makes show channel 0 take sequence
            // channel 512.
            source[c] = uint64_t(options.firstChannel) - 1 + c;
        }
        return source;
    }
    for (size_t u = 0; u < options.map.size(); ++u) {
        // A 0 in the map leaves this universe without a source; its entries stay kNoChannel.
        if (options.map[u] == 0) {
            continue;
        }
        for (uint32_t k = 0; k < options.universeSize; ++k) {
            // With a universe size of 100 and the map 1, 101, show channels 0 to 99 take sequence
            // channels 0 to 99, and 512 to 611 take 100 to 199. Show channels 100 to 511 take
            // none.
            source[u * kU + k] = uint64_t(options.map[u]) - 1 + k;
        }
    }
    return source;
}

// The channels asked for, in words.
wxString PlacementText(const dxImportOptions& options) {
    if (options.map.empty()) {
        // Counts from 1 and includes both ends: first channel 1 gives "channels 1 to 2048".
        return wxString::Format(
            "channels %u to %llu", options.firstChannel,
            static_cast<unsigned long long>(uint64_t(options.firstChannel) + kU * 4 - 1));
    }
    wxString text;
    for (size_t u = 0; u < options.map.size(); ++u) {
        if (options.map[u] != 0) {
            text += wxString::Format("%suniverse %zu at %u", text.empty() ? "" : ", ", u + 1,
                                     options.map[u]);
        }
    }
    return text + wxString::Format(", %u channels each", options.universeSize);
}

// Reads the header first, because the channels the sequence holds decide what can be taken. It
// then turns the placement into runs of consecutive channels, reads the frames through one window
// that spans these runs, and sets the runs into the encoder frame by frame.
dxImportResult ImportFseq(dxInputSource& input, const wxString& name,
                          const dxImportOptions& options, const dxExchangeProgress& progress) {
    dxImportResult result;
    result.format = dxExchangeFormat::Fseq;
    const wxString refusal = CheckFseqPlacement(options);
    if (!refusal.empty()) {
        result.error = "'" + name + "': " + refusal;
        return result;
    }
    const dxFseqReadResult header = dxReadFseqHeader(input, name, options.maxFrameBytes);
    if (!header.ok) {
        result.error = header.error;
        return result;
    }
    const dxFseqHeader& h = header.header;
    const uint32_t step = h.step;
    const uint32_t frames = h.frames;
    // The sequence channel (from 0) that each show channel takes, and the
    // runs of show channels that take consecutive channels the file holds.
    const std::vector<uint64_t> source = SourceChannels(options);
    // Compares the distance from `first` instead of computing first + count, a sum that could wrap
    // in 32 bits.
    const auto held = [&h](uint64_t channel) {
        for (const auto& [first, count] : h.ranges) {
            if (channel >= first && channel - first < count) {
                return true;
            }
        }
        return false;
    };
    // A stretch of show channels whose sequence channels are consecutive too, so that one Set call
    // can take it straight from the frame.
    struct Run {
        uint32_t show;  // first show channel
        uint32_t count;
        uint64_t source;  // its sequence channel
    };
    std::vector<Run> runs;
    std::vector<uint64_t> used;
    for (uint32_t c = 0; c < dxShowFile::kChannels; ++c) {
        // Channels without a source, or whose source the sequence does not hold, are never set, so
        // they stay without a level in the show instead of becoming 0.
        if (source[c] == kNoChannel || !held(source[c])) {
            continue;
        }
        used.push_back(source[c]);
        // A run grows only while both sides continue. Map 1, 513 with size 512 joins show channels
        // 0 to 1023 into one run; map 1, 101 with size 100 gives two, as the show side jumps from
        // 99 to 512.
        if (!runs.empty() && runs.back().show + runs.back().count == c &&
            runs.back().source + runs.back().count == source[c]) {
            ++runs.back().count;
        } else {
            runs.push_back({c, 1, source[c]});
        }
    }
    uint64_t sequenceEnd = 0;  // past the highest channel the file holds
    for (const auto& [first, count] : h.ranges) {
        sequenceEnd = std::max<uint64_t>(sequenceEnd, uint64_t(first) + count);
    }
    if (runs.empty()) {
        result.error = wxString::Format(
            "'%s': the sequence's channels (1 to %llu) hold none of the channels asked for (%s)",
            name, static_cast<unsigned long long>(sequenceEnd), PlacementText(options));
        return result;
    }
    std::sort(used.begin(), used.end());
    // Two universes of the map may take the same sequence channels. Counting these once makes the
    // comparison with the sequence's channel count, and the number left out, come right.
    used.erase(std::unique(used.begin(), used.end()), used.end());
    if (used.size() < h.channels) {
        result.warnings.push_back(wxString::Format(
            "'%s': the sequence holds %u channels; the show takes %zu of them (%s) and leaves "
            "out %llu: --first-channel N or --map U=CH,... picks others",
            name, h.channels, used.size(), PlacementText(options),
            static_cast<unsigned long long>(h.channels - used.size())));
    }
    // Frames are read through a window over the channels the runs take.
    uint64_t low = UINT64_MAX;
    uint64_t high = 0;
    // `high` ends up one past the last channel taken. Runs at 0 to 99 and 1000 to 1099 give a
    // window of 1100 channels, including the 900 between them that no run reads. At least one run
    // exists here, so `low` has left its starting value.
    for (const Run& run : runs) {
        low = std::min(low, run.source);
        high = std::max(high, run.source + run.count);
    }
    dxShowEncoder encoder;
    // At most one record of each universe a frame, hardly any longer than a
    // raw one (the rare longer ones of a partly known universe may spill
    // into further pieces, costing a copy at the end).
    encoder.Reserve(uint64_t(frames) * dxShowFile::kUniverses *
                    (dxShowFile::kRecordHeaderSize + kU));
    const dxFseqReadResult read = dxReadFseq(
        input, name, uint32_t(low), uint32_t(high - low),
        [&](uint32_t frame, const uint8_t* levels, const uint8_t*) {
            for (const Run& run : runs) {
                // The frame's levels begin at `low`, so the run's sequence channel has to be made
                // relative to it: with low 100, a run from 350 starts at levels + 250. The calls
                // of one frame share a time and merge into one record per universe.
                encoder.Set(frame * step, run.show, levels + (run.source - low), run.count);
            }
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
    result.sourceFrames = frames;
    result.sourceChannels = header.header.channels;
    // Raises the count to the end of the highest range: 100 channels held from channel 1000 on are
    // reported as 1100, the extent of the sequence and not just the number of channels stored.
    for (const auto& [first, count] : header.header.ranges) {
        result.sourceChannels = std::max(result.sourceChannels, first + count);
    }
    result.firstChannel = options.firstChannel;
    result.media = header.header.Text("mf");
    // The last frame stands for a whole step too: 40 frames of 25 ms make a show of 1000 ms.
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
    // Needs start before end and a step above 0, which ExportShow settles before it builds one.
    // The show is held by reference and must outlive the sampler.
    Sampler(const dxShowFile& show, uint32_t start, uint32_t end, uint32_t step)
        : m_walker(&show, dxShowFile::kChannels),
          m_show(show),
          m_start(start),
          m_end(end),
          m_step(step) {}

    // Rounds up so that a part that is no multiple of the step keeps its tail: 1010 ms at 25 ms
    // gives 41 frames, the last covering 10 ms.
    uint64_t Frames() const { return (uint64_t(m_end - m_start) + m_step - 1) / m_step; }

    // Frame k: the levels at the end of its step.
    void Sample(uint64_t k) {
        // For the part 0 to 1010 at 25 ms, frame 0 is taken at 25 and frame 40 at 1010 instead of
        // 1025. The second limit below is for an end that the options place past the show's
        // length.
        const uint64_t at = std::min<uint64_t>(m_start + (k + 1) * m_step, m_end);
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
                                   const dxExchangeProgress& progress, dxByteSink& sink) {
    dxExportResult result;
    dxShowFileChannelWalker walker(&show, dxShowFile::kChannels);
    dxOlaShowWriter writer(&sink);
    std::vector<uint8_t> levels(kU);
    std::vector<uint8_t> written(dxShowFile::kChannels);
    bool started[dxShowFile::kUniverses] = {};
    // Writes the universes whose levels differ from those written last.
    const auto writeChanged = [&](uint64_t at) {
        const int32_t* values = walker.Values();
        for (uint32_t u = 0; u < dxShowFile::kUniverses; ++u) {
            bool any = false;
            for (uint32_t c = 0; c < kU; ++c) {
                const int32_t level = values[u * kU + c];
                // A frame line carries a level for the whole universe, so channels without one are
                // written as 0; `any` remembers whether the universe has a real level.
                levels[c] = uint8_t(level < 0 ? 0 : level);
                any = any || level >= 0;
            }
            uint8_t* last = &written[u * kU];
            // `written` begins as zeros, so without `started` a universe whose first levels are
            // all 0 would compare equal and never be written.
            if (!any || (started[u] && std::equal(levels.begin(), levels.end(), last))) {
                continue;
            }
            writer.Frame(numbers[u], at, levels.data(), kU);
            std::copy(levels.begin(), levels.end(), last);
            started[u] = true;
        }
    };
    const uint64_t total = show.RecordAreaSize();
    uint64_t time = 0;
    bool snapshot = false;
    for (dxRecordCursor record = show.FirstRecord(); record.AtRecord();) {
        time += record.Delta();
        // The part excludes its end: a record at exactly `end` is not exported.
        if (record.IsEnd() || time >= end) {
            break;
        }
        // The opening levels are written just before the first record later than the start is
        // applied, so records at exactly the start count towards time 0. With start 1000 and
        // records at 400, 1000 and 1040, the first two are only gathered, then time 0 is written,
        // then the third at 40.
        if (time > start && !snapshot) {
            writeChanged(0);
            snapshot = true;
        }
        walker.SetEntryIndex(record.Offset());
        if (snapshot) {
            writeChanged(time - start);
        }
        // Measured in bytes of the record area, as the number of records is not known before the
        // walk.
        if (progress && !progress(record.Offset(), total)) {
            result.cancelled = true;
            return result;
        }
        if (!record.Step()) {
            break;  // a torn record is the area's last
        }
    }
    // No record came after the start within the part, so the levels standing there have not been
    // written yet.
    if (!snapshot) {
        writeChanged(0);
    }
    result.frames = writer.Frames();
    // Times in the output count from the part's start, so the closing time is the part's length
    // and not the show's.
    result.ok = writer.Close(end - start);
    if (!result.ok) {
        result.error = "the OLA show could not be written";
    }
    return result;
}

// The width of a full sequence: the one asked for, or just enough to hold the show's channels
// after those in front of them. First channel 101 gives 100 + 2048 = 2148; the sum is made in 64
// bits and capped, so it cannot wrap.
uint32_t FseqChannels(const dxExportOptions& options) {
    return options.channels
               ? options.channels
               : uint32_t(std::min<uint64_t>(
                     uint64_t(options.firstChannel) - 1 + dxShowFile::kChannels, UINT32_MAX));
}

// The levels at the part's end: a channel keeps a level once it has one, so
// these are the channels with a level anywhere in the part.
void AtPartEnd(dxShowFileChannelWalker& walker, const dxShowFile& show, uint32_t end) {
    // The end may be set past the show's length, so the time asked for is held to that length.
    walker.GetTime(std::min(end, show.ShowLength()));
}

// The last channel with a level in the part; -1 for none.
int64_t LastChannelWithALevel(const dxShowFile& show, uint32_t end) {
    dxShowFileChannelWalker walker(&show, dxShowFile::kChannels);
    AtPartEnd(walker, show, end);
    // A signed index, because the loop ends by passing below 0; an unsigned one would wrap and
    // never stop.
    for (int64_t c = int64_t(dxShowFile::kChannels) - 1; c >= 0; --c) {
        if (walker.GetValue(uint32_t(c)) >= 0) {
            return c;
        }
    }
    return -1;
}

// The header fields of an FSEQ export, and for a sparse one its ranges:
// the runs of channels with a level at the part's end (a channel keeps a
// level once it has one). An error when the show's channels fall outside
// the sequence.
wxString FseqLayout(const dxShowFile& show, const dxExportOptions& options, uint32_t end,
                    dxFseqLayout& layout, std::vector<wxString>& warnings) {
    constexpr uint64_t kMaxSparseChannel = 0xFFFFFF;  // ranges hold 24-bit channel numbers
    // Comes before the subtraction below, which would wrap for 0.
    if (options.firstChannel == 0) {
        return "the first channel counts from 1";
    }
    const uint64_t offset = options.firstChannel - 1;
    if (options.sparse) {
        // Reckons with all 2048 show channels, even if the upper ones have no level, so 16775168
        // is the highest first channel accepted.
        if (offset + dxShowFile::kChannels > kMaxSparseChannel) {
            return wxString::Format(
                "a sparse sequence numbers its channels up to %llu; the show's would end at %llu",
                static_cast<unsigned long long>(kMaxSparseChannel),
                static_cast<unsigned long long>(offset + dxShowFile::kChannels));
        }
        dxShowFileChannelWalker walker(&show, dxShowFile::kChannels);
        AtPartEnd(walker, show, end);
        for (uint32_t c = 0; c < dxShowFile::kChannels;) {
            if (walker.GetValue(c) < 0) {
                ++c;
                continue;
            }
            const uint32_t first = c;
            // Takes the run up to the first channel without a level. Levels on show channels 0 to
            // 2 and 10, with an offset of 100, give the ranges (100, 3) and (110, 1).
            while (c < dxShowFile::kChannels && walker.GetValue(c) >= 0) {
                ++c;
            }
            layout.ranges.emplace_back(uint32_t(offset) + first, c - first);
        }
        if (layout.ranges.size() > UINT8_MAX) {
            return wxString::Format(
                "the part's channels form %zu ranges, more than the 255 a "
                "sparse sequence holds; export without --sparse",
                layout.ranges.size());
        }
        if (layout.ranges.empty()) {
            return "no channel has a level in the part: a sparse sequence would hold none";
        }
    } else {
        const uint32_t channels = FseqChannels(options);
        // Past this check channels - offset is at least 1; the subtraction below and the one in
        // ExportShow rely on it.
        if (offset >= channels) {
            return wxString::Format(
                "the show's channels would start at sequence channel %u, "
                "past the sequence's %u channels",
                options.firstChannel, channels);
        }
        // A narrow sequence is worth a warning only when a real level is cut off. With 1000
        // channels and offset 0, a last level on show channel 999 passes silently, while one on
        // channel 1000 warns.
        if (offset + dxShowFile::kChannels > channels &&
            LastChannelWithALevel(show, end) >= int64_t(channels - offset)) {
            warnings.push_back(wxString::Format(
                "the sequence's %u channels hold the show's channels 1 to %llu of %u; the rest "
                "are left out",
                channels, static_cast<unsigned long long>(channels - offset),
                dxShowFile::kChannels));
        }
    }
    // An id of 0 asks for one made from the clock, in microseconds, so two otherwise equal exports
    // differ here. Give an id to get repeatable bytes.
    layout.uniqueId = options.uniqueId
                          ? options.uniqueId
                          : uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(
                                         std::chrono::system_clock::now().time_since_epoch())
                                         .count());
    layout.media = options.media;
    layout.producer = kFseqProducer;
    return {};
}

// When the part runs far past its last record (a show length declared
// much longer than its records), says what the rest of the export holds.
wxString LongTailWarning(const dxShowFile& show, uint32_t start, uint32_t end) {
    // Milliseconds. The tail must be longer than this and also longer than the recorded stretch
    // before it: from start 0, a last record at 30000 and an end at 100000 warn, while 100000 and
    // 170000 do not, since 70000 is less than 100000.
    constexpr uint64_t kNoticed = 60000;
    uint64_t time = 0;
    // Begins at the start so that records before the part do not lengthen the tail. As `last`
    // stays below `end`, the subtraction after the loop cannot wrap.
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
    if (tail <= kNoticed || tail <= last - start) {
        return {};
    }
    return wxString::Format(
        "the part ends at %u ms, %llu ms after the show's last record (at %llu ms): the rest "
        "repeats the last levels; --end stops the export sooner",
        end, static_cast<unsigned long long>(tail), static_cast<unsigned long long>(last));
}

// Walks the records again only for an export that succeeded; a failed or cancelled one is handed
// back unchanged.
dxExportResult WithTailWarning(const dxShowFile& show, uint32_t start, uint32_t end,
                               dxExportResult result) {
    if (result.ok) {
        const wxString warning = LongTailWarning(show, start, end);
        if (!warning.empty()) {
            result.warnings.push_back(warning);
        }
    }
    return result;
}

// Free bytes on the file system that will hold `path`.
bool FreeBytesFor(const wxString& path, uint64_t& free) {
    wxString folder = wxFileName(path).GetPath();
    // A bare file name has no folder part and lands in the current directory.
    if (folder.empty()) {
        folder = ".";
    }
    struct statvfs fs;
    if (statvfs(dxPathBytes(folder).c_str(), &fs) != 0) {
        return false;  // the writer says why it cannot write there
    }
    // The superuser may also fill the blocks reserved for it, so the larger figure applies there.
    // Both are counted in units of f_frsize, and the product is made in 64 bits because large
    // disks exceed 32.
    free = uint64_t(geteuid() == 0 ? fs.f_bfree : fs.f_bavail) * fs.f_frsize;
    return true;
}

// 1610612736 reads "1.5 GiB", while 1048575, one short of a MiB, is still given in bytes.
wxString ByteFigure(uint64_t bytes) {
    if (bytes >= (uint64_t(1) << 30)) {
        return wxString::Format("%.1f GiB", double(bytes) / double(uint64_t(1) << 30));
    }
    if (bytes >= (uint64_t(1) << 20)) {
        return wxString::Format("%.1f MiB", double(bytes) / double(uint64_t(1) << 20));
    }
    return wxString::Format("%llu bytes", static_cast<unsigned long long>(bytes));
}

// Declared ahead because the public exports below call it; the body stands in the second unnamed
// namespace, which is the same one within this source.
dxExportResult ExportShow(const dxShowFile& show, const dxExportOptions& options,
                          const dxExchangeProgress& progress, dxByteSink& sink);

// The atomic writer as a sink; it logs its own failures.
class AtomicFileSink : public dxByteSink {
public:
    // Keeps a reference, so the atomic file must outlive the sink.
    explicit AtomicFileSink(dxAtomicFile& file) : m_file(file) {}
    bool Write(const uint8_t* data, size_t size) override {
        // The failure sticks: after one failed write the || skips the file, so nothing more is
        // written behind a gap. dxExportShowToFile asks Failed() to tell a write error, already
        // logged, from errors of the export itself.
        m_failed = m_failed || !m_file.Write(data, size);
        return !m_failed;
    }
    bool WriteAt(uint64_t offset, const uint8_t* data, size_t size) override {
        m_failed = m_failed || !m_file.WriteAt(offset, data, size);
        return !m_failed;
    }
    bool Failed() const { return m_failed; }

private:
    dxAtomicFile& m_file;
    bool m_failed = false;
};

}  // namespace

dxExchangeFormat dxDetectExchangeFormat(const uint8_t* data, size_t size) {
    if (dxIsFseq(data, size)) {
        return dxExchangeFormat::Fseq;
    }
    if (dxIsOlaShow(data, size)) {
        return dxExchangeFormat::Ola;
    }
    return dxExchangeFormat::Unknown;
}

dxExchangeFormat dxDetectExchangeFormat(dxInputSource& input) {
    // Enough for either's opening: "PSEQ", or "OLA Show" and its line end.
    uint8_t head[16];
    // Limited to the input's size, so a short or empty input is not read past its end; the
    // detectors get the true count.
    const size_t size = size_t(std::min<uint64_t>(input.Size(), sizeof head));
    // A failed read also yields Unknown; callers that must tell the two apart look at
    // input.Error().
    return input.Read(0, head, size) ? dxDetectExchangeFormat(head, size)
                                     : dxExchangeFormat::Unknown;
}

dxImportResult dxImportShow(const uint8_t* data, size_t size, const wxString& name,
                            const dxImportOptions& options, const dxExchangeProgress& progress) {
    dxMemoryInput input(data, size);
    return dxImportShow(input, name, options, progress);
}

// Hands the input to the importer its opening bytes call for. The encoder's buffers grow with the
// show, so std::bad_alloc is caught here and becomes an ordinary error that still names the
// detected format.
dxImportResult dxImportShow(dxInputSource& input, const wxString& name,
                            const dxImportOptions& options, const dxExchangeProgress& progress) {
    const dxExchangeFormat format = dxDetectExchangeFormat(input);
    if (format != dxExchangeFormat::Unknown) {
        try {
            return format == dxExchangeFormat::Ola ? ImportOla(input, name, options, progress)
                                                   : ImportFseq(input, name, options, progress);
        } catch (const std::bad_alloc&) {
            dxImportResult result;
            result.format = format;
            result.error =
                "'" + name + "': not enough memory while turning its frames into a show (import)";
            return result;
        }
    }
    dxImportResult result;
    // Unknown may come from a failed read rather than from foreign content, so the read error
    // takes precedence over the message about the format.
    if (!input.Error().empty()) {
        result.error = input.Error();
        return result;
    }
    result.error = dxRefusalMessage(
        "'" + name + "' is neither an OLA show nor an FSEQ sequence.",
        input.Size() == 0
            ? wxString("it is empty")
            : wxString("offset 0: its first line is not 'OLA Show' and it does not begin "
                       "with 'PSEQ'"));
    return result;
}

dxImportChoices dxFindImportChoices(const uint8_t* data, size_t size,
                                    const dxExchangeProgress& progress) {
    dxMemoryInput input(data, size);
    return dxFindImportChoices(input, progress);
}

// Gathers what can be chosen before an import: the extent of an FSEQ sequence from its header
// alone, or the universe numbers of an OLA show, which takes a pass over the input. An unknown
// format leaves the choices as they were constructed.
dxImportChoices dxFindImportChoices(dxInputSource& input, const dxExchangeProgress& progress) {
    dxImportChoices choices;
    choices.format = dxDetectExchangeFormat(input);
    try {
        if (choices.format == dxExchangeFormat::Fseq) {
            const dxFseqReadResult read = dxReadFseqHeader(input, "");
            for (const auto& [first, count] : read.header.ranges) {
                // The end of the highest range, summed in 64 bits and then capped, so an extreme
                // range cannot wrap to a small number.
                choices.sequenceChannels = uint32_t(std::min<uint64_t>(
                    std::max<uint64_t>(choices.sequenceChannels, uint64_t(first) + count),
                    UINT32_MAX));
            }
            choices.ok = read.ok;
        } else if (choices.format == dxExchangeFormat::Ola) {
            bool stopped = false;
            choices.olaUniverses = dxOlaUniverseNumbers(input, [&](size_t done) {
                stopped = progress && !progress(done, input.Size());
                return !stopped;
            });
            // After a stop or a read error the list may be incomplete, so it is not marked ok.
            choices.ok = !stopped && input.Error().empty();
        }
    } catch (const std::bad_alloc&) {
        choices.ok = false;  // the import that follows reports it
    }
    return choices;
}

// Finds the most common interval between record times within the part, so the export keeps the
// show's own frame rate. Records at 0, 25, 25, 50 and 90 give 25 twice and 40 once, hence a step
// of 25. With fewer than two distinct times the default step stands.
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
            // Records of several universes often share one time; counting those as intervals of 0
            // would let 0 win the vote.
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
    // The limits are applied after the vote: very dense records are slowed to the minimum step,
    // and for FSEQ sparse ones are brought down to the longest step that ExportShow accepts.
    step = std::max(step, kExportMinStep);
    if (format == dxExchangeFormat::Fseq) {
        step = std::min(step, kFseqMaxStep);
    }
    return step;
}

dxExportResult dxExportShow(const dxShowFile& show, const dxExportOptions& options,
                            const dxExchangeProgress& progress) {
    try {
        dxMemorySink sink;
        dxExportResult result = ExportShow(show, options, progress, sink);
        // Bytes are taken only from a complete export, so a failed or cancelled one does not hand
        // over a partial result.
        if (result.ok) {
            result.bytes = sink.Take();
        }
        return result;
    } catch (const std::bad_alloc&) {
        dxExportResult result;
        result.error = "not enough memory while working out the frames (export)";
        return result;
    }
}

const char kFseqProducer[] = "Tavrin Edit";

// The size of an uncompressed, non-sparse export, known before a frame is written. The frame count
// rounds up as in Sampler::Frames: 1010 ms at 25 ms with 2048 channels is 41 * 2048 = 83968 bytes
// plus the header. The step must not be 0.
uint64_t dxFseqExportSize(const dxExportOptions& options, uint32_t end, uint32_t step) {
    const uint64_t frames =
        end > options.start ? (uint64_t(end - options.start) + step - 1) / step : 0;
    // sizeof counts the text's closing zero, which size() does not; that is why the media name
    // below adds 1 of its own. Both texts have 4 bytes in front of them.
    uint64_t header = kFseqV2HeaderSize + 4 + sizeof kFseqProducer;
    if (!options.media.empty()) {
        header += 4 + options.media.size() + 1;
    }
    return header + frames * FseqChannels(options);
}

dxExportResult dxExportShowToFile(const dxShowFile& show, const dxExportOptions& options,
                                  const wxString& path, dxReplaceMode mode,
                                  const dxExchangeProgress& progress) {
    // Reported in thousandths, the whole only once the file is committed.
    constexpr uint64_t kScale = 1000;
    // Makes a callback that maps a stage's own progress onto `share` thousandths from `base` on:
    // with base 0 and share 999, 20 of 40 frames reports 499. `base` and `share` are copied
    // because the callback outlives this call, and a total of 0 is let through to avoid dividing
    // by it.
    const auto scaled = [&progress](uint64_t base, uint64_t share) {
        return [&progress, base, share](uint64_t done, uint64_t total) {
            return !progress || total == 0 ||
                   progress(base + std::min(done, total) * share / total, kScale);
        };
    };
    const uint32_t end = options.end ? options.end : show.ShowLength();
    // Compressed and sparse sizes are not known beforehand, so only the plain layout is checked
    // against the free space. An empty part is left for ExportShow to refuse.
    if (options.format == dxExchangeFormat::Fseq && !options.zstd && !options.sparse &&
        options.start < end) {
        const uint32_t step = options.step
                                  ? options.step
                                  : dxDefaultExportStep(show, options.start, end, options.format);
        const uint64_t size = dxFseqExportSize(options, end, step);
        uint64_t free = 0;
        // When the free space cannot be found out the check is skipped, and a full disk shows up
        // as a failed write instead.
        if (FreeBytesFor(path, free) && size > free) {
            dxExportResult result;
            result.error = wxString::Format(
                "'%s' would take %s (%llu frames of %u channels), the file system holds %s "
                "more; --end narrows the part",
                path, ByteFigure(size),
                static_cast<unsigned long long>((uint64_t(end - options.start) + step - 1) / step),
                FseqChannels(options), ByteFigure(free));
            return result;
        }
    }
    // The export writes as it goes; the last report comes once the file is
    // on the disk.
    dxExportResult result;
    // Names the stage under way for the out-of-memory message, so it has to be updated before each
    // stage begins.
    wxString step = "opening '" + path + "'";
    try {
        dxAtomicFile file(path, mode);
        if (!file.Open()) {
            return result;  // logged by the writer
        }
        step = "exporting the frames to '" + path + "'";
        AtomicFileSink sink(file);
        // The frames get 999 of the 1000 parts, so progress does not reach the whole while the
        // file is still uncommitted.
        result = ExportShow(show, options, scaled(0, kScale - 1), sink);
        if (!result.ok) {
            if (sink.Failed()) {
                result.error.clear();  // logged by the writer
            }
            return result;  // the file is discarded
        }
        step = "finishing '" + path + "'";
        if (!file.Commit()) {
            // ExportShow has already set ok, so a failed commit must take it back.
            result.ok = false;
            return result;
        }
    } catch (const std::bad_alloc&) {
        result = {};
        result.error = "not enough memory while " + step;
        return result;
    }
    if (progress) {
        // The answer is ignored: the file is already in place and there is nothing left to cancel.
        progress(kScale, kScale);
    }
    return result;
}

namespace {

// Checks the options, then takes one of three ways: OLA at the records' own times, FSEQ frames, or
// OLA sampled at a fixed step. The result becomes ok only after the writer has closed, so the
// early returns leave it unset.
dxExportResult ExportShow(const dxShowFile& show, const dxExportOptions& options,
                          const dxExchangeProgress& progress, dxByteSink& sink) {
    dxExportResult result;
    const uint32_t end = options.end ? options.end : show.ShowLength();
    if (options.start >= end) {
        result.error =
            wxString::Format("nothing to export: the start (%u ms) is not before the end (%u ms)",
                             options.start, end);
        return result;
    }
    if (options.format == dxExchangeFormat::Ola &&
        options.olaUniverses.size() < dxShowFile::kUniverses) {
        result.error = "four OLA universe numbers are needed";
        return result;
    }
    // For OLA a step of 0 means as recorded, while for FSEQ, whose frames are evenly spaced, it
    // means the default step worked out below.
    if (options.format == dxExchangeFormat::Ola && options.step == 0) {
        return WithTailWarning(
            show, options.start, end,
            ExportOlaAsRecorded(show, options.start, end, options.olaUniverses, progress, sink));
    }
    const uint32_t step =
        options.step ? options.step : dxDefaultExportStep(show, options.start, end, options.format);
    // The writer takes the step as a single byte, so a larger one must be refused before the cast
    // cuts it short.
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
    // Loads `levels` from the sampler, with 0 for channels without a level, and tells which
    // universes have one at all. It must follow Sample for the same frame. The FSEQ loop uses just
    // the levels, the OLA loop both.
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
        dxFseqLayout layout;
        const wxString refusal = FseqLayout(show, options, end, layout, result.warnings);
        if (!refusal.empty()) {
            result.error = refusal;
            return result;
        }
        // Each frame: the sequence's channels from the show's levels.
        const uint32_t offset = options.firstChannel - 1;
        uint32_t channels = 0;
        std::vector<std::pair<uint32_t, uint32_t>> pieces;  // (show channel, count)
        if (options.sparse) {
            // The ranges count sequence channels, so the offset is taken off to get back to show
            // channels. Ranges (100, 3) and (110, 1) with offset 100 become pieces (0, 3) and (10,
            // 1), and a frame is 4 bytes.
            for (const auto& [first, count] : layout.ranges) {
                pieces.emplace_back(first - offset, count);
                channels += count;
            }
        } else {
            channels = FseqChannels(options);
        }
        // How many show channels fit behind the offset: 1000 sequence channels with offset 100
        // hold the first 900. FseqLayout has already refused an offset at or past the end, so this
        // cannot wrap.
        const uint32_t held =
            options.sparse ? 0 : std::min(channels - offset, dxShowFile::kChannels);
        // Zeroed once: the loop overwrites just the show's part, so sequence channels around it
        // stay 0 in every frame.
        std::vector<uint8_t> frame(channels, 0);
        dxFseqWriter writer(channels, uint32_t(frames), uint8_t(step), options.zstd, layout, &sink);
        for (uint64_t k = 0; k < frames; ++k) {
            sampler.Sample(k);
            fill();
            if (options.sparse) {
                uint8_t* to = frame.data();
                for (const auto& [from, count] : pieces) {
                    // Sparse frames hold the ranges back to back without the gaps, in the order
                    // the layout lists them.
                    to = std::copy(&levels[from], &levels[from] + count, to);
                }
            } else {
                std::copy(levels.begin(), levels.begin() + held, frame.begin() + offset);
            }
            if (!writer.Frame(frame.data())) {
                result.error = "the FSEQ frames could not be compressed or written";
                return result;
            }
            if (progress && !progress(k + 1, frames)) {
                result.cancelled = true;
                return result;
            }
        }
        if (!writer.Close()) {
            result.error = "the FSEQ frames could not be compressed or written";
            return result;
        }
        result.frames = frames;
        result.ok = true;
        return WithTailWarning(show, options.start, end, std::move(result));
    }

    dxOlaShowWriter writer(&sink);
    std::vector<uint8_t> written(dxShowFile::kChannels);
    bool started[dxShowFile::kUniverses] = {};
    for (uint64_t k = 0; k < frames; ++k) {
        sampler.Sample(k);
        const std::vector<bool> any = fill();
        for (uint32_t u = 0; u < dxShowFile::kUniverses; ++u) {
            const uint8_t* now = &levels[u * kU];
            // Universes without a level, or unchanged since their last line, are skipped;
            // `started` lets a first frame of zeros through although `written` begins as zeros.
            if (!any[u] || (started[u] && std::equal(now, now + kU, &written[u * kU]))) {
                continue;
            }
            // The time is the step's beginning although the levels are from its end: from start 0
            // with a 25 ms step, a change at 30 ms is sampled at 50 and written at 25.
            writer.Frame(options.olaUniverses[u], k * step, now, kU);
            std::copy(now, now + kU, &written[u * kU]);
            started[u] = true;
        }
        if (progress && !progress(k + 1, frames)) {
            result.cancelled = true;
            return result;
        }
    }
    // Counts the lines written, one per changed universe, so it can differ from the number of
    // steps.
    result.frames = writer.Frames();
    if (!writer.Close(end - options.start)) {
        result.error = "the OLA show could not be written";
        return result;
    }
    result.ok = true;
    return WithTailWarning(show, options.start, end, std::move(result));
}

}  // namespace

// Each stage runs only if the one before succeeded, so a failed write is never committed. Empty
// `bytes` skip the write but still commit.
bool dxWriteExchangeFile(const wxString& path, const std::vector<uint8_t>& bytes,
                         dxReplaceMode mode) {
    dxAtomicFile file(path, mode);
    return file.Open() && (bytes.empty() || file.Write(bytes.data(), bytes.size())) &&
           file.Commit();
}
