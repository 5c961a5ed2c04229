// tavrin-show: the show tools on the command line. Every subcommand but
// render runs on wxBase alone, so the program starts without a display.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <wx/filefn.h>
#include <wx/init.h>
#include <wx/log.h>

#include "dxAtomicFile.h"
#include "dxExchangeCommands.h"
#include "dxFilePath.h"
#include "dxJoinShows.h"
#include "dxLiveCommands.h"
#include "dxRecordScan.h"
#include "dxRenderCommand.h"
#include "dxShowFile.h"
#include "dxShowFileChannelWalker.h"
#include "dxShowPieceParse.h"
#include "dxShowSynth.h"
#include "dxShowTimeParse.h"
#include "dxShowViewGeometry.h"
#include "dxToolCommon.h"

namespace {

// Printed on stdout when the first argument is --help, -h or help; a call with no command at all
// is a usage error instead. The command names are matched one by one in main, so a new subcommand
// needs a line here and a branch there.
const char kProgramHelp[] =
    "Usage: tavrin-show COMMAND [ARGUMENTS]\n"
    "\n"
    "Reads, cuts, draws and generates recorded DMX512 show files with the same\n"
    "show-data code as the Tavrin Edit editor.\n"
    "\n"
    "Commands:\n"
    "  info FILE [--json]                       header, record counts and problems\n"
    "  levels FILE TIME [--json] [--all]        the level of every channel at TIME\n"
    "  cut FILE OUT [--start T] [--end T] [--remove] [--force]\n"
    "                                           write an excerpt, the whole show or\n"
    "                                           the show without a stretch\n"
    "  join OUT PIECE... [--force]              join shows and stretches of shows\n"
    "  render FILE OUT.png [OPTIONS]            paint the editor's view as a PNG\n"
    "  synth OUT [OPTIONS]                      generate a realistic recording\n"
    "  import IN OUT [OPTIONS]                  read an OLA show or FSEQ file\n"
    "  export IN OUT --format ola|fseq [OPTIONS]\n"
    "                                           write an OLA show or FSEQ file\n"
    "  play SHOW [--start T] [--end T] [--universes A,B,C,D] [--loop]\n"
    "                                           play the show to olad\n"
    "  record OUT [--universes A,B,C,D] [--seconds N] [--force]\n"
    "                                           record what olad receives\n"
    "\n"
    "Times are whole milliseconds (65300) or time text: 0h01:05.3, 1:05.3 or 65.3,\n"
    "with up to 3 digits after the point.\n"
    "Exit status: 0 done, 1 a file cannot be read, is refused or cannot be\n"
    "written, 2 a usage error.\n"
    "Run 'tavrin-show COMMAND --help' for the options of a command.\n";

// The JSON keys named here are spelled out again as string literals in RunInfo, so a renamed key
// has to change in both places.
const char kInfoHelp[] =
    "Usage: tavrin-show info FILE [--json]\n"
    "\n"
    "Prints the five header words, the record area size, the show length, the\n"
    "number of frame records by kind (compressed, raw, other, end) and by\n"
    "universe, the time of the last record, whether the area ends with an end\n"
    "record, and the problems found in the records.\n"
    "\n"
    "  --json   one JSON object with the keys header, record_area_bytes,\n"
    "           show_length_ms, records, universes, last_record_ms,\n"
    "           ends_with_end_record and problems\n";

// The 2048 is plain text, while the loops in RunLevels run to dxShowFile::kChannels; the text does
// not follow a change of that constant.
const char kLevelsHelp[] =
    "Usage: tavrin-show levels FILE TIME [--json] [--all]\n"
    "\n"
    "Prints the levels that the editor draws at TIME: those of every frame\n"
    "record before TIME (and always of the first), one line 'U.C LEVEL' per\n"
    "channel that has a level.\n"
    "\n"
    "  --all    all 2048 channels, '-' for a channel without a level\n"
    "  --json   one JSON object: time_ms, result (0, or -1 for a time past the\n"
    "           show length) and levels (2048 numbers, -1 for none)\n";

// Without --end, RunCut passes the show length to the save, so the "end 0" row is reached by an
// explicit --end 0 or by a show of length 0.
const char kCutHelp[] =
    "Usage: tavrin-show cut FILE OUT [--start TIME] [--end TIME] [--remove]\n"
    "                               [--force]\n"
    "\n"
    "Writes to OUT what the editor's save commands write:\n"
    "  start < end   the excerpt from start to end, opening with a snapshot of\n"
    "                every level at start\n"
    "  end 0         the whole show, unchanged\n"
    "  start >= end  an empty file\n"
    "With --remove, what File > Save Without Selection writes: the show without\n"
    "the stretch from start up to end, the part after it joined to the part\n"
    "before it as 'join' does (the whole show unchanged when no time lies\n"
    "between start and end, an empty file when they take in the whole show).\n"
    "\n"
    "  --start TIME  default 0\n"
    "  --end TIME    default the show length\n"
    "  --remove      take the stretch out instead of keeping it\n"
    "  --force       replace OUT when it exists (otherwise refused)\n";

// A START or END past the show's end is not cut back to that end: RunJoin refuses it as a usage
// error.
const char kJoinHelp[] =
    "Usage: tavrin-show join OUT PIECE... [--force]\n"
    "\n"
    "Writes to OUT the pieces one after another as one show, as long as all of\n"
    "them together. A piece is\n"
    "  SHOW              the whole show\n"
    "  SHOW@START-END    its stretch from START up to END\n"
    "  SHOW@START-       from START to the show's end\n"
    "with times as elsewhere (a name holding '@' takes a range: a@b.show@0-).\n"
    "Each piece plays as in its show: the first opens with a snapshot of every\n"
    "level at its start, as an excerpt does; every later one with the levels\n"
    "its show has at its start, so that a channel its show has not set yet\n"
    "keeps the level the pieces before left it. Pieces of no time add nothing.\n"
    "\n"
    "  --force       replace OUT when it exists (otherwise refused)\n";

// Ranges and defaults are only described here. The values in force are the limits in the table in
// RunSynth and the initial values of dxSynthOptions.
const char kSynthHelp[] =
    "Usage: tavrin-show synth OUT [--seconds N] [--universes N] [--fps N]\n"
    "                             [--seed N] [--raw-every N]\n"
    "\n"
    "Writes a generated recording to OUT (replacing it): crossfades between\n"
    "looks, chases, flashes, static looks, the last universe starting a fifth\n"
    "of the way in, and compressed frames holding only the channels that\n"
    "changed. The same options give the same bytes.\n"
    "\n"
    "  --seconds N     show length in seconds, default 60\n"
    "  --universes N   1 to 4, default 4\n"
    "  --fps N         frames per second, 1 to 1000, default 40\n"
    "  --seed N        default 1\n"
    "  --raw-every N   a raw frame of each universe every N frames, 0 for\n"
    "                  none, default 400\n";

// Encodes as UTF-8 whatever the locale is, and copies the bytes, so the result outlives the
// temporary buffer that utf8_str gives.
std::string Utf8(const wxString& text) {
    return std::string(text.utf8_str());
}

// Quotes a text for JSON. Quote, backslash, newline and tab get their short escapes, and the other
// bytes below 0x20 the four-digit form: a carriage return, byte 13, ends in 000d. Bytes from 0x80
// up pass through unchanged, so UTF-8 text stays as it is.
std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                // The cast matters where char is signed: byte 0xC3, the start of many accented
                // letters, would be -61 there, count as below 0x20 and be torn out of its UTF-8
                // sequence.
                if (static_cast<unsigned char>(c) < 0x20) {
                    // Backslash, u, four hex digits and the closing null take 7 of the 8 bytes.
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                    out += escaped;
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}

// Sends wxLog records to stderr, without the timestamps and dialogs of the
// default targets.
class ToolLog : public wxLog {
protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo&) override {
        // wxLog numbers its levels from the gravest upwards, so this keeps errors, warnings and
        // plain messages and drops status, info, debug and trace records.
        if (level > wxLOG_Message) {
            return;
        }
        // File names in the message come out as the bytes they were given.
        dxToolMessage((level == wxLOG_Warning ? "warning: " : "") + dxPathBytes(msg));
    }
};

