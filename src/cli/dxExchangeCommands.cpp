// import and export: OLA show files and FSEQ sequences to and from shows.
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "dxExchangeCommands.h"
#include "dxFilePath.h"
#include "dxInputFile.h"
#include "dxShowExchange.h"
#include "dxShowFile.h"
#include "dxShowTimeParse.h"
#include "dxToolCommon.h"

namespace {

const char kImportHelp[] =
    "Usage: tavrin-show import IN OUT [--universes A,B,C,D] [--first-channel N]\n"
    "                             [--map U=CH,...] [--universe-size 510|512]\n"
    "                             [--force]\n"
    "\n"
    "Reads an OLA show file (ola_recorder) or an FSEQ sequence (versions 1 and 2,\n"
    "uncompressed, zstd or zlib, sparse ranges), told by its content, and writes\n"
    "it to OUT as a show. A universe gets a record whenever one of its levels\n"
    "changes, holding only the changed channels, and a record of all its levels\n"
    "every 10 s.\n"
    "\n"
    "  --universes A,B,C,D  OLA: the universe numbers that become universes 1 to 4\n"
    "                       (up to four), default the file's first four in\n"
    "                       ascending order; frames of others are left out\n"
    "                       FSEQ: the sequence's universes (of --universe-size\n"
    "                       channels, universe 1 from channel 1) that become 1 to 4\n"
    "  --first-channel N    FSEQ: the sequence channel (from 1) that becomes 1.1,\n"
    "                       default 1; 2048 channels are kept from there\n"
    "  --map U=CH,...       FSEQ: the show's universe U (1 to 4) starts at sequence\n"
    "                       channel CH; universes not named stay empty\n"
    "  --universe-size S    FSEQ with --map or --universes: channels per universe,\n"
    "                       510 or 512 (default 512), as controllers lay them out\n"
    "  --force              replace OUT when it exists (otherwise refused)\n";

const char kExportHelp[] =
    "Usage: tavrin-show export IN OUT --format ola|fseq [--start T] [--end T]\n"
    "                             [--step MS] [--compress none|zstd]\n"
    "                             [--first-channel N] [--channels C | --sparse]\n"
    "                             [--media NAME] [--universes A,B,C,D] [--force]\n"
    "\n"
    "Writes the show, or the part from --start up to (not including) --end, as an\n"
    "OLA show file or an FSEQ 2.0 sequence of 2048 channels.\n"
    "\n"
    "OLA is written as recorded: the levels at the start, then a frame line at\n"
    "its own time (in ms) for every universe a record changes, so that import\n"
    "gives back the same levels at the same times. FSEQ, and OLA with --step, is\n"
    "sampled every step: each frame holds the levels of every record before the\n"
    "end of its step, so the file plays back the show's levels at every step time.\n"
    "\n"
    "  --format ola|fseq    the file written (required)\n"
    "  --start TIME         default 0\n"
    "  --end TIME           default the show length\n"
    "  --step MS            sample every MS ms; FSEQ default the show's most common\n"
    "                       interval between records, at least 10 and at most\n"
    "                       255; OLA default none (as recorded)\n"
    "  --compress none|zstd FSEQ: compress the frames in zstd blocks, default none\n"
    "  --first-channel N    FSEQ: the sequence channel (from 1) of the show's 1.1,\n"
    "                       default 1\n"
    "  --channels C         FSEQ: the sequence's channels per frame, default the\n"
    "                       fewest that hold the show's 2048 from N; the others\n"
    "                       are 0\n"
    "  --sparse             FSEQ: only the channels with a level in the part, as\n"
    "                       sparse ranges\n"
    "  --media NAME         FSEQ: the media file the sequence plays with (its\n"
    "                       'mf' header)\n"
    "  --universes A,B,C,D  OLA: the universe numbers written for universes 1 to 4,\n"
    "                       default 1,2,3,4\n"
    "  --force              replace OUT when it exists (otherwise refused)\n";

// Result texts and warnings are wxString, while the message functions here are given std::string;
// the path conversion keeps a file name readable as the user typed it.
std::string Utf8(const wxString& text) {
    return dxPathBytes(text);  // file names inside keep their bytes
}

// Both commands hand this to the code that writes OUT, so the choice also holds for a file that
// appears after the check by OutputExists.
dxReplaceMode ReplaceMode(const dxParsedArgs& parsed) {
    return parsed.Has("force") ? dxReplaceMode::Replace : dxReplaceMode::KeepExisting;
}

// "U=CH,...": the show's universe U (1 to 4) from sequence channel CH.
bool ParseMap(const std::string& text, std::vector<uint32_t>& map, std::string& error) {
    // 0 stands for a universe that was not placed. Channels count from 1, so 0 cannot be mistaken
    // for a placed one. The text "2=513,4=1" ends as 0, 513, 0, 1.
    map.assign(dxShowFile::kUniverses, 0);
    size_t pos = 0;
    while (true) {
        const size_t comma = text.find(',', pos);
        // At the last item `comma` is npos, and the huge length that gives is cut to the end of
        // the text. After a trailing comma `pos` equals the text's size, so the item is empty and
        // is refused below for lacking '='.
        const std::string item = text.substr(pos, comma - pos);
        const size_t equals = item.find('=');
        uint64_t universe = 0;
        uint64_t channel = 0;
        std::string why;
        if (equals == std::string::npos) {
            error = "'" + item + "' is not U=CH";
            return false;
        }
        // The ranges carry the lines below: a universe of 1 to 4 makes `universe - 1` a valid
        // index, and a channel of at most UINT32_MAX survives the cast. `why` holds the reason
        // from whichever number failed, as the second is not parsed after a bad first.
        if (!dxParseCount(item.substr(0, equals), 1, dxShowFile::kUniverses, universe, why) ||
            !dxParseCount(item.substr(equals + 1), 1, UINT32_MAX, channel, why)) {
            error = "'" + item + "': " + why;
            return false;
        }
        // A non-zero entry means an earlier item took this universe, so "1=5,1=9" stops at the
        // second item instead of letting the later one win.
        if (map[universe - 1] != 0) {
            error = "universe " + std::to_string(universe) + " is placed twice";
            return false;
        }
        map[universe - 1] = uint32_t(channel);
        if (comma == std::string::npos) {
            return true;
        }
        pos = comma + 1;
    }
}

// Options that pick the same channels twice; -1 when they agree.
int ImportOptionConflict(const dxParsedArgs& parsed) {
    // Needs nothing but the options, so it can run before the input is opened; checks that depend
    // on the input's format come later in dxImportCommand. When all three options are given, the
    // message names --universes.
    if (parsed.Has("map") && (parsed.Has("first-channel") || parsed.Has("universes"))) {
        return dxUsageError("import",
                            std::string("--map and --") +
                                (parsed.Has("universes") ? "universes" : "first-channel") +
                                " both pick the channels: give one");
    }
    if (parsed.Has("universes") && parsed.Has("first-channel")) {
        return dxUsageError("import",
                            "--universes and --first-channel both pick what is kept: "
                            "give one");
    }
    // The size serves to turn universe numbers or map entries into channels, so on its own it is
    // refused rather than ignored.
    if (parsed.Has("universe-size") && !parsed.Has("map") && !parsed.Has("universes")) {
        return dxUsageError("import", "--universe-size goes with --map or --universes");
    }
    return -1;
}

// Uses lstat, so a link counts as an existing output whether or not its target is there. An error
// from lstat reads as "does not exist" and leaves the decision to the writer.
bool OutputExists(const std::string& out) {
    struct stat existing;
    return lstat(out.c_str(), &existing) == 0;
}

}  // namespace

