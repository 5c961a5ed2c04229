// tavrin-show run as a process on small shows: its output checked against
// the show-data code it shares with the editor, and every error against
// its exit status and message.
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>
#include <wx/image.h>

#include "MiniJson.h"
#include "TestSupport.h"
#include "dxFilePath.h"
#include "dxJoinShows.h"
#include "dxShowFileChannelWalker.h"
#include "dxShowSynth.h"

namespace {

using testing_support::ExampleShow;
using testing_support::LevelsAt;
using testing_support::RawEntries;
using testing_support::ReadBytes;
using testing_support::TempDir;
using testing_support::Utf8;
using testing_support::WriteBytes;

using ToolRun = testing_support::ProcessRun;

// Runs the tool with `args`; `envPrefix` goes before it on the shell line
// (e.g. "env -u DISPLAY").
ToolRun RunTool(const TempDir& dir, const std::vector<std::string>& args,
                const std::string& envPrefix = "") {
    ToolRun run = testing_support::RunProgram(dir, TAVRIN_SHOW_PATH, args, envPrefix);
    // Looked for on every run, also those that are meant to fail, so that a memory error is not
    // mistaken for the error a test expects.
    testing_support::ExpectNoSanitizerReport(run.err);
    return run;
}

// A variable that is set but empty counts as no display. The render tests skip themselves when
// this returns false.
bool HasDisplay() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

using Rgb = std::array<int, 3>;

Rgb Pixel(const wxImage& image, int x, int y) {
    return {image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)};
}

// The PNG handler is added on first use and then belongs to wxImage, which deletes it; adding it
// again for each picture would pile up handlers. When loading fails the image returned is not
// IsOk(), so callers check that before they read pixels.
wxImage LoadPng(const wxString& path) {
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) {
        wxImage::AddHandler(new wxPNGHandler);
    }
    wxImage image;
    EXPECT_TRUE(image.LoadFile(path, wxBITMAP_TYPE_PNG)) << path;
    return image;
}

// Gives each test its own folder with two shows: example.show, small enough to write expected
// values by hand, and synth.show, a generated one of 2 seconds. The tests run the tool on these
// files and compare its output with what the shared show code gives for the same input in this
// process.
class TavrinShowTool : public testing::Test {
protected:
    void SetUp() override {
        ExampleShow().WriteTo(m_dir.File("example.show"));
        dxSynthOptions options;
        options.seconds = 2;
        // A raw frame now and then among the compressed ones, so the commands meet both kinds of
        // record.
        options.rawEvery = 30;
        WriteBytes(m_dir.File("synth.show"), dxSynthShowBytes(options));
        // Loaded from the same file the tool reads, so both sides start from the same bytes. A
        // failed ASSERT here keeps the test body from running.
        ASSERT_EQ(m_synth.LoadShow(m_dir.File("synth.show")), 0);
    }

    std::string Path(const char* name) const { return Utf8(m_dir.File(name)); }
    ToolRun Run(const std::vector<std::string>& args, const std::string& env = "") {
        return RunTool(m_dir, args, env);
    }

    TempDir m_dir;
    dxShowFile m_synth;
};

TEST_F(TavrinShowTool, InfoJsonDescribesTheShow) {
    const ToolRun run = Run({"info", Path("example.show"), "--json"});
    ASSERT_EQ(run.status, 0) << run.err;
    const minijson::Value info = minijson::Parse(run.out);
    std::vector<int64_t> header;
    for (const minijson::Value& word : info["header"].items) {
        header.push_back(word.number);
    }
    // The second word is the size of the whole file, 54 bytes. Taking off the 20 bytes of header
    // leaves the 34 bytes of record area expected below.
    EXPECT_EQ(header, (std::vector<int64_t>{20, 54, 20, 100, 0}));
    EXPECT_EQ(info["record_area_bytes"].number, 34);
    EXPECT_EQ(info["show_length_ms"].number, 100);
    EXPECT_EQ(info["records"]["compressed"].number, 2);
    EXPECT_EQ(info["records"]["raw"].number, 0);
    EXPECT_EQ(info["records"]["other"].number, 0);
    EXPECT_EQ(info["records"]["end"].number, 1);
    EXPECT_EQ(info["universes"].members.size(), 2u);
    EXPECT_EQ(info["universes"]["0"].number, 1);
    EXPECT_EQ(info["universes"]["1"].number, 1);
    EXPECT_EQ(info["last_record_ms"].number, 40);
    EXPECT_TRUE(info["ends_with_end_record"].boolean);
    EXPECT_TRUE(info["problems"].items.empty());
    // Fails when a key is added, so that a change to the output is also made here.
    EXPECT_EQ(info.members.size(), 8u) << "exactly the documented keys";
}