// Turns LoadShow's 0 for success into true. Nothing is printed here on failure: the reason travels
// through wxLog to ToolLog, which is why callers just return kExitFailure and why main installs
// the log before it runs a subcommand.
bool LoadShowFile(dxShowFile& show, const std::string& path) {
    return show.LoadShow(dxPathFromBytes(path)) == 0;
}

// The number in front is a form that TIME arguments accept, so it can be copied into another
// command; the text in brackets is the same time for reading.
std::string TimeWithText(uint32_t ms) {
    return std::to_string(ms) + " ms (" + Utf8(dxFormatShowTime(ms)) + ")";
}

// Loads the show, scans its records once, and prints the findings either as JSON or as plain
// lines. Problems found in the records are part of the report and not a failure: the exit code is
// kExitOk for a show that loads, however many there are.
int RunInfo(const std::vector<std::string>& args) {
    dxParsedArgs parsed;
    const int early =
        dxParseSubcommand("info", args, {{"json", false}}, {"FILE"}, kInfoHelp, parsed);
    // The test is for 0 and up, not for non-zero, because 0 is a real exit code here: --help has
    // printed its text and the command must end. Only -1 means go on. The other subcommands in
    // this file use the same pattern.
    if (early >= 0) {
        return early;
    }
    dxShowFile show;
    // The parse has already insisted on exactly one positional argument, so index 0 exists.
    if (!LoadShowFile(show, parsed.positional[0])) {
        return kExitFailure;
    }
    dxRecordScan scan;
    {
        // The progress line lives only in this block, so it is gone before the first result is
        // printed.
        dxProgressLine progress("scanning records");
        scan = dxScanRecords(
            show.Records(), show.RecordAreaSize(), show.ShowLength(),
            [&progress](uint64_t done, uint64_t total) { progress.Update(done, total); });
    }
    const uint32_t declared = show.Header().DeclaredAreaSize();
    // The scan is given only the bytes that are present, so a shortfall against the header is
    // added here, ahead of the scan's own findings. With 1000 bytes declared and 600 present, the
    // line says that the file holds 600 of the 1000.
    if (show.RecordAreaSize() < declared) {
        scan.problems.insert(scan.problems.begin(), "the file holds " +
                                                        std::to_string(show.RecordAreaSize()) +
                                                        " of the " + std::to_string(declared) +
                                                        " record-area bytes its header declares");
    }
    const dxShowHeader& words = show.Header();
    // Both outputs print the words in this order and without names, so a reader tells them apart
    // by position alone.
    const uint32_t header[5] = {words.word0, words.dataEnd, words.dataOffset, words.showLength,
                                words.word4};

    if (parsed.Has("json")) {
        std::string out = "{\n  \"header\": [";
        for (int w = 0; w < 5; ++w) {
            out += (w ? ", " : "") + std::to_string(header[w]);
        }
        out += "],\n  \"record_area_bytes\": " + std::to_string(show.RecordAreaSize()) +
               ",\n  \"show_length_ms\": " + std::to_string(show.ShowLength()) +
               ",\n  \"records\": {\"compressed\": " + std::to_string(scan.compressed) +
               ", \"raw\": " + std::to_string(scan.raw) +
               ", \"other\": " + std::to_string(scan.other) +
               ", \"end\": " + std::to_string(scan.end) + "},\n  \"universes\": {";
        bool first = true;
        for (const auto& [universe, count] : scan.universes) {
            // JSON allows only strings as object keys, so the universe number is quoted while its
            // count stays a number: 120 records of universe 3 give "3": 120.
            out += (first ? "" : ", ") + JsonString(std::to_string(universe)) + ": " +
                   std::to_string(count);
            first = false;
        }
        out += "},\n  \"last_record_ms\": " + std::to_string(scan.lastRecordTime) +
               ",\n  \"ends_with_end_record\": " + (scan.endsWithEndRecord ? "true" : "false") +
               ",\n  \"problems\": [";
        for (size_t p = 0; p < scan.problems.size(); ++p) {
            out += (p ? ",\n    " : "\n    ") + JsonString(scan.problems[p]);
        }
        // With no problems the bracket closes right after it was opened, giving an empty array on
        // one line; otherwise it closes on a line of its own after the last entry.
        out += scan.problems.empty() ? "]\n}\n" : "\n  ]\n}\n";
        std::fputs(out.c_str(), stdout);
        return kExitOk;
    }

    std::printf("header        %u %u %u %u %u\n", header[0], header[1], header[2], header[3],
                header[4]);
    std::printf("record area   %u bytes\n", show.RecordAreaSize());
    std::printf("show length   %s\n", TimeWithText(show.ShowLength()).c_str());
    // printf does not convert its arguments: %llu needs an unsigned long long, and 64-bit counters
    // have another type on some platforms, hence the casts.
    std::printf(
        "records       %llu compressed, %llu raw, %llu other, %llu end\n",
        static_cast<unsigned long long>(scan.compressed), static_cast<unsigned long long>(scan.raw),
        static_cast<unsigned long long>(scan.other), static_cast<unsigned long long>(scan.end));
    for (const auto& [universe, count] : scan.universes) {
        std::printf("  universe %-3u %llu\n", universe, static_cast<unsigned long long>(count));
    }
    std::printf("last record   %s\n", TimeWithText(scan.lastRecordTime).c_str());
    // Three cases: the last record is an end record, an end record exists but does not close the
    // area, or the scan counted none.
    std::printf("end record    %s\n", scan.endsWithEndRecord ? "closes the area"
                                      : scan.end > 0         ? "not the last record"
                                                             : "missing");
    std::printf(scan.problems.empty() ? "problems      none\n" : "problems\n");
    for (const std::string& problem : scan.problems) {
        // The text goes in through %s, so a percent sign in it is printed and not taken for a
        // format.
        std::printf("  - %s\n", problem.c_str());
    }
    return kExitOk;
}

