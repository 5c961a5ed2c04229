// import and export: OLA show files and FSEQ sequences to and from shows.
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ShowExchange.h"
#include "ShowTimeParse.h"
#include "ToolCommon.h"
#include "dxFilePath.h"
#include "dxShowFile.h"

namespace {

const char kImportHelp[] =
    "Usage: tavrin-show import IN OUT [--universes A,B,C,D] [--first-channel N]\n"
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
    "  --first-channel N    FSEQ: the sequence channel (from 1) that becomes 1.1,\n"
    "                       default 1; 2048 channels are kept from there\n"
    "  --force              replace OUT when it exists (otherwise refused)\n";

const char kExportHelp[] =
    "Usage: tavrin-show export IN OUT --format ola|fseq [--start T] [--end T]\n"
    "                             [--step MS] [--compress none|zstd]\n"
    "                             [--universes A,B,C,D] [--force]\n"
    "\n"
    "Writes the show, or the part from --start up to (not including) --end, as an\n"
    "OLA show file or an FSEQ 2.0 sequence of 2048 channels, sampled every step:\n"
    "each frame holds the levels of every record before the end of its step, so\n"
    "the file plays back the show's levels at every step time.\n"
    "\n"
    "  --format ola|fseq    the file written (required)\n"
    "  --start TIME         default 0\n"
    "  --end TIME           default the show length\n"
    "  --step MS            ms between frames, default the show's most common\n"
    "                       interval between records, at least 10 (FSEQ: at most\n"
    "                       255)\n"
    "  --compress none|zstd FSEQ: compress the frames in zstd blocks, default none\n"
    "  --universes A,B,C,D  OLA: the universe numbers written for universes 1 to 4,\n"
    "                       default 1,2,3,4\n"
    "  --force              replace OUT when it exists (otherwise refused)\n";

// Texts from the exchange code come as wxString; passing them through here lets a file name in an
// error or warning print with the bytes it was given.
std::string Utf8(const wxString& text) {
    return dxPathBytes(text);  // file names inside keep their bytes
}

// The mode goes to the writer, so --force counts twice: in the early check by OutputExists and
// again when the finished file is put in place.
dxReplaceMode ReplaceMode(const dxParsedArgs& parsed) {
    return parsed.Has("force") ? dxReplaceMode::Replace : dxReplaceMode::KeepExisting;
}

// lstat looks at the name itself and does not follow a link, so a symbolic link counts as existing
// even when its target is gone. A failed lstat counts as "not there", and the writer then has the
// last word.
bool OutputExists(const std::string& out) {
    struct stat existing;
    return lstat(out.c_str(), &existing) == 0;
}

}  // namespace

// Returns the tool's exit code. The steps go from cheap to costly: options, then the output name,
// then reading, converting and writing, so a typing error is told before a file is opened.
int dxImportCommand(const std::vector<std::string>& args) {
    dxParsedArgs parsed;
    // The result is an exit code when the command is already over, and negative when it should go
    // on. The use of positional[0] and positional[1] below relies on this call having asked for
    // both IN and OUT.
    const int early = dxParseSubcommand(
        "import", args, {{"universes", true}, {"first-channel", true}, {"force", false}},
        {"IN", "OUT"}, kImportHelp, parsed);
    if (early >= 0) {
        return early;
    }
    dxImportOptions options;
    std::string error;
    // Without the option the list stays as dxImportOptions made it, which stands for the default
    // described in the help. Has is tested first because Value would give an empty text for a
    // missing option.
    if (parsed.Has("universes") &&
        !dxParseUniverseList(parsed.Value("universes"), dxShowFile::kUniverses, options.universes,
                             error)) {
        return dxUsageError("import", "--universes: " + error);
    }
    if (parsed.Has("first-channel")) {
        uint64_t first = 0;
        // The upper limit is what makes the cast to 32 bits below lossless, and the lower one
        // keeps channel numbers counting from 1.
        if (!dxParseCount(parsed.Value("first-channel"), 1, UINT32_MAX, first, error)) {
            return dxUsageError("import", "--first-channel: " + error);
        }
        options.firstChannel = uint32_t(first);
    }
    const std::string& in = parsed.positional[0];
    const std::string& out = parsed.positional[1];
    // Asked before the input is read, so that a long import is not done for nothing. The answer
    // can be out of date by the time of writing, which is why the writer gets the replace mode
    // too.
    if (!parsed.Has("force") && OutputExists(out)) {
        return dxFailure("'" + out + "' exists: give --force to replace it");
    }
    std::vector<uint8_t> bytes;
    if (!dxReadExchangeFile(dxPathFromBytes(in), bytes)) {
        return kExitFailure;
    }
    // Declared outside the block because it is used after the progress line is gone. The block
    // ends the progress line's life before an error, a warning or the summary is printed.
    dxImportResult result;
    {
        dxProgressLine progress("importing");
        result = dxImportShow(bytes.data(), bytes.size(), dxPathFromBytes(in), options,
                              [&progress](uint64_t done, uint64_t total) {
                                  progress.Update(done, total);
                                  return true;
                              });
    }
    if (!result.ok) {
        return dxFailure(Utf8(result.error));
    }
    // Warnings do not stop the import: the show is still written and the exit code stays that of a
    // success.
    for (const wxString& warning : result.warnings) {
        dxToolMessage("warning: " + Utf8(warning));
    }
    // The writer decides on an existing OUT at the rename, and says why.
    if (!dxWriteExchangeFile(dxPathFromBytes(out), result.show, ReplaceMode(parsed))) {
        return kExitFailure;
    }
    // The show length is taken from the finished show's own bytes, a 32-bit number at offset 12,
    // so the summary tells what the file holds. The casts make the 64-bit counts fit %llu on
    // platforms where uint64_t is another type.
    std::printf("imported %llu frames of %s as %llu records, show length %u ms\n",
                static_cast<unsigned long long>(result.sourceFrames),
                result.format == dxExchangeFormat::Ola ? "an OLA show" : "an FSEQ sequence",
                static_cast<unsigned long long>(result.records),
                dxReadU32(result.show.data() + 12));
    return kExitOk;
}