TEST_F(TavrinShowTool, InfoListsTheProblemsOfADamagedShow) {
    // Declares 10 more area bytes than the file holds; no end record; a
    // frame of universe 6.
    dxShowBuilder damaged;
    // Each record is 8 bytes of header and 3 of payload, so the area really holds 22 bytes. The
    // second record stands at 500 ms while the show length says 100, which gives the fourth
    // problem.
    damaged.Compressed(0, 6, {{1, 1}}).Compressed(500, 0, {{1, 1}}).ShowLength(100);
    std::vector<uint8_t> bytes = damaged.Bytes();
    // The file size stands at byte 4 of the header. Raising it by 10 makes the declared record
    // area 22 + 10 = 32 bytes.
    dxWriteU32(&bytes[4], uint32_t(bytes.size() + 10));
    WriteBytes(m_dir.File("damaged.show"), bytes);

    const ToolRun json = Run({"info", Path("damaged.show"), "--json"});
    // Damage is something info reports, not an error: the status stays 0 and the problems are
    // listed in the output. The warning of the load goes to standard error, which leaves standard
    // output readable as JSON.
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_NE(json.err.find("warning: "), std::string::npos) << "the load's own warning";
    const minijson::Value info = minijson::Parse(json.out);
    EXPECT_FALSE(info["ends_with_end_record"].boolean);
    std::string problems;
    for (const minijson::Value& p : info["problems"].items) {
        problems += p.text + "\n";
    }
    // Looked for as parts of the joined text, so neither their order nor a further problem in the
    // list matters.
    for (const char* expected : {"the file holds 22 of the 32 record-area bytes", "no end record",
                                 "universes beyond 3 (6)",
                                 "the show length (100 ms) is shorter than the last record's "
                                 "time (500 ms)"}) {
        EXPECT_NE(problems.find(expected), std::string::npos) << problems;
    }

    const ToolRun text = Run({"info", Path("damaged.show")});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find("show length   100 ms (0h00:00.1)"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("  - no end record"), std::string::npos) << text.out;
}

TEST_F(TavrinShowTool, LevelsJsonMatchesTheWalker) {
    const uint32_t length = m_synth.ShowLength();
    // Before the second frame, between frames, on a frame's time (not yet
    // applied), the show's end and past it (-1).
    for (const uint32_t time : {1u, 777u, 1500u, length, length + 1}) {
        SCOPED_TRACE(time);
        const ToolRun run = Run({"levels", Path("synth.show"), std::to_string(time), "--json"});
        ASSERT_EQ(run.status, 0) << run.err;
        const minijson::Value levels = minijson::Parse(run.out);
        // A new walker for each time, as the tool is a new process for each time; no position is
        // carried over from the time before.
        dxShowFileChannelWalker walker(&m_synth, dxShowFile::kChannels);
        EXPECT_EQ(levels["result"].number, walker.GetTime(time));
        EXPECT_EQ(levels["time_ms"].number, time);
        const std::vector<int> expected = LevelsAt(m_synth, time);
        ASSERT_EQ(levels["levels"].items.size(), expected.size());
        for (size_t c = 0; c < expected.size(); ++c) {
            // ASSERT instead of EXPECT, so that one wrong level stops the test rather than
            // printing a failure for each channel after it.
            ASSERT_EQ(levels["levels"].items[c].number, expected[c]) << "channel " << c;
        }
    }
}

TEST_F(TavrinShowTool, LevelsTextNamesChannelsAsTheEditorDoes) {
    // With a point the time is in seconds, so this is 41 ms, just past the record at 40 ms. That
    // record sets 2.3, which is why it is listed here but shows '-' at 40 below.
    const ToolRun set = Run({"levels", Path("example.show"), "0.041"});
    ASSERT_EQ(set.status, 0) << set.err;
    EXPECT_EQ(set.out, "1.4 128\n1.5 255\n1.71 64\n2.3 16\n");

    const ToolRun all = Run({"levels", Path("example.show"), "40", "--all"});
    ASSERT_EQ(all.status, 0) << all.err;
    // One line for each channel, set or not: 4 universes of 512 are 2048.
    EXPECT_EQ(std::count(all.out.begin(), all.out.end(), '\n'), 2048);
    const std::string head = "1.1 -\n1.2 -\n1.3 -\n1.4 128\n1.5 255\n1.6 -\n";
    EXPECT_EQ(all.out.compare(0, head.size(), head), 0) << all.out.substr(0, 40);
    EXPECT_NE(all.out.find("\n2.3 -\n"), std::string::npos) << "the record at 40 is not applied";
    EXPECT_NE(all.out.find("\n4.512 -\n"), std::string::npos);

    // The show is 100 ms long. A time past its end is only warned about, so the status is still 0.
    const ToolRun past = Run({"levels", Path("example.show"), "101"});
    EXPECT_EQ(past.status, 0);
    EXPECT_NE(past.err.find("past the show length"), std::string::npos) << past.err;
}