// Has a dxShowFileChannelWalker work out the levels at TIME and prints them by channel. A time
// past the show length brings a warning, but the levels are still printed and the exit code is
// still kExitOk.
int RunLevels(const std::vector<std::string>& args) {
    dxParsedArgs parsed;
    const int early = dxParseSubcommand("levels", args, {{"json", false}, {"all", false}},
                                        {"FILE", "TIME"}, kLevelsHelp, parsed);
    if (early >= 0) {
        return early;
    }
    uint32_t time = 0;
    // Read before the show is loaded, so a mistyped time is reported at once as a usage error,
    // even when FILE could not be read either.
    const int badTime = dxTimeArgument("levels", "TIME", parsed.positional[1], time);
    if (badTime >= 0) {
        return badTime;
    }
    dxShowFile show;
    if (!LoadShowFile(show, parsed.positional[0])) {
        return kExitFailure;
    }
    dxShowFileChannelWalker walker(&show, dxShowFile::kChannels);
    const int result = walker.GetTime(time);
    // The warning goes to stderr, which keeps the listing on stdout unmixed. Under --json the
    // result field carries the same finding, so a script need not read the warning.
    if (result != 0) {
        dxToolMessage("warning: " + std::to_string(time) + " ms is past the show length (" +
                      std::to_string(show.ShowLength()) + " ms): " +
                      (show.RecordAreaSize() == 0 ? "the show has no records"
                                                  : "the levels are the first record's"));
    }

    std::string out;
    if (parsed.Has("json")) {
        out = "{\"time_ms\": " + std::to_string(time) + ", \"result\": " + std::to_string(result) +
              ", \"levels\": [";
        for (uint32_t c = 0; c < dxShowFile::kChannels; ++c) {
            // A channel without a level goes into the array as -1, not left out, so the array
            // index is always the channel number.
            out += (c ? "," : "") + std::to_string(walker.GetValue(c));
        }
        out += "]}\n";
    } else {
        const bool all = parsed.Has("all");
        for (uint32_t c = 0; c < dxShowFile::kChannels; ++c) {
            const int level = walker.GetValue(c);
            // Level 0 is a level and is listed; only a negative value means that the channel has
            // none, and such channels appear just with --all.
            if (all || level >= 0) {
                out += Utf8(dxChannelLabel(c)) + " " + Utf8(dxLevelText(level)) + "\n";
            }
        }
    }
    std::fputs(out.c_str(), stdout);
    return kExitOk;
}