// Runs in three stages: options that can be judged alone, options that depend on the input's
// format, then the conversion and the write. Usage errors can therefore still come after IN has
// been opened, but OUT is not written before all checks have passed.
int dxImportCommand(const std::vector<std::string>& args) {
    dxParsedArgs parsed;
    const int early = dxParseSubcommand("import", args,
                                        {{"universes", true},
                                         {"first-channel", true},
                                         {"map", true},
                                         {"universe-size", true},
                                         {"force", false}},
                                        {"IN", "OUT"}, kImportHelp, parsed);
    // A negative value means the arguments parsed and the command goes on; otherwise it is the
    // exit code to return.
    if (early >= 0) {
        return early;
    }
    dxImportOptions options;
    std::string error;
    // The numbers are kept as typed for now. What they mean depends on the input: OLA universe
    // numbers as they are, or FSEQ universes to be turned into channels once the format is known.
    if (parsed.Has("universes") &&
        !dxParseUniverseList(parsed.Value("universes"), dxShowFile::kUniverses, options.universes,
                             error)) {
        return dxUsageError("import", "--universes: " + error);
    }
    if (parsed.Has("first-channel")) {
        uint64_t first = 0;
        if (!dxParseCount(parsed.Value("first-channel"), 1, UINT32_MAX, first, error)) {
            return dxUsageError("import", "--first-channel: " + error);
        }
        options.firstChannel = uint32_t(first);
    }
    // Fills options.map with four start channels, in the order of the show's universes. Without
    // --map it stays as constructed, and the FSEQ branch below may fill it from --universes.
    if (parsed.Has("map") && !ParseMap(parsed.Value("map"), options.map, error)) {
        return dxUsageError("import", "--map: " + error);
    }
    if (parsed.Has("universe-size")) {
        const std::string size = parsed.Value("universe-size");
        // Compared as text, so "0512" or "+510" is refused and no number has to be parsed.
        if (size != "510" && size != "512") {
            return dxUsageError("import", "--universe-size: '" + size + "' is neither 510 nor 512");
        }
        options.universeSize = size == "510" ? 510 : 512;
    }
    // Comes after the single values are checked, so a malformed value is reported ahead of a clash
    // between options.
    const int conflict = ImportOptionConflict(parsed);
    if (conflict >= 0) {
        return conflict;
    }
    const std::string& in = parsed.positional[0];
    const std::string& out = parsed.positional[1];
    // An early answer for the common case, before IN is opened and converted. The final decision
    // is the writer's.
    if (!parsed.Has("force") && OutputExists(out)) {
        return dxFailure("'" + out + "' exists: give --force to replace it");
    }
    // A lack of memory at any step is reported with the step; the atomic
    // writer leaves no file behind.
    std::string step = "reading '" + in + "'";
    // `step` is declared before the try so that the handler can still read it. It is set anew
    // ahead of each stage, and the message names the stage that ran out of memory.
    try {
        // Read in pieces: a large file never stays in memory whole.
        dxInputFile input;
        if (!input.Open(dxPathFromBytes(in))) {
            return kExitFailure;
        }
        // Options of the other format are usage errors, once the content
        // has told the format; --universes means universes in either.
        const dxExchangeFormat format = dxDetectExchangeFormat(input);
        // The options refused here are those that pick sequence channels. This has to wait for the
        // content to tell the format, because the name of IN is not used for that.
        if (format == dxExchangeFormat::Ola) {
            for (const char* fseqOnly : {"first-channel", "map", "universe-size"}) {
                if (parsed.Has(fseqOnly)) {
                    return dxUsageError("import", "'" + in + "' is an OLA show: --" + fseqOnly +
                                                      " applies to FSEQ sequences only");
                }
            }
        } else if (format == dxExchangeFormat::Fseq && parsed.Has("universes")) {
            // Turns each universe number into the sequence channel it starts at, in the order
            // typed, so the first number becomes the show's universe 1. With 510 channels per
            // universe, number 2 starts at (2 - 1) * 510 + 1 = 511; with 512, number 3 starts at
            // 1025.
            for (size_t u = 0; u < options.universes.size(); ++u) {
                // Sequence universes count from 1, so 0 must be caught before 1 is taken from it
                // below.
                if (options.universes[u] == 0) {
                    return dxUsageError("import",
                                        "--universes: an FSEQ sequence's universes "
                                        "count from 1");
                }
                // Worked out in 64 bits so that a large number is noticed instead of wrapping:
                // universe 10000000 of 512 channels would start at 5119999489, past the 32-bit
                // limit.
                const uint64_t first =
                    uint64_t(options.universes[u] - 1) * options.universeSize + 1;
                if (first > UINT32_MAX) {
                    return dxUsageError("import", "--universes: universe " +
                                                      std::to_string(options.universes[u]) +
                                                      " starts past channel 4294967295");
                }
                // The map holds nothing from --map at this point, since ImportOptionConflict
                // refuses the two together. A list of "1,3" at 512 channels gives the two entries
                // 1 and 1025.
                options.map.push_back(uint32_t(first));
            }
            // The choice now lives in options.map alone; emptying the list keeps dxImportShow from
            // being given both forms of it.
            options.universes.clear();
        }
        step = "importing '" + in + "'";
        // Outlives the inner block, which is there to end the progress line before messages and
        // the summary are printed.
        dxImportResult result;
        {
            dxProgressLine progress("importing");
            result = dxImportShow(input, dxPathFromBytes(in), options,
                                  [&progress](uint64_t done, uint64_t total) {
                                      progress.Update(done, total);
                                      return true;
                                  });
        }
        // A failed import returns with its error and leaves its warnings unprinted; OUT has not
        // been touched yet.
        if (!result.ok) {
            return dxFailure(Utf8(result.error));
        }
        for (const wxString& warning : result.warnings) {
            dxToolMessage("warning: " + Utf8(warning));
        }
        step = "writing '" + out + "'";
        // The writer decides on an existing OUT at the rename, and says why.
        if (!dxWriteExchangeFile(dxPathFromBytes(out), result.show, ReplaceMode(parsed))) {
            return kExitFailure;
        }
        // The length comes from the show's bytes at offset 12, the same bytes that were written.
        // The read is reached after result.ok has been tested.
        std::printf("imported %llu frames of %s as %llu records, show length %u ms\n",
                    static_cast<unsigned long long>(result.sourceFrames),
                    result.format == dxExchangeFormat::Ola ? "an OLA show" : "an FSEQ sequence",
                    static_cast<unsigned long long>(result.records),
                    dxReadU32(result.show.data() + 12));
        return kExitOk;
    } catch (const std::bad_alloc&) {
        return dxFailure("not enough memory while " + step);
    }
}

