// tavrin-show import and export run as processes, with the real OLA: its
// recorder verifies every exported show file, and a show played back by it
// and recorded by it comes back through import with the same levels.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <map>
#include <thread>

#include <gtest/gtest.h>
#include <wx/filefn.h>

#include "TestSupport.h"
#include "dxFseqFile.h"
#include "dxOlaShow.h"
#include "dxShowBuilder.h"
#include "dxShowExchange.h"
#include "dxShowFileChannelWalker.h"
#include "dxShowSynth.h"

namespace {

// Free bytes where `folder` lies: the refusal of a file too large for the
// disk is checked only where the disk is smaller than that file.
uint64_t FreeBytes(const wxString& folder) {
    struct statvfs fs;
    return statvfs(folder.utf8_str(), &fs) == 0 ? uint64_t(fs.f_bfree) * fs.f_frsize : 0;
}

using testing_support::ProcessRun;
using testing_support::ReadBytes;
using testing_support::ReadText;
using testing_support::RunProgram;
using testing_support::TempDir;
using testing_support::Utf8;
using testing_support::WriteBytes;

ProcessRun Tool(const TempDir& dir, const std::vector<std::string>& args) {
    ProcessRun run = RunProgram(dir, TAVRIN_SHOW_PATH, args);
    testing_support::ExpectNoSanitizerReport(run.err);
    return run;
}

// "Total frames: N" from ola_recorder --verify, or -1.
long VerifiedFrames(const TempDir& dir, const std::string& file) {
    const ProcessRun run = RunProgram(dir, "ola_recorder", {"--verify", file});
    EXPECT_EQ(run.status, 0) << run.err;
    const size_t at = run.out.find("Total frames: ");
    return at == std::string::npos ? -1 : std::atol(run.out.c_str() + at + 14);
}

// The number in "exported N ..." on the tool's output.
long ExportedFrames(const ProcessRun& run) {
    const size_t at = run.out.find("exported ");
    return at == std::string::npos ? -1 : std::atol(run.out.c_str() + at + 9);
}

// The tool started on its own, its output thrown away but for stderr,
// which goes to `errPath`.
pid_t StartTool(const std::vector<std::string>& args, const std::string& errPath) {
    const pid_t child = fork();
    if (child == 0) {
        const int null = open("/dev/null", O_RDWR);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(null, 0);
        dup2(null, 1);
        dup2(err, 2);
        std::vector<char*> argv = {const_cast<char*>(TAVRIN_SHOW_PATH)};
        for (const std::string& arg : args) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        execv(TAVRIN_SHOW_PATH, argv.data());
        _exit(127);
    }
    return child;
}

// Bytes the process has read so far, by its kernel count; -1 unknown.
long long BytesRead(pid_t pid) {
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value) {
        if (key == "rchar:") {
            return value;
        }
    }
    return -1;
}

// A file in `folder` other than those named, of at least `bytes`.
bool OtherFileGrown(const std::string& folder, const std::vector<std::string>& known, off_t bytes) {
    for (const std::string& name : testing_support::RawEntries(folder)) {
        struct stat st;
        if (std::find(known.begin(), known.end(), name) == known.end() &&
            stat((folder + "/" + name).c_str(), &st) == 0 && st.st_size >= bytes) {
            return true;
        }
    }
    return false;
}

