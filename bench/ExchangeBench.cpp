/*
 * Measures how long importing an OLA and an FSEQ file takes beside the least work the same bytes
 * demand, and how much memory each conversion needs. The input files are generated by the external
 * tool unless they are already in the folder, then opened once and shared by every timed round.
 * The timed cases run inside this process, in rounds, and are reduced to medians whose positions
 * the ratios and the printed names rely on. The memory figures come afterwards from separate
 * processes, since a peak resident set belongs to a whole process. Printing comes last, so a
 * failure on the way returns 1 without a partial result on stdout.
 */
#include "ExchangeBench.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zstd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include <wx/filefn.h>
#include <wx/filename.h>

#include "dxFseqFile.h"
#include "dxInputFile.h"
#include "dxShowExchange.h"

namespace {

constexpr int kSeconds = 30 * 60;
// GNU time (Debian's package "time"), for the peak memory of a conversion.
const char kGnuTime[] = "/usr/bin/time";

// The defaults describe a run that gave nothing: the status stays -1 if the child could not be
// spawned or did not exit normally, and the peak stays 0 if none was asked for or read.
struct ChildRun {
    int status = -1;
    long peakKb = 0;  // the child's largest resident set
    double ms = 0;
};

// Runs the tool with `args`, its output thrown away; with `peakFile`,
// through GNU time, which writes the tool's peak resident set there. A
// child of this process would not do: Linux carries the largest resident
// set of the process that spawns it over into the child's figure.
ChildRun RunTool(const std::string& tool, std::vector<std::string> args,
                 const std::string& peakFile = {}) {
    // The command line is built back to front: the tool goes before its arguments, then GNU time
    // and its options go before the tool. That gives {time, -f, %M, -o, peakFile, tool, ...}, and
    // argv[0] is the program to spawn either way. posix_spawn does not search PATH, so `tool` has
    // to be a path.
    args.insert(args.begin(), tool);
    if (!peakFile.empty()) {
        args.insert(args.begin(), {kGnuTime, "-f", "%M", "-o", peakFile});
    }
    // These pointers lead into the strings of `args`, which must stay unchanged until the spawn;
    // an insertion after this point could leave them dangling.
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    // The argument list handed to the new process has to end with a null pointer.
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Redirected in the child only, so this process keeps its own stdout for the figures.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    ChildRun run;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        // Only a normal exit replaces the -1; a child ended by a signal counts as failed. GNU time
        // passes on the exit status of the command it ran, so the check also holds with
        // `peakFile`.
        if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
            run.status = WEXITSTATUS(status);
        }
    }
    if (!peakFile.empty()) {
        if (FILE* file = std::fopen(peakFile.c_str(), "r")) {
            // If the tool fails, GNU time writes a message line ahead of the figure; no number is
            // found then and the peak is 0.
            if (std::fscanf(file, "%ld", &run.peakKb) != 1) {
                run.peakKb = 0;
            }
            std::fclose(file);
        }
        // Removed after each run, so that a later run cannot pick up this one's figure.
        std::remove(peakFile.c_str());
    }
    run.ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    posix_spawn_file_actions_destroy(&actions);
    return run;
}

// Works on a copy, as sorting reorders the times. {4, 1, 3} gives 3; {4, 1, 3, 2} has its middle
// at 2 and gives (2 + 3) / 2 = 2.5. There must be at least one time.
double MedianOf(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    const size_t middle = times.size() / 2;
    return times.size() % 2 ? times[middle] : (times[middle - 1] + times[middle]) / 2;
}