// Unlike import, which builds the whole show in memory and then writes it, this lets
// dxExportShowToFile convert and write in one call. A failure can thus come from either half,
// which the end of the function tells apart.
int dxExportCommand(const std::vector<std::string>& args) {
    dxParsedArgs parsed;
    const int early = dxParseSubcommand("export", args,
                                        {{"format", true},
                                         {"start", true},
                                         {"end", true},
                                         {"step", true},
                                         {"compress", true},
                                         {"universes", true},
                                         {"first-channel", true},
                                         {"channels", true},
                                         {"sparse", false},
                                         {"media", true},
                                         {"force", false}},
                                        {"IN", "OUT"}, kExportHelp, parsed);
    if (early >= 0) {
        return early;
    }
    dxExportOptions options;
    // The format comes first because most checks below ask for it. An absent option reads as empty
    // and is told apart by Has in the last branch.
    const std::string format = parsed.Value("format");
    if (format == "ola") {
        options.format = dxExchangeFormat::Ola;
    } else if (format == "fseq") {
        options.format = dxExchangeFormat::Fseq;
    } else {
        return dxUsageError("export", parsed.Has("format")
                                          ? "--format: '" + format + "' is neither ola nor fseq"
                                          : "--format ola|fseq is required");
    }
    // One loop for both times: `value` points to the field in `options` that dxTimeArgument fills.
    // A negative result means the time was accepted, and a missing option leaves the default in
    // place.
    for (const auto& [option, value] :
         {std::make_pair("start", &options.start), std::make_pair("end", &options.end)}) {
        if (parsed.Has(option)) {
            const int bad =
                dxTimeArgument("export", std::string("--") + option, parsed.Value(option), *value);
            if (bad >= 0) {
                return bad;
            }
        }
    }
    std::string error;
    // Without --step the field keeps its default and the choice is left to the export: an interval
    // taken from the show for FSEQ, or frames as recorded for OLA. An explicit 0 is refused, so it
    // cannot be used to ask for that default.
    if (parsed.Has("step")) {
        uint64_t step = 0;
        const uint64_t max = options.format == dxExchangeFormat::Fseq ? kFseqMaxStep : UINT32_MAX;
        if (!dxParseCount(parsed.Value("step"), 1, max, step, error)) {
            return dxUsageError("export", "--step: " + error);
        }
        options.step = uint32_t(step);
    }
    const std::string compress = parsed.Value("compress", "none");
    if (compress != "none" && compress != "zstd") {
        return dxUsageError("export", "--compress: '" + compress + "' is neither none nor zstd");
    }
    // Tests the value and not the mere presence of the option, so "--compress none" is allowed
    // with OLA.
    if (compress == "zstd" && options.format != dxExchangeFormat::Fseq) {
        return dxUsageError("export", "--compress applies to FSEQ files only");
    }
    options.zstd = compress == "zstd";
    // These are refused for OLA as soon as they are given, whatever their value, so that none is
    // silently without effect.
    for (const char* fseqOnly : {"first-channel", "channels", "sparse", "media"}) {
        if (parsed.Has(fseqOnly) && options.format != dxExchangeFormat::Fseq) {
            return dxUsageError("export",
                                std::string("--") + fseqOnly + " applies to FSEQ files only");
        }
    }
    if (parsed.Has("sparse") && parsed.Has("channels")) {
        return dxUsageError("export",
                            "--sparse and --channels do not go together: a sparse "
                            "sequence holds only the channels in use");
    }
    // Both numbers share one range check, from 1 to the largest 32-bit number, and the field is
    // written after it has passed. A missing option leaves the field as dxExportOptions set it.
    for (const auto& [option, value] : {std::make_pair("first-channel", &options.firstChannel),
                                        std::make_pair("channels", &options.channels)}) {
        if (parsed.Has(option)) {
            uint64_t number = 0;
            if (!dxParseCount(parsed.Value(option), 1, UINT32_MAX, number, error)) {
                return dxUsageError("export", std::string("--") + option + ": " + error);
            }
            *value = uint32_t(number);
        }
    }
    options.sparse = parsed.Has("sparse");
    options.media = parsed.Value("media");
    // The limit counts bytes and not characters, so a name with accented letters in UTF-8 reaches
    // it sooner. An empty name is the same as not giving the option.
    if (options.media.size() > 1000) {
        return dxUsageError("export", "--media: a name of at most 1000 bytes");
    }
    if (parsed.Has("universes")) {
        if (options.format != dxExchangeFormat::Ola) {
            return dxUsageError("export", "--universes applies to OLA files only");
        }
        // The second condition is for a list that is well formed but short: "1,2,3" parses without
        // an error text, so the message falls back to saying that four numbers are needed.
        if (!dxParseUniverseList(parsed.Value("universes"), dxShowFile::kUniverses,
                                 options.olaUniverses, error) ||
            options.olaUniverses.size() != dxShowFile::kUniverses) {
            return dxUsageError(
                "export", "--universes: " + (error.empty() ? "four numbers are needed" : error));
        }
    }
    const std::string& in = parsed.positional[0];
    const std::string& out = parsed.positional[1];
    // Saves loading and converting a show whose output would be refused; the replace mode passed
    // on below covers a file created in the meantime.
    if (!parsed.Has("force") && OutputExists(out)) {
        return dxFailure("'" + out + "' exists: give --force to replace it");
    }
    std::string step = "reading '" + in + "'";
    // Declared before the try because the warnings and the summary after it need it. The show and
    // the progress line belong to the try block and are gone by then.
    dxExportResult result;
    try {
        dxShowFile show;
        if (show.LoadShow(dxPathFromBytes(in)) != 0) {
            return kExitFailure;
        }
        // From here the message names both files, as reading the levels and writing OUT happen in
        // the same call.
        step = "exporting '" + in + "' to '" + out + "'";
        dxProgressLine progress("exporting");
        result = dxExportShowToFile(show, options, dxPathFromBytes(out), ReplaceMode(parsed),
                                    [&progress](uint64_t done, uint64_t total) {
                                        progress.Update(done, total);
                                        return true;
                                    });
    } catch (const std::bad_alloc&) {
        return dxFailure("not enough memory while " + step);
    }
    // Printed before the result is tested, so that a failed export still shows its warnings.
    // Import prints them on success alone.
    for (const wxString& warning : result.warnings) {
        dxToolMessage("warning: " + Utf8(warning));
    }
    // An empty error text marks a failure that has been reported already, so just the exit code is
    // returned and the user does not get a second, blank message.
    if (!result.ok) {
        // The writer's own refusals were logged already.
        return result.error.empty() ? kExitFailure
                                    : dxFailure("'" + in + "': " + Utf8(result.error));
    }
    const unsigned long long frames = result.frames;
    // A step of 0 in the result means the frames kept their own times, so there is no interval to
    // print. Otherwise the step shown is the one the export settled on, which may differ from an
    // unset --step.
    if (result.step == 0) {
        std::printf("exported %llu OLA frames as recorded\n", frames);
    } else {
        std::printf("exported %llu %s, one step every %u ms\n", frames,
                    options.format == dxExchangeFormat::Ola ? "OLA frames" : "FSEQ frames",
                    result.step);
    }
    return kExitOk;
}