// Polls `ready` every millisecond for up to 60 s, while the child runs.
bool WaitFor(pid_t child, const std::function<bool()>& ready) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < until) {
        if (ready()) {
            return true;
        }
        if (waitpid(child, nullptr, WNOHANG) != 0) {
            return false;  // ended (or reaped) before it got there
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

class ExchangeTool : public testing::Test {
protected:
    void SetUp() override {
        dxSynthOptions options;
        options.seconds = 3;
        options.fps = 25;  // every record on a 40 ms step
        options.rawEvery = 0;
        WriteBytes(m_dir.File("show.show"), dxSynthShowBytes(options));
    }
    std::string Path(const char* name) const { return Utf8(m_dir.File(name)); }

    TempDir m_dir;
};

TEST_F(ExchangeTool, OlaVerifiesEveryExportAndCountsItsFrames) {
    // Records at irregular times, two at one time: as recorded, each change
    // is a frame of its own.
    dxShowBuilder irregular;
    irregular.Compressed(0, 0, {{0, 1}})
        .Compressed(3, 1, {{0, 2}})
        .Compressed(0, 0, {{0, 3}})
        .Compressed(997, 0, {{5, 4}})
        .Compressed(1, 3, {{0, 5}})
        .End(50)
        .ShowLength(1100);
    ASSERT_TRUE(irregular.WriteTo(m_dir.File("irregular.show")));
    const std::vector<std::vector<std::string>> exports = {
        {"show.show", "--format", "ola"},
        {"show.show", "--format", "ola", "--start", "0.5", "--end", "2100", "--step", "20"},
        {"show.show", "--format", "ola", "--universes", "7,8,9,10", "--step", "100"},
        {"irregular.show", "--format", "ola"},
    };
    for (const auto& options : exports) {
        SCOPED_TRACE(options.size());
        std::vector<std::string> args = {"export", Path(options[0].c_str()), Path("out.ola"),
                                         "--force"};
        args.insert(args.end(), options.begin() + 1, options.end());
        const ProcessRun run = Tool(m_dir, args);
        ASSERT_EQ(run.status, 0) << run.err;
        const long frames = ExportedFrames(run);
        EXPECT_GT(frames, 0) << run.out;
        EXPECT_EQ(VerifiedFrames(m_dir, Path("out.ola")), frames);
    }
    // The levels at 0, then a frame at 3 ms for each universe, at 1000 ms
    // and at 1001 ms.
    EXPECT_EQ(ReadText(m_dir.File("out.ola")).substr(0, 15), "OLA Show\n1 1,0,");
    const ProcessRun back = Tool(m_dir, {"import", Path("out.ola"), Path("back.show")});
    ASSERT_EQ(back.status, 0) << back.err;
    EXPECT_NE(back.out.find("imported 5 frames of an OLA show as "), std::string::npos) << back.out;
    EXPECT_NE(back.out.find("show length 1100 ms"), std::string::npos) << back.out;
}

TEST_F(ExchangeTool, BadInputFailsWithTheFileAndPlaceAndWritesNothing) {
    WriteBytes(m_dir.File("level.ola"),
               {'O', 'L', 'A', ' ', 'S', 'h', 'o', 'w', '\n', '1', ' ', '2', '5', '6', '\n'});
    WriteBytes(m_dir.File("short.fseq"), {'P', 'S', 'E', 'Q', 32, 0, 0, 2, 32, 0});
    WriteBytes(m_dir.File("other.bin"), {1, 2, 3});
    WriteBytes(m_dir.File("empty.ola"), {});
    const struct {
        const char* in;
        std::string message;
    } cases[] = {
        {"level.ola", "level.ola' line 2: level 1 is 256, over 255"},
        {"short.fseq", "short.fseq' offset 10: the file ends inside the 32-byte header"},
        {"other.bin",
         "other.bin' is neither an OLA show nor an FSEQ sequence. Offset 0: its first line is "
         "not 'OLA Show'"},
        {"empty.ola", "empty.ola' is neither an OLA show nor an FSEQ sequence. It is empty.\n"},
        {"missing.ola", "Cannot open '" + Path("missing.ola") + "'. No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        const ProcessRun run = Tool(m_dir, {"import", Path(c.in), Path("out.show")});
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_FALSE(wxFileExists(m_dir.File("out.show")));
    }
    // The folder holds the inputs only: no output, no temporary file.
    EXPECT_EQ(m_dir.Entries().size(), 5u);

    // An existing output is kept without --force; usage errors exit 2.
    WriteBytes(m_dir.File("out.fseq"), {9});
    EXPECT_EQ(
        Tool(m_dir, {"export", Path("show.show"), Path("out.fseq"), "--format", "fseq"}).status, 1);
    EXPECT_EQ(ReadBytes(m_dir.File("out.fseq")), std::vector<uint8_t>{9});
    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{"--format", "ola", "--compress", "zstd"},
          {"--format", "fseq", "--step", "256"},
          {"--format", "midi"},
          {}}) {
        std::vector<std::string> args = {"export", Path("show.show"), Path("x"), "--force"};
        args.insert(args.end(), bad.begin(), bad.end());
        EXPECT_EQ(Tool(m_dir, args).status, 2);
    }
    EXPECT_EQ(
        Tool(m_dir, {"import", Path("level.ola"), Path("x"), "--universes", "1,2,3,4,5"}).status,
        2);
}

TEST_F(ExchangeTool, FseqExportImportsBackWithTheSameLevels) {
    ASSERT_EQ(Tool(m_dir, {"export", Path("show.show"), Path("out.fseq"), "--format", "fseq",
                           "--compress", "zstd"})
                  .status,
              0);
    const ProcessRun run = Tool(m_dir, {"import", Path("out.fseq"), Path("back.show")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("imported 75 frames of an FSEQ sequence"), std::string::npos) << run.out;
    for (const char* time : {"1000", "2960"}) {
        const ProcessRun original = Tool(m_dir, {"levels", Path("show.show"), time, "--all"});
        ProcessRun back = Tool(m_dir, {"levels", Path("back.show"), time, "--all"});
        // Channels without a level travel as 0.
        std::string expected = original.out;
        for (size_t at = 0; (at = expected.find(" -\n", at)) != std::string::npos;) {
            expected.replace(at, 3, " 0\n");
        }
        EXPECT_EQ(back.out, expected) << time;
    }
}

// A tiny show declaring the longest length: OLA as recorded is one frame
// and a warning; FSEQ is refused before any work, with the figures.
TEST_F(ExchangeTool, ALengthFarPastTheLastRecordIsSaidAndSized) {
    dxShowBuilder tiny;
    tiny.Compressed(0, 0, {{0, 200}, {1, 100}}).End().ShowLength(UINT32_MAX);
    ASSERT_TRUE(tiny.WriteTo(m_dir.File("tiny.show")));
    const ProcessRun ola =
        Tool(m_dir, {"export", Path("tiny.show"), Path("tiny.ola"), "--format", "ola"});
    ASSERT_EQ(ola.status, 0) << ola.err;
    EXPECT_NE(ola.err.find("warning: the part ends at 4294967295 ms, 4294967295 ms after the "
                           "show's last record (at 0 ms): the rest repeats the last levels"),
              std::string::npos)
        << ola.err;
    EXPECT_EQ(VerifiedFrames(m_dir, Path("tiny.ola")), 1);
    if (FreeBytes(m_dir.Path()) > (uint64_t(330) << 30)) {
        GTEST_SKIP() << "the disk could hold the 328 GiB file";
    }
    const ProcessRun fseq =
        Tool(m_dir, {"export", Path("tiny.show"), Path("tiny.fseq"), "--format", "fseq"});
    EXPECT_EQ(fseq.status, 1);
    EXPECT_NE(fseq.err.find("would take 327.7 GiB (171798692 frames of 2048 channels)"),
              std::string::npos)
        << fseq.err;
    EXPECT_FALSE(wxFileExists(m_dir.File("tiny.fseq")));
    EXPECT_EQ(m_dir.Entries().size(), 3u);  // show.show, tiny.show, tiny.ola
}

// A part of a wide sequence goes back to its place: imported from channel
// 2049, exported from channel 2049 into a sequence of the source's width.
TEST_F(ExchangeTool, FseqPartGoesBackToItsChannels) {
    constexpr uint32_t kWide = 17852;
    constexpr uint32_t kFrames = 12;
    const auto sourceLevel = [](uint32_t frame, uint32_t channel) {
        return uint8_t((frame * 7 + channel * 13) % 256);
    };
    {
        dxFseqWriter writer(kWide, kFrames, 25, true);
        std::vector<uint8_t> frame(kWide);
        for (uint32_t f = 0; f < kFrames; ++f) {
            for (uint32_t c = 0; c < kWide; ++c) {
                frame[c] = sourceLevel(f, c);
            }
            ASSERT_TRUE(writer.Frame(frame.data()));
        }
        WriteBytes(m_dir.File("wide.fseq"), writer.Finish());
    }
    // The default keeps the first 2048 channels and says what it leaves out.
    const ProcessRun whole = Tool(m_dir, {"import", Path("wide.fseq"), Path("first.show")});
    ASSERT_EQ(whole.status, 0) << whole.err;
    EXPECT_NE(whole.err.find("warning: '" + Path("wide.fseq") +
                             "': the sequence holds 17852 channels; the show takes 2048 of them "
                             "(channels 1 to 2048) and leaves out 15804: --first-channel N or "
                             "--map U=CH,... picks others"),
              std::string::npos)
        << whole.err;
    // Options that pick the channels twice, or that do not fit the file, are
    // usage errors; channels the sequence has not are refused with no file.
    WriteBytes(m_dir.File("take.ola"),
               {'O', 'L', 'A', ' ', 'S', 'h', 'o', 'w', '\n', '1', ' ', '5', '\n'});
    const struct {
        const char* in;
        std::vector<std::string> options;
        int status;
        const char* message;
    } picks[] = {
        {"wide.fseq", {"--map", "1=1", "--first-channel", "3"}, 2, "--map and --first-channel"},
        {"wide.fseq", {"--map", "1=1", "--universe-size", "511"}, 2, "neither 510 nor 512"},
        {"wide.fseq", {"--universe-size", "510"}, 2, "goes with --map or --universes"},
        {"wide.fseq", {"--map", "1=1,1=5"}, 2, "universe 1 is placed twice"},
        {"wide.fseq", {"--map", "5=1"}, 2, "--map: '5=1'"},
        {"take.ola", {"--map", "1=1"}, 2, "is an OLA show: --map applies to FSEQ"},
        {"wide.fseq", {"--first-channel", "17853"}, 1, "hold none of the channels asked for"},
        {"wide.fseq", {"--universes", "36"}, 1, "(universe 1 at 17921, 512 channels each)"},
    };
    for (const auto& c : picks) {
        SCOPED_TRACE(c.message);
        std::vector<std::string> args = {"import", Path(c.in), Path("picked.show")};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ProcessRun run = Tool(m_dir, args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_FALSE(wxFileExists(m_dir.File("picked.show")));
    }
    // --universes on a sequence picks its universes, here of 510 channels.
    const ProcessRun universes = Tool(m_dir, {"import", Path("wide.fseq"), Path("picked.show"),
                                              "--universes", "2,35", "--universe-size", "510"});
    ASSERT_EQ(universes.status, 0) << universes.err;
    const ProcessRun level = Tool(m_dir, {"levels", Path("picked.show"), "0.26", "--all"});
    ASSERT_EQ(level.status, 0) << level.err;
    // Frame 10 plays at 250 ms; 1.1 is sequence channel 511 and 2.1 is
    // 34 x 510 + 1.
    EXPECT_NE(level.out.find("1.1 " + std::to_string(sourceLevel(10, 510)) + "\n"),
              std::string::npos)
        << level.out.substr(0, 200);
    EXPECT_NE(level.out.find("2.1 " + std::to_string(sourceLevel(10, 17340)) + "\n"),
              std::string::npos);

    ASSERT_EQ(
        Tool(m_dir, {"import", Path("wide.fseq"), Path("part.show"), "--first-channel", "2049"})
            .status,
        0);
    const uint64_t before = uint64_t(std::time(nullptr)) * 1000000;
    const ProcessRun run =
        Tool(m_dir, {"export", Path("part.show"), Path("back.fseq"), "--format", "fseq",
                     "--first-channel", "2049", "--channels", "17852", "--media", "song.mp3"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<uint8_t> back = ReadBytes(m_dir.File("back.fseq"));
    const dxFseqReadResult header = dxReadFseqHeader(back.data(), back.size(), "back.fseq");
    ASSERT_TRUE(header.ok) << header.error;
    EXPECT_EQ(header.header.channels, kWide);
    EXPECT_EQ(header.header.frames, kFrames);
    EXPECT_EQ(header.header.step, 25u);
    EXPECT_EQ(header.header.Text("mf"), "song.mp3");
    EXPECT_EQ(header.header.Text("sp"), kFseqProducer);
    // A creation time in microseconds.
    EXPECT_GE(header.header.uniqueId, before);
    EXPECT_LE(header.header.uniqueId, before + 600000000ull);
    uint32_t frames = 0;
    const dxFseqReadResult read =
        dxReadFseq(back.data(), back.size(), "back.fseq", 0, kWide,
                   [&](uint32_t frame, const uint8_t* levels, const uint8_t*) {
                       for (uint32_t c = 0; c < kWide; ++c) {
                           const bool inPart = c >= 2048 && c < 4096;
                           if (levels[c] != (inPart ? sourceLevel(frame, c) : 0)) {
                               ADD_FAILURE() << "frame " << frame << " channel " << c + 1 << ": "
                                             << int(levels[c]);
                               return false;
                           }
                       }
                       ++frames;
                       return true;
                   });
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(frames, kFrames);

    // Options that do not fit the format or each other are usage errors; a
    // sequence too narrow for the first channel is refused with no file.
    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{"--format", "ola", "--first-channel", "3"},
          {"--format", "ola", "--media", "x.mp3"},
          {"--format", "fseq", "--sparse", "--channels", "4096"},
          {"--format", "fseq", "--channels", "0"}}) {
        std::vector<std::string> args = {"export", Path("part.show"), Path("x"), "--force"};
        args.insert(args.end(), bad.begin(), bad.end());
        EXPECT_EQ(Tool(m_dir, args).status, 2);
    }
    const ProcessRun narrow =
        Tool(m_dir, {"export", Path("part.show"), Path("x"), "--format", "fseq", "--first-channel",
                     "2049", "--channels", "2048"});
    EXPECT_EQ(narrow.status, 1);
    EXPECT_NE(narrow.err.find("past the sequence's 2048 channels"), std::string::npos)
        << narrow.err;
    EXPECT_FALSE(wxFileExists(m_dir.File("x")));
}

// Per universe, the levels after each change with its time, as the show's
// records give them.
using Changes = std::map<uint32_t, std::vector<std::pair<uint32_t, std::vector<int>>>>;
Changes ChangesOf(const dxShowFile& show) {
    Changes changes;
    dxShowFileChannelWalker walker(&show, dxShowFile::kChannels);
    for (dxRecordCursor record = show.FirstRecord(); record.AtRecord() && !record.IsEnd();) {
        walker.SetEntryIndex(record.Offset());
        const uint32_t universe = record.Universe();
        std::vector<int> levels(512);
        for (uint32_t c = 0; c < 512; ++c) {
            levels[c] = walker.GetValue(universe * 512 + c);
        }
        auto& list = changes[universe];
        if (list.empty() || list.back().second != levels) {
            list.emplace_back(walker.Time(), levels);
        }
        if (!record.Step()) {
            break;  // a torn record is the last
        }
    }
    return changes;
}

TEST_F(ExchangeTool, OlaPlaybackRecordedByOlaComesBackThroughImport) {
    const ProcessRun exported = Tool(m_dir, {"export", Path("show.show"), Path("played.ola"),
                                             "--format", "ola", "--start", "200", "--end", "2600"});
    ASSERT_EQ(exported.status, 0) << exported.err;
    const ProcessRun loop = RunProgram(
        m_dir, TAVRIN_OLA_LOOP, {Utf8(m_dir.Path()), Path("played.ola"), Path("recorded.ola")});
    if (loop.status == 77) {
        GTEST_SKIP() << loop.err;
    }
    ASSERT_EQ(loop.status, 0) << loop.err << ReadText(m_dir.File("olad.log"))
                              << ReadText(m_dir.File("record.log"));
    ASSERT_EQ(Tool(m_dir, {"import", Path("played.ola"), Path("played.show")}).status, 0);
    const ProcessRun imported =
        Tool(m_dir, {"import", Path("recorded.ola"), Path("recorded.show")});
    ASSERT_EQ(imported.status, 0) << imported.err;

    dxShowFile played, recorded;
    ASSERT_EQ(played.LoadShow(m_dir.File("played.show")), 0);
    ASSERT_EQ(recorded.LoadShow(m_dir.File("recorded.show")), 0);
    const Changes want = ChangesOf(played);
    const Changes got = ChangesOf(recorded);
    ASSERT_EQ(want.size(), 4u);  // every universe plays in the part
    ASSERT_EQ(got.size(), want.size());
    // Both start at their first frame. The recorder stamps each frame on
    // arrival: allow 150 ms of drift over the 2.4 s.
    constexpr int kToleranceMs = 150;
    for (const auto& [universe, list] : want) {
        SCOPED_TRACE(universe);
        const auto& other = got.at(universe);
        ASSERT_EQ(other.size(), list.size());
        for (size_t k = 0; k < list.size(); ++k) {
            ASSERT_EQ(other[k].second, list[k].second) << "change " << k;
            EXPECT_NEAR(double(other[k].first), double(list[k].first), kToleranceMs)
                << "change " << k;
        }
    }
}

// Long work to interrupt: a show of four universes over 200 s, and an OLA
// file of it (some 34 MB) to import.
class InterruptedExchange : public testing::Test {
protected:
    void SetUp() override {
        m_folder = Utf8(m_dir.File("work"));
        ASSERT_EQ(mkdir(m_folder.c_str(), 0755), 0);
        dxSynthOptions options;
        options.seconds = 200;
        const std::vector<uint8_t> bytes = dxSynthShowBytes(options);
        WriteBytes(wxString::FromUTF8(m_folder + "/show.show"), bytes);
        ASSERT_EQ(m_show.LoadShowFromMemory(bytes.data(), bytes.size(), "show"), 0);
    }
    void WriteOla() {
        dxExportOptions options;
        options.format = dxExchangeFormat::Ola;
        ASSERT_TRUE(dxExportShowToFile(m_show, options, wxString::FromUTF8(m_folder + "/big.ola"),
                                       dxReplaceMode::Replace)
                        .ok);
    }
    std::string ErrPath() const { return Utf8(m_dir.File("err.txt")); }

    TempDir m_dir;
    std::string m_folder;
    dxShowFile m_show;
};

}  // namespace

// Ctrl+C once the export writes, or while the import reads: the tool dies
// of the signal, and neither OUT nor a temporary file stays.
TEST_F(InterruptedExchange, CtrlCLeavesNoFile) {
    WriteOla();
    const std::string show = m_folder + "/show.show";
    const std::string ola = m_folder + "/big.ola";
    const std::vector<std::string> inputs = {"big.ola", "show.show"};
    struct Case {
        const char* what;
        std::vector<std::string> args;
        bool import;
    };
    const Case cases[] = {
        {"export ola", {"export", show, m_folder + "/out.ola", "--format", "ola"}, false},
        {"export fseq", {"export", show, m_folder + "/out.fseq", "--format", "fseq"}, false},
        {"import", {"import", ola, m_folder + "/out.show"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const pid_t child = StartTool(c.args, ErrPath());
        ASSERT_GT(child, 0);
        // Exports: the temporary file has grown; the import: 16 MB read.
        const bool started = WaitFor(child, [&] {
            return c.import ? BytesRead(child) >= (16 << 20)
                            : OtherFileGrown(m_folder, inputs, 100000);
        });
        EXPECT_TRUE(started) << "the work was not seen under way";
        kill(child, SIGINT);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
        EXPECT_EQ(testing_support::RawEntries(m_folder), inputs);
    }
}

// The file to import shortened by another program part way: status 1, a
// message naming the file, and no OUT.
TEST_F(InterruptedExchange, ShortenedInputFailsCleanly) {
    WriteOla();
    const std::string ola = m_folder + "/big.ola";
    const pid_t child = StartTool({"import", ola, m_folder + "/out.show"}, ErrPath());
    ASSERT_GT(child, 0);
    EXPECT_TRUE(WaitFor(child, [&] { return BytesRead(child) >= (16 << 20); }));
    ASSERT_EQ(truncate(ola.c_str(), 1000), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::string err = ReadText(wxString::FromUTF8(ErrPath()));
    testing_support::ExpectNoSanitizerReport(err);
    EXPECT_NE(err.find("'" + ola + "' offset "), std::string::npos) << err;
    EXPECT_NE(err.find("another program changed it"), std::string::npos) << err;
    EXPECT_EQ(testing_support::RawEntries(m_folder),
              std::vector<std::string>({"big.ola", "show.show"}));
}