// Anything at all at OUT, a link, a device or a pipe included, is kept
// unless --force says otherwise: -1 to go on, or the exit code. This look
// only spares loading the shows; what decides is the save, which never
// replaces a file without --force.
int RefuseExistingOutput(const std::string& out, bool force) {
    struct stat existing;
    // lstat looks at the link itself, where stat would follow it: a link whose target is gone
    // would then seem not to exist. With --force the look is skipped.
    if (!force && lstat(out.c_str(), &existing) == 0) {
        return dxFailure("'" + out + "' exists: give --force to replace it");
    }
    return -1;
}

// Turns --force into the mode that both saves of cut and the join take, which is how the final
// decision reaches them.
dxReplaceMode ReplaceMode(bool force) {
    return force ? dxReplaceMode::Replace : dxReplaceMode::KeepExisting;
}

// Checks the cheap things first: options, times, then OUT, and only then loads the show. One of
// two saves follows, dxSaveShowWithout for --remove and SaveShow otherwise. A range that leaves
// nothing to keep, or nothing to remove, is still carried out, with a warning after the save and
// kExitOk.
int RunCut(const std::vector<std::string>& args) {
    dxParsedArgs parsed;
    const int early = dxParseSubcommand(
        "cut", args, {{"start", true}, {"end", true}, {"remove", false}, {"force", false}},
        {"FILE", "OUT"}, kCutHelp, parsed);
    if (early >= 0) {
        return early;
    }
    uint32_t start = 0;
    uint32_t end = 0;
    // One loop serves both options: value points at start or end, so the parsed time lands there
    // directly. An option not given leaves its 0, which is the default for start; end is settled
    // once the show is loaded.
    for (const auto& [option, value] :
         {std::make_pair("start", &start), std::make_pair("end", &end)}) {
        if (parsed.Has(option)) {
            const int bad =
                dxTimeArgument("cut", std::string("--") + option, parsed.Value(option), *value);
            if (bad >= 0) {
                return bad;
            }
        }
    }
    const std::string& out = parsed.positional[1];
    const wxString outPath = dxPathFromBytes(out);
    const bool force = parsed.Has("force");
    const int taken = RefuseExistingOutput(out, force);
    if (taken >= 0) {
        return taken;
    }
    dxShowFile show;
    if (!LoadShowFile(show, parsed.positional[0])) {
        return kExitFailure;
    }
    const uint32_t length = show.ShowLength();
    // The default end is known only after loading. The test asks whether the option was given, not
    // whether end is 0, because --end 0 has a meaning of its own.
    if (!parsed.Has("end")) {
        end = length;
    }
    if (parsed.Has("remove")) {
        if (!dxSaveShowWithout(show, outPath, start, end, ReplaceMode(force))) {
            return kExitFailure;
        }
        // Both bounds are limited to the show length, so a range wholly past the end counts as
        // empty: in a show of 60000 ms, 70000 to 80000 becomes 60000 to 60000. The file is already
        // written at this point; the test only chooses the warning.
        if (std::min(start, length) >= std::min(end, length)) {
            dxToolMessage("warning: no time of the show lies from " + std::to_string(start) +
                          " ms up to " + std::to_string(end) +
                          " ms: the file written is the whole show");
        } else if (start == 0 && end >= length) {
            // A show of length 0 does not get here, since the test before catches it: both limited
            // bounds are then 0.
            dxToolMessage("warning: " + std::to_string(start) + " ms to " + std::to_string(end) +
                          " ms takes in the whole show: the file written is empty");
        }
        return kExitOk;
    }
    if (!show.SaveShow(outPath, start, end, ReplaceMode(force))) {
        return kExitFailure;
    }
    // An end of 0 asks for the whole show, so --start 0 --end 0 must not be reported as an empty
    // file, although the start is not before the end.
    if (end != 0 && start >= end) {
        dxToolMessage("warning: the start (" + std::to_string(start) +
                      " ms) is not before the end (" + std::to_string(end) +
                      " ms): the file written is empty");
    }
    return kExitOk;
}