TEST_F(TavrinShowTool, CutWritesWhatSaveShowWrites) {
    const uint32_t length = m_synth.ShowLength();
    // The same range is given to the tool as text and to SaveShow as numbers: '1:00.725' is 60000
    // + 725 = 60725 ms, and '0.5' is 500. A start after the end goes to SaveShow as it is, not
    // swapped.
    const struct {
        std::vector<std::string> options;
        uint32_t start, end;
        bool warns;
    } cases[] = {
        {{}, 0, length, false},
        {{"--start", "500", "--end", "1500"}, 500, 1500, false},
        {{"--start=0.5", "--end=0h00:01.5"}, 500, 1500, false},
        {{"--start", "1:00.725"}, 60725, length, true},  // past the end: an empty file
        {{"--end", "0"}, 0, 0, false},                   // the whole show
        {{"--start", "1500", "--end", "500"}, 1500, 500, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " to " << c.end);
        // A new name for each case, because cut will not write over a file that is there.
        const std::string out = Path(("cut" + std::to_string(n++) + ".show").c_str());
        std::vector<std::string> args = {"cut", Path("synth.show"), out};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ToolRun run = Run(args);
        ASSERT_EQ(run.status, 0) << run.err;
        // Compares two truth values, so a warning where none is due fails the case just as a
        // missing one does.
        EXPECT_EQ(run.err.find("warning") != std::string::npos, c.warns) << run.err;
        ASSERT_TRUE(m_synth.SaveShow(m_dir.File("expected.show"), c.start, c.end));
        EXPECT_EQ(ReadBytes(wxString::FromUTF8(out)), ReadBytes(m_dir.File("expected.show")));
    }
}