// The format is settled first, since the limit of --step and the use of --compress and --universes
// depend on it. The show is loaded after the options and the output name have passed.
int dxExportCommand(const std::vector<std::string>& args) {
    dxParsedArgs parsed;
    const int early = dxParseSubcommand("export", args,
                                        {{"format", true},
                                         {"start", true},
                                         {"end", true},
                                         {"step", true},
                                         {"compress", true},
                                         {"universes", true},
                                         {"force", false}},
                                        {"IN", "OUT"}, kExportHelp, parsed);
    if (early >= 0) {
        return early;
    }
    dxExportOptions options;
    // A missing option gives an empty text, which falls through to the last branch. Has then tells
    // a missing --format from a wrong one, so "--format=" is reported as neither ola nor fseq.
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
    // Both times go through the same check: the pair holds the option's name and the field that
    // dxTimeArgument fills. A result of 0 or more is an exit code to return; an option not given
    // leaves its field at the default.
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
    if (parsed.Has("step")) {
        uint64_t step = 0;
        // The limit follows the format: kFseqMaxStep for FSEQ, or the largest 32-bit number for
        // OLA, so the cast below loses nothing. A step of 0 is refused for both.
        const uint64_t max = options.format == dxExchangeFormat::Fseq ? kFseqMaxStep : UINT32_MAX;
        if (!dxParseCount(parsed.Value("step"), 1, max, step, error)) {
            return dxUsageError("export", "--step: " + error);
        }
        options.step = uint32_t(step);
    }
    // The fallback "none" passes both checks below, so an OLA export needs no --compress. An
    // explicit "--compress none" is accepted for OLA as well; zstd is what OLA refuses.
    const std::string compress = parsed.Value("compress", "none");
    if (compress != "none" && compress != "zstd") {
        return dxUsageError("export", "--compress: '" + compress + "' is neither none nor zstd");
    }
    if (compress == "zstd" && options.format != dxExchangeFormat::Fseq) {
        return dxUsageError("export", "--compress applies to FSEQ files only");
    }
    options.zstd = compress == "zstd";
    if (parsed.Has("universes")) {
        if (options.format != dxExchangeFormat::Ola) {
            return dxUsageError("export", "--universes applies to OLA files only");
        }
        // Export needs exactly four numbers, while import takes up to four. A list that parses but
        // is short, such as "5,6", leaves `error` empty, and the message then says that four are
        // needed.
        if (!dxParseUniverseList(parsed.Value("universes"), dxShowFile::kUniverses,
                                 options.olaUniverses, error) ||
            options.olaUniverses.size() != dxShowFile::kUniverses) {
            return dxUsageError(
                "export", "--universes: " + (error.empty() ? "four numbers are needed" : error));
        }
    }
    const std::string& in = parsed.positional[0];
    const std::string& out = parsed.positional[1];
    if (!parsed.Has("force") && OutputExists(out)) {
        return dxFailure("'" + out + "' exists: give --force to replace it");
    }
    dxShowFile show;
    // Loading comes after the check of OUT, so a refused output name costs no reading.
    if (show.LoadShow(dxPathFromBytes(in)) != 0) {
        return kExitFailure;
    }
    dxExportResult result;
    {
        dxProgressLine progress("exporting");
        result = dxExportShow(show, options, [&progress](uint64_t done, uint64_t total) {
            progress.Update(done, total);
            return true;
        });
    }
    if (!result.ok) {
        return dxFailure("'" + in + "': " + Utf8(result.error));
    }
    if (!dxWriteExchangeFile(dxPathFromBytes(out), result.bytes, ReplaceMode(parsed))) {
        return kExitFailure;
    }
    // The step printed is the one in the result, not in the options, because without --step the
    // export picks it from the show.
    std::printf(
        "exported %llu %s, one step every %u ms\n", static_cast<unsigned long long>(result.frames),
        options.format == dxExchangeFormat::Ola ? "OLA frames" : "FSEQ frames", result.step);
    return kExitOk;
}