// Works in three passes: the piece texts are parsed, then the shows are loaded and the ranges
// checked against their lengths, then everything is joined in one call. A bad last piece is
// therefore refused before dxJoinShows has been asked to write OUT.
int RunJoin(const std::vector<std::string>& args) {
    dxParsedArgs parsed;
    // The final true lets PIECE repeat. At least one must be given, so positional[0] is OUT and
    // the pieces start at index 1.
    const int early = dxParseSubcommand("join", args, {{"force", false}}, {"OUT", "PIECE"},
                                        kJoinHelp, parsed, true);
    if (early >= 0) {
        return early;
    }
    // Every piece is read before any show is loaded.
    const auto isFile = [](const std::string& path) {
        struct stat st;
        // stat follows links, so a link to a show counts as a file here, while a directory or a
        // pipe does not.
        return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    };
    std::vector<dxPieceArgument> arguments;
    for (size_t i = 1; i < parsed.positional.size(); ++i) {
        dxPieceArgument piece;
        std::string error;
        if (!dxParsePieceArgument(parsed.positional[i], isFile, piece, error)) {
            return dxUsageError("join", "piece '" + parsed.positional[i] + "': " + error);
        }
        arguments.push_back(piece);
    }
    const std::string& out = parsed.positional[0];
    const bool force = parsed.Has("force");
    const int taken = RefuseExistingOutput(out, force);
    if (taken >= 0) {
        return taken;
    }
    // A show named in several pieces is loaded once.
    std::map<std::string, std::unique_ptr<dxShowFile>> shows;
    std::vector<dxShowPiece> pieces;
    // Kept in 64 bits because the lengths of many pieces can add up past 32 bits; a sum that
    // wrapped round to 0 would bring up the warning about an empty file.
    uint64_t length = 0;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const dxPieceArgument& argument = arguments[i];
        // A reference into the map: the first use of a path creates a null entry, which the lines
        // below fill in place, and a later piece with the same path finds the loaded show.
        std::unique_ptr<dxShowFile>& show = shows[argument.path];
        if (!show) {
            show = std::make_unique<dxShowFile>();
            if (!LoadShowFile(*show, argument.path)) {
                return kExitFailure;
            }
        }
        const uint32_t showLength = show->ShowLength();
        // A piece without an END gets it only now, when the length of its show is known.
        const uint32_t end = argument.toShowEnd ? showLength : argument.end;
        // The start needs its own test: for a piece that runs to the show's end, end equals
        // showLength and passes, even if START lies beyond it. With START 70000 in a show of 60000
        // ms, the larger of the two, 70000, is the time named.
        if (argument.start > showLength || end > showLength) {
            // The index is i + 1 because positional[0] is OUT, while arguments starts with the
            // first piece.
            return dxUsageError("join", "piece '" + parsed.positional[i + 1] +
                                            "': " + std::to_string(std::max(argument.start, end)) +
                                            " ms is past the end of the show (" +
                                            std::to_string(showLength) + " ms)");
        }
        // The piece gets a plain pointer. The map owns the show and lives until the function
        // returns, so the pointer holds through the join.
        pieces.push_back({show.get(), argument.start, end});
        length += pieces.back().Length();
    }
    if (!dxJoinShows(dxPathFromBytes(out), pieces, ReplaceMode(force))) {
        return kExitFailure;
    }
    if (length == 0) {
        dxToolMessage("warning: the pieces hold no time: the file written is empty");
    }
    return kExitOk;
}