// Wall time in milliseconds, from a clock that setting the system time does not move.
template <class Work>
double Timed(Work&& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// The cases in turn, so that both sides of a ratio meet the same load.
std::vector<double> Medians(int runs, int warmups,
                            const std::vector<std::function<double()>>& cases) {
    std::vector<std::vector<double>> times(cases.size());
    for (int i = 0; i < warmups + runs; ++i) {
        for (size_t c = 0; c < cases.size(); ++c) {
            const double ms = cases[c]();
            // Warm-up rounds run in full but leave no time behind: with 2 warm-ups and 9 runs
            // there are 11 rounds, and rounds 0 and 1 are dropped.
            if (i >= warmups) {
                times[c].push_back(ms);
            }
        }
    }
    std::vector<double> medians;
    for (const auto& caseTimes : times) {
        medians.push_back(MedianOf(caseTimes));
    }
    return medians;
}

// Existence alone decides whether a file is reused; its content is not compared with `args`.
// Changed arguments therefore need a changed file name, or the old file goes on being measured.
bool Ensure(const std::string& tool, const std::string& path,
            const std::vector<std::string>& args) {
    if (wxFileExists(wxString::FromUTF8(path))) {
        return true;
    }
    std::fprintf(stderr, "Generating %s (once) ...\n", path.c_str());
    return RunTool(tool, args).status == 0;
}

// The whole file in memory, for the references.
bool ReadWhole(dxInputFile& input, std::vector<uint8_t>& bytes) {
    bytes.resize(size_t(input.Size()));
    return input.Read(0, bytes.data(), bytes.size());
}

// Counts newline bytes, so a last line without one is left out. This is also what lets a file be
// counted in pieces: "ab\ncd\n" cut after four bytes gives 1 + 1, the same 2 as in one go.
size_t CountLines(const uint8_t* p, const uint8_t* end) {
    size_t lines = 0;
    while (p < end) {
        const void* nl = std::memchr(p, '\n', size_t(end - p));
        if (!nl) {
            break;
        }
        ++lines;
        p = static_cast<const uint8_t*>(nl) + 1;
    }
    return lines;
}

// The lines of the file read as the import reads it, in pieces into one
// buffer (allocated by the caller, once).
size_t CountFileLines(dxInputFile& input, std::vector<uint8_t>& buffer) {
    size_t lines = 0;
    // The last piece is cut to what remains: 10 MiB through a 4 MiB buffer is read as 4, 4 and 2.
    // The buffer must not be empty, or `at` would stand still.
    for (uint64_t at = 0; at < input.Size();) {
        const size_t piece = size_t(std::min<uint64_t>(buffer.size(), input.Size() - at));
        if (!input.Read(at, buffer.data(), piece)) {
            return 0;
        }
        lines += CountLines(buffer.data(), buffer.data() + piece);
        at += piece;
    }
    return lines;
}

// Every block of the sequence decoded by libzstd alone, into one buffer,
// from the file's bytes in memory.
size_t DecodeBlocks(const std::vector<uint8_t>& input, const dxFseqHeader& header,
                    std::vector<uint8_t>& buffer) {
    size_t total = 0;
    for (const dxFseqHeader::Block& block : header.blocks) {
        // One byte per channel and frame: 10 frames of 2048 channels decode to 20480 bytes.
        const size_t size = size_t(block.frames) * header.channels;
        // The buffer only grows and is kept by the caller, so once the warm-ups have sized it the
        // timed rounds need no allocation.
        if (buffer.size() < size) {
            buffer.resize(size);
        }
        const size_t got =
            ZSTD_decompress(buffer.data(), size, input.data() + block.offset, block.length);
        // libzstd returns errors as very large size_t values, so the result has to be tested
        // before it is added.
        total += ZSTD_isError(got) ? 0 : got;
    }
    return total;
}

}  // namespace