TEST_F(TavrinShowTool, CutRefusesToReplaceAFileUnlessForced) {
    const std::string out = Path("taken.show");
    WriteBytes(wxString::FromUTF8(out), {'k', 'e', 'e', 'p'});
    // An end of 0 stands for the whole show, which is why the forced run below must give the bytes
    // of the example show itself.
    const ToolRun refused = Run({"cut", Path("example.show"), out, "--end", "0"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("exists: give --force"), std::string::npos) << refused.err;
    // Four bytes that are no show, so any write to the file would be noticed.
    EXPECT_EQ(ReadBytes(wxString::FromUTF8(out)), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));

    const ToolRun forced = Run({"cut", Path("example.show"), out, "--end", "0", "--force"});
    EXPECT_EQ(forced.status, 0) << forced.err;
    EXPECT_EQ(ReadBytes(wxString::FromUTF8(out)), ExampleShow().Bytes());

    // A link to nothing and a pipe are something at OUT too.
    const std::string dangling = Path("dangling.show");
    ASSERT_EQ(symlink("nowhere.show", dangling.c_str()), 0);
    const std::string pipe = Path("pipe.show");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0666), 0);
    // A check that follows links would find nothing behind the first name and go on to replace the
    // link. The second must be refused before it is opened, since opening a pipe for writing can
    // wait for a reader.
    for (const std::string& taken : {dangling, pipe}) {
        SCOPED_TRACE(taken);
        const ToolRun kept = Run({"cut", Path("example.show"), taken});
        EXPECT_EQ(kept.status, 1);
        EXPECT_NE(kept.err.find("exists: give --force"), std::string::npos) << kept.err;
    }
    struct stat st;
    // lstat looks at the link itself; stat would follow it to a file that does not exist and fail.
    ASSERT_EQ(lstat(dangling.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(lstat(pipe.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// cut --remove writes what dxSaveShowWithout writes, and warns when that is
// the whole show or nothing.
TEST_F(TavrinShowTool, CutRemoveWritesTheShowWithoutTheStretch) {
    const uint32_t length = m_synth.ShowLength();
    // The stretch may reach past the show: '1:01.5' is 61500 ms while the show has 2000, so
    // everything from 500 on goes, without a warning. Only the two extremes are warned about, an
    // empty stretch and one that takes in everything.
    const struct {
        std::vector<std::string> options;
        uint32_t start, end;
        const char* warning;  // part of it, or null
    } cases[] = {
        {{"--start", "0.5", "--end", "1:01.5"}, 500, 61500, nullptr},
        {{"--start", "0", "--end", "700"}, 0, 700, nullptr},
        {{"--start", "1200"}, 1200, length, nullptr},
        {{"--start", "900", "--end", "900"}, 900, 900, "the file written is the whole show"},
        {{}, 0, length, "takes in the whole show: the file written is empty"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " to " << c.end);
        const std::string out = Path(("removed" + std::to_string(n++) + ".show").c_str());
        std::vector<std::string> args = {"cut", Path("synth.show"), out, "--remove"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ToolRun run = Run(args);
        ASSERT_EQ(run.status, 0) << run.err;
        if (c.warning) {
            EXPECT_NE(run.err.find(c.warning), std::string::npos) << run.err;
        } else {
            // Stricter than looking for the word 'warning': a cut with nothing to remark on prints
            // nothing at all.
            EXPECT_TRUE(run.err.empty()) << run.err;
        }
        ASSERT_TRUE(dxSaveShowWithout(m_synth, m_dir.File("expected.show"), c.start, c.end));
        EXPECT_EQ(ReadBytes(wxString::FromUTF8(out)), ReadBytes(m_dir.File("expected.show")));
    }
}

// join writes what dxJoinShows writes for the pieces named, each show
// loaded once however often it is named.
TEST_F(TavrinShowTool, JoinWritesThePiecesOneAfterAnother) {
    dxShowFile example;
    // Loaded here as well, since the expected pieces point at the shows themselves. Both shows
    // must outlive the table below.
    ASSERT_EQ(example.LoadShow(m_dir.File("example.show")), 0);
    const uint32_t length = m_synth.ShowLength();
    const std::string synth = Path("synth.show");
    const std::string ex = Path("example.show");
    // A piece without a range becomes 0 to the show's length, and an open end becomes that length.
    // The third row joins 70 ms of the example, 700 ms of the synthetic show and all 100 ms of the
    // example. In the last row both pieces are 0 ms long, so the expected list is empty.
    const struct {
        std::vector<std::string> pieces;
        std::vector<dxShowPiece> expected;
        bool warns;
    } cases[] = {
        {{synth}, {{&m_synth, 0, length}}, false},
        {{synth + "@0-0.5", synth + "@1.5-"},
         {{&m_synth, 0, 500}, {&m_synth, 1500, length}},
         false},
        {{ex + "@30-100", synth + "@0:00.2-0h00:00.9", ex},
         {{&example, 30, 100}, {&m_synth, 200, 900}, {&example, 0, 100}},
         false},
        {{synth + "@700-700", ex + "@100-"}, {}, true},  // no time at all: an empty file
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string out = Path(("joined" + std::to_string(n++) + ".show").c_str());
        SCOPED_TRACE(out);
        std::vector<std::string> args = {"join", out};
        args.insert(args.end(), c.pieces.begin(), c.pieces.end());
        const ToolRun run = Run(args);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err.find("the pieces hold no time") != std::string::npos, c.warns) << run.err;
        // expected.show is written anew for each case, so it has to be compared before the next
        // one.
        ASSERT_TRUE(dxJoinShows(m_dir.File("expected.show"), c.expected));
        EXPECT_EQ(ReadBytes(wxString::FromUTF8(out)), ReadBytes(m_dir.File("expected.show")));
    }

    // An existing OUT is kept without --force, as cut keeps it.
    const std::string out = Path("joined0.show");
    const std::vector<uint8_t> before = ReadBytes(wxString::FromUTF8(out));
    const ToolRun kept = Run({"join", out, ex});
    EXPECT_EQ(kept.status, 1);
    EXPECT_NE(kept.err.find("exists: give --force"), std::string::npos) << kept.err;
    EXPECT_EQ(ReadBytes(wxString::FromUTF8(out)), before);
    // With --force the old content is replaced, not added to: the result must equal the example
    // show alone.
    ASSERT_EQ(Run({"join", out, ex, "--force"}).status, 0);
    ASSERT_TRUE(dxJoinShows(m_dir.File("expected.show"), {{&example, 0, 100}}));
    EXPECT_EQ(ReadBytes(wxString::FromUTF8(out)), ReadBytes(m_dir.File("expected.show")));
}

TEST_F(TavrinShowTool, SynthIsDeterministicAndLoadable) {
    // The same values are set by hand in dxSynthOptions below, so the test also shows that each
    // option reaches its own field; a change here has to be made there too.
    const std::vector<std::string> options = {"--seconds", "2",  "--universes", "3", "--fps", "30",
                                              "--seed",    "77", "--raw-every", "20"};
    std::vector<std::string> first = {"synth", Path("a.show")};
    first.insert(first.end(), options.begin(), options.end());
    std::vector<std::string> second = {"synth", Path("b.show")};
    second.insert(second.end(), options.begin(), options.end());
    ASSERT_EQ(Run(first).status, 0);
    ASSERT_EQ(Run(second).status, 0);

    dxSynthOptions same;
    same.seconds = 2;
    same.universes = 3;
    same.fps = 30;
    same.seed = 77;
    same.rawEvery = 20;
    const std::vector<uint8_t> bytes = ReadBytes(m_dir.File("a.show"));
    EXPECT_EQ(bytes, dxSynthShowBytes(same)) << "the file is the generator's, streamed";
    EXPECT_EQ(ReadBytes(m_dir.File("b.show")), bytes);
    dxShowFile show;
    EXPECT_EQ(show.LoadShow(m_dir.File("a.show")), 0);
    EXPECT_EQ(show.ShowLength(), 2000u);
    // Header and record area together make up the whole file, so nothing may stand after the
    // records.
    EXPECT_EQ(show.RecordAreaSize() + dxShowFile::kHeaderSize, bytes.size());
}

TEST_F(TavrinShowTool, ErrorsGiveTheirExitStatusAndReason) {
    // Three ways to be no show: too short for a header, plain text, and a long run of zeros.
    WriteBytes(m_dir.File("short.show"), {1, 2, 3, 4, 5});
    const std::string text = "Cue list\nCue 1 house lights down\nCue 2 wash at 50%\n";
    WriteBytes(m_dir.File("notes.show"), std::vector<uint8_t>(text.begin(), text.end()));
    WriteBytes(m_dir.File("zeros.show"), std::vector<uint8_t>(4096, 0));
    const std::string notes = Path("notes.show");
    const std::string example = Path("example.show");
    const std::string out = Path("out.show");
    // No folder of this name is made, so a write here has to fail on the folder, not on the file.
    const std::string missingFolder = Path("no/such/folder/out.show");
    // Status 2 is for a command line that cannot be carried out as given, status 1 for trouble
    // with the files. A range past the end of a show is still status 2, although it is found only
    // once the show is loaded: the example has 100 ms, so '50-150' fails. The time 4294967296 is
    // one more than 32 bits can hold.
    const struct {
        std::vector<std::string> args;
        int status;
        std::string message;
    } cases[] = {
        {{}, 2, "no command given (try 'tavrin-show --help')"},
        {{"bogus"}, 2, "unknown command 'bogus'"},
        {{"info"}, 2, "info: missing FILE (try 'tavrin-show info --help')"},
        {{"info", example, "extra"}, 2, "unexpected argument 'extra'"},
        {{"info", example, "--bogus"}, 2, "unknown option '--bogus'"},
        {{"levels", example}, 2, "missing TIME"},
        {{"levels", example, "soon"}, 2, "'soon' is not a time"},
        {{"levels", example, "-5"}, 2, "negative"},
        {{"levels", example, "4294967296"}, 2, "past the largest show time"},
        {{"cut", example}, 2, "missing OUT"},
        {{"cut", example, out, "--start"}, 2, "'--start' needs a value"},
        {{"join", out}, 2, "join: missing PIECE (try 'tavrin-show join --help')"},
        {{"join", out, example + "@x-"}, 2, "piece '" + example + "@x-': the start of 'x-'"},
        {{"join", out, example + "@90-40"}, 2, "'90-40' starts (90 ms) after it ends (40 ms)"},
        {{"join", out, example + "@0:00.05"}, 2, "no range START-END or START-"},
        {{"join", out, example, example + "@50-150"},
         2,
         "piece '" + example + "@50-150': 150 ms is past the end of the show (100 ms)"},
        {{"join", out, example + "@101-"}, 2, "101 ms is past the end of the show"},
        {{"join", out, Path("missing.show") + "@0-1"}, 1, "Cannot open the show file"},
        {{"join", out, notes}, 1, "notes.show' is not a show file"},
        {{"render", example, out, "--ms-per-px", "0"}, 2, "--ms-per-px"},
        {{"render", example, out, "--channel", "4.513"}, 2, "--channel"},
        {{"render", example, out, "--size", "0x5"}, 2, "--size"},
        {{"render", example, out, "--scale", "4"}, 2, "--scale"},
        {{"render", example, out, "--size", "10000x10000", "--scale", "2"}, 2, "--scale"},
        {{"synth", out, "--universes", "5"}, 2, "--universes"},
        {{"synth", out, "--seed", "-1"}, 2, "--seed"},
        {{"info", Path("missing.show")}, 1, "Cannot open the show file"},
        {{"info", Path("short.show")}, 1, "is not a show file"},
        {{"info", m_dir.Path().ToStdString()},
         1,
         "' is not a show file. It is a folder, not a regular file.\n"},
        {{"cut", Path("missing.show"), out}, 1, "Cannot open the show file"},
        {{"info", Path("missing.show")}, 1, "missing.show'. No such file or directory."},
        // What happened first, then the reason, on one line.
        {{"info", notes}, 1, "notes.show' is not a show file. Its record area would begin"},
        {{"info", Path("zeros.show"), "--json"}, 1, "zeros.show' is not a show file"},
        {{"levels", notes, "1.0"}, 1, "notes.show' is not a show file"},
        {{"cut", notes, out}, 1, "notes.show' is not a show file"},
        {{"render", notes, out}, 1, "notes.show' is not a show file"},
        {{"cut", example, missingFolder}, 1, "does not exist"},
        {{"cut", example, m_dir.Path().ToStdString()}, 1, "exists: give --force"},
        {{"synth", missingFolder, "--seconds", "1"}, 1, "does not exist"},
        {{"info", "/dev/zero"}, 1, "'/dev/zero' is not a show file. It is a device, not a regular"},
        {{"cut", "/dev/zero", out}, 1, "a device, not a regular file"},
        {{"synth", "/dev/null", "--seconds", "1"}, 1, "a device, not a regular file"},
        {{"synth", m_dir.Path().ToStdString(), "--seconds", "1"}, 1, "a folder of that name"},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const std::string& a : c.args) {
            line += a + " ";
        }
        SCOPED_TRACE(line);
        const ToolRun run = Run(c.args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        // The 13 characters of the program's name, colon and space must open each message.
        EXPECT_EQ(run.err.compare(0, 13, "tavrin-show: "), 0) << run.err;
        // Only errors in the command line point to the help; for a file that cannot be read it
        // would be of no use.
        if (c.status == 2) {
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << "one line";
            EXPECT_NE(run.err.find("(try 'tavrin-show"), std::string::npos) << run.err;
        }
        // Scripts read standard output, so an error leaves nothing there, not even with --json.
        EXPECT_TRUE(run.out.empty()) << run.out;
    }
    // One check after the loop is enough, because the failing commands share this name and none of
    // them may create it.
    EXPECT_FALSE(wxFileExists(m_dir.File("out.show"))) << "no failed command wrote anything";
}

TEST_F(TavrinShowTool, HelpForTheProgramAndEachCommand) {
    const struct {
        std::vector<std::string> args;
        const char* usage;
    } cases[] = {{{"--help"}, "Usage: tavrin-show COMMAND"},
                 {{"info", "--help"}, "Usage: tavrin-show info FILE"},
                 {{"levels", "-h"}, "Usage: tavrin-show levels FILE TIME"},
                 {{"cut", "--help"}, "Usage: tavrin-show cut FILE OUT"},
                 {{"join", "--help"}, "Usage: tavrin-show join OUT PIECE..."},
                 {{"render", "--help"}, "Usage: tavrin-show render FILE OUT.png"},
                 {{"synth", "--help"}, "Usage: tavrin-show synth OUT"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.usage);
        // Without either variable no window system can be reached, so help, even that of render,
        // has to be printed before a display is needed.
        const ToolRun run = Run(c.args, "env -u DISPLAY -u WAYLAND_DISPLAY");
        EXPECT_EQ(run.status, 0) << run.err;
        // Compares only the start of the text; the rest of the help can change freely.
        EXPECT_EQ(run.out.compare(0, strlen(c.usage), c.usage), 0) << run.out;
        EXPECT_TRUE(run.err.empty()) << run.err;
    }
}

// render: the picture has the size asked for and the marker lines stand in
// the columns of their times, yellow for the start and green for the end.
TEST_F(TavrinShowTool, RenderPaintsTheMarkersInTheirColumns) {
    if (!HasDisplay()) {
        GTEST_SKIP() << "render needs a display: run the tests under xvfb-run";
    }
    // Time 0 stands at column 100 unless --offset moves it, so a marker is at 100 + (time -
    // offset) / ms-per-px. In the third row the end is 100 + (99 - 30) / 2 = 134, rounded down. In
    // the fourth, 80 and 10 ms are swapped, so yellow stands at 110 and green at 180.
    const struct {
        std::vector<std::string> options;
        int width, height, startColumn, endColumn;
        // Has a default so that only the row with --scale needs to name it.
        int scale = 1;
    } cases[] = {
        // Defaults: 1200x800, 25 ms per column, end marker at the show length.
        {{}, 1200, 800, 100, 100 + 100 / 25},
        {{"--size", "400x300", "--ms-per-px", "1", "--start", "20", "--end", "0.09"},
         400,
         300,
         120,
         190},
        {{"--size=300x200", "--ms-per-px=2", "--offset", "30", "--start", "30", "--end", "99"},
         300,
         200,
         100,
         134},
        // Markers in the wrong order are painted the other way round.
        {{"--size", "300x120", "--ms-per-px", "1", "--start", "0.08", "--end", "10"},
         300,
         120,
         110,
         180},
        // At scale 2 every panel pixel is 2 x 2 pixels of the picture.
        {{"--size", "300x120", "--ms-per-px", "1", "--start", "0.02", "--end", "0.05", "--scale",
          "2"},
         300,
         120,
         120,
         150,
         2},
    };
    const Rgb yellow = {255, 255, 0}, green = {0, 255, 0};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        // The same picture is written in every case without --force: render replaces an existing
        // file, unlike cut and join.
        std::vector<std::string> args = {"render", Path("example.show"), Path("view.png")};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ToolRun run = Run(args);
        ASSERT_EQ(run.status, 0) << run.err;
        const wxImage image = LoadPng(m_dir.File("view.png"));
        ASSERT_TRUE(image.IsOk());
        // The size given is that of the panel, and the scale multiplies it: 300x120 at scale 2 is
        // a picture of 600x240.
        EXPECT_EQ(image.GetWidth(), c.width * c.scale);
        EXPECT_EQ(image.GetHeight(), c.height * c.scale);
        // The lines cross the ruler only at its ticks, below the time labels.
        for (const int y : {21, 30, c.height / 2, c.height - 3}) {
            SCOPED_TRACE(y);
            // Walks the diagonal of the scaled block. At scale 2, column 120 covers columns 240
            // and 241 of the picture, and both must have the marker's colour.
            for (int d = 0; d < c.scale; ++d) {
                EXPECT_EQ(Pixel(image, c.startColumn * c.scale + d, y * c.scale + d), yellow);
                EXPECT_EQ(Pixel(image, c.endColumn * c.scale + d, y * c.scale + d), green);
            }
        }
    }
}

TEST_F(TavrinShowTool, RenderStartsAtTheChannelAskedFor) {
    if (!HasDisplay()) {
        GTEST_SKIP() << "render needs a display: run the tests under xvfb-run";
    }
    // Channel 1.5 (flat 4) stands at 255 from the first record, traced 22 px
    // above its row's base at y 49; channel 1.1 has no level and no trace.
    // Column 200 shows 100 ms, the show's last moment.
    const auto darkestNear = [&](const std::string& channel) {
        const ToolRun run =
            Run({"render", Path("example.show"), Path("rows.png"), "--size", "300x100",
                 "--ms-per-px", "1", "--channel", channel, "--start", "0", "--end", "0"});
        EXPECT_EQ(run.status, 0) << run.err;
        const wxImage image = LoadPng(m_dir.File("rows.png"));
        int darkest = 255;
        // A picture that did not load skips the loop and leaves 255, so the check for a dark trace
        // fails instead of reading pixels that are not there.
        for (int y = 26; y <= 28 && image.IsOk(); ++y) {
            darkest = std::min<int>(darkest, image.GetGreen(200, y));
        }
        return darkest;
    };
    // The limits lie well apart, 64 and 100, so smoothed edges of the line do not decide the
    // result.
    EXPECT_LT(darkestNear("1.5"), 64);
    EXPECT_GT(darkestNear("1.1"), 100);
}

TEST_F(TavrinShowTool, RenderWithoutADisplayAsksForXvfb) {
    // The variables are taken away from this run only, so the test gives the same result on a
    // desktop and under xvfb-run.
    const ToolRun run = Run({"render", Path("example.show"), Path("none.png")},
                            "env -u DISPLAY -u WAYLAND_DISPLAY");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("xvfb-run"), std::string::npos) << run.err;
    EXPECT_FALSE(wxFileExists(m_dir.File("none.png")));

    // Runs in the environment of the tests, with or without a display; status 1 is right in both
    // cases.
    const ToolRun badFile = Run({"render", Path("missing.show"), Path("none.png")});
    EXPECT_EQ(badFile.status, 1);
}

// File names are bytes: one that is not UTF-8 is written, read and named in
// messages as it was given.
TEST_F(TavrinShowTool, NamesThatAreNotUtf8) {
    // The names are built as plain bytes. Passing them through wxString::FromUTF8, as other tests
    // do, would lose them, since it gives an empty string for bytes that are not UTF-8.
    const std::string folder = Utf8(m_dir.Path());
    // The byte ff never occurs in UTF-8, and e9 would need two more bytes of its sequence after
    // it, not a '-'.
    const std::string name = folder + "/show-\xff\xe9-.show";
    // A hex escape takes in all hex digits that follow, so the character after it must not be one;
    // here the '.' ends it.
    const std::string copy = folder + "/copy-\xc3.show";
    ASSERT_EQ(Run({"synth", name, "--seconds", "1"}).status, 0);
    const ToolRun info = Run({"info", name, "--json"});
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_EQ(minijson::Parse(info.out)["show_length_ms"].number, 1000);
    EXPECT_EQ(Run({"cut", name, copy, "--start", "300"}).status, 0);
    dxShowFile excerpt;
    ASSERT_EQ(excerpt.LoadShow(dxPathFromBytes(copy)), 0);
    // The cut starts at 300 ms of a show of 1000 ms, which leaves 700.
    EXPECT_EQ(excerpt.ShowLength(), 700u);
    const ToolRun refused = Run({"cut", name, copy});
    EXPECT_EQ(refused.status, 1);
    // The message must hold the raw byte c3, not a replacement character or an escape.
    EXPECT_NE(refused.err.find("copy-\xc3.show' exists"), std::string::npos) << refused.err;
    const ToolRun missing = Run({"info", folder + "/gone-\xff.show"});
    EXPECT_NE(missing.err.find("gone-\xff.show"), std::string::npos) << missing.err;
}

// A pipe as input is refused at once instead of waiting for a writer.
TEST_F(TavrinShowTool, PipeAsInputIsRefusedWithoutBlocking) {
    ASSERT_EQ(mkfifo(Path("pipe.show").c_str(), 0666), 0);
    for (const char* command : {"info", "cut"}) {
        SCOPED_TRACE(command);
        std::vector<std::string> args = {command, Path("pipe.show")};
        // cut needs an OUT; without one it would stop with status 2 before it looked at the pipe.
        if (std::string(command) == "cut") {
            args.push_back(Path("out.show"));
        }
        // Opening a pipe to read waits until something opens it to write, and nothing does here.
        // timeout ends such a run after 60 seconds with status 124, so a mistake fails the test
        // instead of hanging it.
        const ToolRun run = Run(args, "timeout 60");
        EXPECT_EQ(run.status, 1) << "124: blocked until the timeout";
        EXPECT_NE(run.err.find("a pipe, not a regular file"), std::string::npos) << run.err;
    }
    EXPECT_FALSE(wxFileExists(m_dir.File("out.show")));
}

// SIGINT or SIGTERM while synth writes: the tool dies of the signal and its
// temporary file goes with it; the file at OUT is untouched.
TEST_F(TavrinShowTool, InterruptedSynthLeavesNoTemporaryFile) {
    // A folder of its own, so that any entry besides big.show must be the tool's temporary file.
    const std::string folder = Path("interrupted");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    const std::string target = folder + "/big.show";
    // Three known bytes at OUT: the new show may take this name only once it is complete, so an
    // interrupted run must leave them.
    WriteBytes(wxString::FromUTF8(target), {1, 2, 3});
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        // Started with fork and execl instead of RunTool, because the test needs the process id of
        // the tool itself to send it a signal while it runs.
        const pid_t child = fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            // An hour of show takes long enough to write that the signal arrives in the middle.
            // The list of arguments must end in a null of pointer type, hence the cast.
            execl(TAVRIN_SHOW_PATH, TAVRIN_SHOW_PATH, "synth", target.c_str(), "--seconds", "3600",
                  static_cast<char*>(nullptr));
            // Reached only when execl fails. _exit leaves at once, so the child does not run on as
            // a second copy of the test program.
            _exit(127);
        }
        // Wait until the temporary file exists and has grown a little.
        bool writing = false;
        // Up to 3000 rounds of 10 ms, about 30 seconds, before giving up.
        for (int i = 0; i < 3000 && !writing; ++i) {
            for (const std::string& name : RawEntries(folder)) {
                // The temporary file's name is not fixed here: any entry other than big.show
                // counts once it has passed 100000 bytes. A stat that fails, say because the file
                // has just gone, simply does not count.
                struct stat st;
                writing = writing ||
                          (name != "big.show" && stat((folder + "/" + name).c_str(), &st) == 0 &&
                           st.st_size > 100000);
            }
            usleep(10000);
        }
        // EXPECT and not ASSERT, so that the child is still killed and waited for below when no
        // temporary file was seen.
        EXPECT_TRUE(writing) << "no temporary file seen";
        kill(child, signal);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // The tool must end by the signal itself and not by an exit status of its own, so that a
        // shell or script that started it can tell it was interrupted.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        // Checked after waitpid, when the process has ended and its clean-up is over.
        EXPECT_EQ(RawEntries(folder), std::vector<std::string>({"big.show"}));
        EXPECT_EQ(ReadBytes(wxString::FromUTF8(target)), std::vector<uint8_t>({1, 2, 3}));
    }
}