// Reads the number options through one table, copies them into dxSynthOptions and has the show
// written under a progress line. There is no --force here and no look at an existing OUT.
int RunSynth(const std::vector<std::string>& args) {
    dxParsedArgs parsed;
    const int early = dxParseSubcommand("synth", args,
                                        {{"seconds", true},
                                         {"universes", true},
                                         {"fps", true},
                                         {"seed", true},
                                         {"raw-every", true}},
                                        {"OUT"}, kSynthHelp, parsed);
    if (early >= 0) {
        return early;
    }
    dxSynthOptions options;
    struct Count {
        const char* option;
        uint64_t min, max;
        uint64_t value;
    };
    // Each value starts as the default from dxSynthOptions, so an option that is not given keeps
    // it. The order of the rows is fixed: the assignments after the loop take the values back by
    // index.
    Count counts[] = {{"seconds", 1, kSynthMaxSeconds, options.seconds},
                      {"universes", 1, kSynthMaxUniverses, options.universes},
                      {"fps", 1, kSynthMaxFps, options.fps},
                      {"seed", 0, UINT64_MAX, options.seed},
                      {"raw-every", 0, UINT32_MAX, options.rawEvery}};
    for (Count& count : counts) {
        std::string error;
        // An option that is absent is never parsed; one that is present must be a number within
        // its row's limits, or the command ends before anything is written.
        if (parsed.Has(count.option) &&
            !dxParseCount(parsed.Value(count.option), count.min, count.max, count.value, error)) {
            return dxUsageError("synth", std::string("--") + count.option + ": " + error);
        }
    }
    options.seconds = uint32_t(counts[0].value);
    options.universes = uint32_t(counts[1].value);
    options.fps = uint32_t(counts[2].value);
    options.seed = counts[3].value;
    // The table holds this value to UINT32_MAX, so the cast loses nothing. The seed may use all 64
    // bits and is copied without a cast.
    options.rawEvery = uint32_t(counts[4].value);

    dxProgressLine progress("generating");
    const bool written = dxWriteSynthShow(
        dxPathFromBytes(parsed.positional[0]), options,
        [&progress](uint64_t done, uint64_t total) { progress.Update(done, total); });
    return written ? kExitOk : kExitFailure;
}

}  // namespace