int RunExchangeBench(const std::string& tool, const std::string& folder, bool json, int runs,
                     int warmups) {
    const std::string show = folder + "/tavrin-bench-30m-4u-40fps.show";
    const std::string ola = folder + "/tavrin-bench-30m.ola";
    const std::string fseq = folder + "/tavrin-bench-30m-zstd.fseq";
    // The order matters: both exports are made from the show, which therefore has to exist first.
    // The || chain stops at the first failure.
    if (!Ensure(tool, show,
                {"synth", show, "--seconds", std::to_string(kSeconds), "--universes", "4", "--fps",
                 "40"}) ||
        !Ensure(tool, ola, {"export", show, ola, "--format", "ola"}) ||
        !Ensure(tool, fseq, {"export", show, fseq, "--format", "fseq", "--compress", "zstd"})) {
        std::fprintf(stderr, "tavrin-bench: generating the exchange files failed\n");
        return 1;
    }
    // The imports read the files as the tool does, in pieces. The OLA
    // reference reads the file the same way and finds its lines; the same
    // scan over the bytes in memory is shown beside it. The FSEQ reference
    // decodes the blocks from memory.
    dxInputFile olaInput;
    dxInputFile fseqInput;
    std::vector<uint8_t> olaBytes;
    std::vector<uint8_t> fseqBytes;
    if (!olaInput.Open(wxString::FromUTF8(ola)) || !fseqInput.Open(wxString::FromUTF8(fseq)) ||
        !ReadWhole(olaInput, olaBytes) || !ReadWhole(fseqInput, fseqBytes)) {
        return 1;
    }
    const dxFseqReadResult header = dxReadFseqHeader(fseqBytes.data(), fseqBytes.size(), "");
    // DecodeBlocks hands each block to libzstd as it is, so a sequence with another compression
    // could not serve as the reference.
    if (!header.ok || header.header.compression != kFseqCompressZstd) {
        std::fprintf(stderr, "tavrin-bench: '%s' is not a zstd sequence\n", fseq.c_str());
        return 1;
    }
    bool failed = false;
    size_t sink = 0;  // results kept, so that no work is left out
    std::vector<uint8_t> buffer;
    std::vector<uint8_t> scanBuffer(size_t(4) << 20);  // the import's piece
    // A failure in any round, warm-ups included, sticks in `failed` and is reported after the
    // timing. The result is local to the timed work, so releasing the imported show counts as part
    // of the import.
    const auto import = [&](dxInputFile& input) {
        return Timed([&] {
            const dxImportResult result = dxImportShow(input, "bench", {});
            failed = failed || !result.ok;
            sink += result.show.size();
        });
    };
    // The order is fixed by its readers: the ratios take medians[0] to medians[4] by position, and
    // `names` below lists the same five cases.
    const std::vector<double> medians = Medians(
        runs, warmups,
        {[&] { return import(olaInput); },
         [&] { return Timed([&] { sink += CountFileLines(olaInput, scanBuffer); }); },
         [&] { return import(fseqInput); },
         [&] { return Timed([&] { sink += DecodeBlocks(fseqBytes, header.header, buffer); }); },
         [&] {
             return Timed(
                 [&] { sink += CountLines(olaBytes.data(), olaBytes.data() + olaBytes.size()); });
         }});
    if (failed) {
        std::fprintf(stderr, "tavrin-bench: an import failed\n");
        return 1;
    }
    // Each conversion once more as its own process, for its peak memory.
    const std::string out = folder + "/tavrin-bench-exchange-out";
    // The names serve as JSON keys and as table rows, matched to `children` by index. All the
    // conversions write to the same path, where a file lies from the second one on, hence --force
    // on each.
    const std::pair<const char*, std::vector<std::string>> conversions[] = {
        {"ola_import", {"import", ola, out, "--force"}},
        {"fseq_import", {"import", fseq, out, "--force"}},
        {"ola_export", {"export", show, out, "--format", "ola", "--force"}},
        {"fseq_export", {"export", show, out, "--format", "fseq", "--force"}},
        {"fseq_zstd_export",
         {"export", show, out, "--format", "fseq", "--compress", "zstd", "--force"}},
    };
    std::vector<ChildRun> children;
    const std::string peakFile = folder + "/tavrin-bench-exchange-peak";
    for (const auto& conversion : conversions) {
        children.push_back(RunTool(tool, conversion.second, peakFile));
        if (children.back().status != 0) {
            std::fprintf(stderr, "tavrin-bench: %s failed\n", conversion.first);
            return 1;
        }
    }
    wxRemoveFile(wxString::FromUTF8(out));
    // A baseline for the exports, which have to load the same show: what they need above this peak
    // is the cost of converting.
    const ChildRun showLoad = RunTool(tool, {"info", show}, peakFile);

    // Import over reference: 120 ms against 10 ms gives 12. A reference median of 0 gives 0, which
    // means that there is no ratio, not a fast import.
    const double olaRatio = medians[1] > 0 ? medians[0] / medians[1] : 0;
    const double fseqRatio = medians[3] > 0 ? medians[2] / medians[3] : 0;
    const double olaMemoryRatio = medians[4] > 0 ? medians[0] / medians[4] : 0;
    const long showBytes = long(wxFileName::GetSize(wxString::FromUTF8(show)).GetValue());
    // One JSON object put together by several calls, with the newline in the last. Messages go to
    // stderr, so stdout holds nothing else.
    if (json) {
        std::printf(
            "{\"ola_import_vs_scan\": %.4f, \"fseq_import_vs_zstd\": %.4f, "
            "\"ola_import_vs_memory_scan\": %.4f, ",
            olaRatio, fseqRatio, olaMemoryRatio);
        std::printf(
            "\"medians_ms\": {\"ola_import\": %.3f, \"ola_scan\": %.3f, \"fseq_import\": %.3f, "
            "\"fseq_zstd_decode\": %.3f, \"ola_memory_scan\": %.3f}, ",
            medians[0], medians[1], medians[2], medians[3], medians[4]);
        std::printf("\"peak_kb\": {");
        for (size_t i = 0; i < children.size(); ++i) {
            std::printf("%s\"%s\": %ld", i ? ", " : "", conversions[i].first, children[i].peakKb);
        }
        // Printing a digit of `sink` makes the results of the timed work count as used. The sum
        // grows with each round, so the digit depends on the number of runs and warm-ups.
        std::printf(
            "}, \"info_peak_kb\": %ld, \"bytes\": {\"show\": %ld, \"ola\": %zu, "
            "\"fseq_zstd\": %zu}, \"checksum\": %zu}\n",
            showLoad.peakKb, showBytes, olaBytes.size(), fseqBytes.size(), sink % 10);
        return 0;
    }
    std::printf(
        "30-minute 4-universe show: %ld bytes; OLA %zu bytes; FSEQ zstd %zu bytes; "
        "median of %d runs after %d warm-ups\n\n",
        showBytes, olaBytes.size(), fseqBytes.size(), runs, warmups);
    std::printf("%-22s %10s %8s\n", "ratio", "value", "target");
    // Each target stands in two places, the printed column and the comparison, which have to
    // change together. A missed target does not alter the exit code.
    std::printf("%-22s %10.4f %8.2f  %s\n", "ola_import_vs_scan", olaRatio, 20.0,
                olaRatio <= 20 ? "met" : "MISSED");
    std::printf("%-22s %10.4f %8.2f  %s\n", "fseq_import_vs_zstd", fseqRatio, 3.0,
                fseqRatio <= 3 ? "met" : "MISSED");
    std::printf("%-22s %10.4f  (the scan over the bytes in memory)\n", "ola_import_vs_memory_scan",
                olaMemoryRatio);
    std::printf("\n%-22s %10s\n", "median", "ms");
    const char* names[] = {"ola_import", "ola_scan", "fseq_import", "fseq_zstd_decode",
                           "ola_memory_scan"};
    for (size_t i = 0; i < 5; ++i) {
        std::printf("%-22s %10.3f\n", names[i], medians[i]);
    }
    std::printf("\n%-22s %10s %10s\n", "tavrin-show", "peak KiB", "ms");
    for (size_t i = 0; i < children.size(); ++i) {
        // From a single run, not a median, and with process start and GNU time included, so not
        // comparable with the medians above.
        std::printf("%-22s %10ld %10.0f\n", conversions[i].first, children[i].peakKb,
                    children[i].ms);
    }
    std::printf("%-22s %10ld %10.0f  (loading the show alone)\n", "info", showLoad.peakKb,
                showLoad.ms);
    return 0;
}