// render onto a disk that fills, or onto a device: status 1, a reason, and
// the picture that was there stays.
TEST_F(TavrinShowTool, RenderThatCannotWriteKeepsTheOldPicture) {
    if (!HasDisplay()) {
        GTEST_SKIP() << "render needs a display: run the tests under xvfb-run";
    }
    // Not a picture at all, only 100 bytes that are easy to recognise if anything touches them.
    WriteBytes(m_dir.File("old.png"), std::vector<uint8_t>(100, 7));
    // The shell ignores SIGXFSZ, which stays ignored in the tool, and lets
    // files grow to 2 blocks of 512 bytes.
    const ToolRun full = Run({"render", Path("example.show"), Path("old.png")},
                             "sh -c 'trap \"\" XFSZ; ulimit -f 2; exec \"$0\" \"$@\"'");
    EXPECT_EQ(full.status, 1);
    EXPECT_NE(full.err.find("old.png"), std::string::npos) << full.err;
    EXPECT_NE(full.err.find("File too large"), std::string::npos) << full.err;
    EXPECT_EQ(ReadBytes(m_dir.File("old.png")), std::vector<uint8_t>(100, 7));
    // Has to fail before anything is put in the device's place: replacing a file by renaming a new
    // one over it would also replace a device.
    const ToolRun device = Run({"render", Path("example.show"), "/dev/null"});
    EXPECT_EQ(device.status, 1);
    EXPECT_NE(device.err.find("a device, not a regular file"), std::string::npos) << device.err;
    // Lists the whole folder, so a temporary file left by either run would show up here.
    EXPECT_EQ(RawEntries(Utf8(m_dir.Path())),
              std::vector<std::string>({"example.show", "old.png", "synth.show"}));
}

}  // namespace