// SetActiveTarget hands back the target that was active before, and the caller then owns it, so it
// is deleted here; deleting a null pointer does nothing.
void dxInstallToolLog() {
    wxLog::DisableTimestamp();
    delete wxLog::SetActiveTarget(new ToolLog);
}

// Finds the subcommand by its first argument and runs it with the rest. The command is looked up
// before wxWidgets starts, so the program help and an unknown command need no toolkit. The log
// target is installed after the toolkit and before the subcommand, whose load errors depend on it.
int main(int argc, char** argv) {
    // An interrupted write leaves no temporary file behind.
    dxInstallTempFileCleanup();
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        return dxUsageError("", "no command given");
    }
    const std::string& command = args[0];
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (command == "--help" || command == "-h" || command == "help") {
        std::fputs(kProgramHelp, stdout);
        return kExitOk;
    }
    // render starts the GUI toolkit itself; everything else needs wxBase only.
    if (command == "render") {
        return dxRenderCommand(rest);
    }
    // The subcommands in the chain below share one signature. An unknown name returns from the
    // last branch, so run is set once the chain is passed.
    int (*run)(const std::vector<std::string>&) = nullptr;
    if (command == "info") {
        run = RunInfo;
    } else if (command == "levels") {
        run = RunLevels;
    } else if (command == "cut") {
        run = RunCut;
    } else if (command == "join") {
        run = RunJoin;
    } else if (command == "synth") {
        run = RunSynth;
    } else if (command == "import") {
        run = dxImportCommand;
    } else if (command == "export") {
        run = dxExportCommand;
    } else if (command == "play") {
        run = dxPlayCommand;
    } else if (command == "record") {
        run = dxRecordCommand;
    } else {
        return dxUsageError("", "unknown command '" + command + "'");
    }
    // Must stay alive until main returns: its destructor shuts wxWidgets down, and the subcommand
    // and its messages need it.
    wxInitializer toolkit;
    if (!toolkit.IsOk()) {
        return dxFailure("cannot initialise wxWidgets");
    }
    dxInstallToolLog();
    const int status = run(rest);
    // A full disk or a closed pipe must not pass for a complete listing.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        // Output is buffered, so a write error may show up only at the flush, while ferror
        // remembers one from earlier. Either turns even a successful status into kExitFailure.
        return dxFailure("cannot write the output");
    }
    return status;
}
