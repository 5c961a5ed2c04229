// tavrin-show play and record as processes through a real olad: what play
// sends, record keeps; Ctrl+C and --seconds end a recording with exit 0 and
// the file saved; olad absent or killed gives exit 1 and the reason.
#include <signal.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>
#include <wx/filefn.h>

#include "LiveTestSupport.h"
#include "TestSupport.h"
#include "dxLivePlayer.h"
#include "dxLiveRecorder.h"
#include "dxOlaLink.h"
#include "dxShowSynth.h"

namespace {

using live_testing::ChildProcess;
using live_testing::Olad;
using std::chrono::milliseconds;
using testing_support::ReadText;
using testing_support::TempDir;
using testing_support::Utf8;

constexpr uint32_t kToleranceMs = 20;  // as in test_live_olad.cpp

// Each test gets its own directory holding a synthetic show of 3 s and 3 universes, also loaded
// into m_show as the reference for comparisons. olad is not started in SetUp, since some tests
// need it absent or must end before it is asked; a test that needs it calls StartOlad. m_olad is
// declared after m_dir and so is destroyed first, while the directory it was given still exists.
class LiveTool : public testing::Test {
protected:
    void SetUp() override {
        dxSynthOptions options;
        options.seconds = 3;
        options.universes = 3;
        options.fps = 25;
        testing_support::WriteBytes(m_dir.File("show.show"), dxSynthShowBytes(options));
        ASSERT_EQ(m_show.LoadShow(m_dir.File("show.show")), 0);
    }
    // A taken port 9010 counts as a skip, because the machine is busy rather than the code broken;
    // any other failure to get ready fails the test.
    void StartOlad() {
        m_olad = std::make_unique<Olad>(m_dir);
        if (!m_olad->Ready() && m_olad->Problem().find("port 9010 is taken") != std::string::npos) {
            GTEST_SKIP() << m_olad->Problem();
        }
        ASSERT_TRUE(m_olad->Ready()) << m_olad->Problem();
    }
    std::string Path(const char* name) const { return Utf8(m_dir.File(name)); }
    // For runs that end by themselves: it returns the finished run with its exit status and
    // output, and checks stderr for sanitizer reports each time, so the tests need not.
    testing_support::ProcessRun Tool(const std::vector<std::string>& args) {
        const auto run = testing_support::RunProgram(m_dir, TAVRIN_SHOW_PATH, args);
        testing_support::ExpectNoSanitizerReport(run.err);
        return run;
    }
    // For runs that must go on while the test acts: the process is left running and its output
    // goes to a log in the test's directory. The program path has to be the first element of the
    // line, before the arguments.
    bool StartTool(ChildProcess& process, const std::vector<std::string>& args, const char* log) {
        std::vector<std::string> line = {TAVRIN_SHOW_PATH};
        line.insert(line.end(), args.begin(), args.end());
        return process.Start(line, Path(log));
    }

    TempDir m_dir;
    dxShowFile m_show;
    std::unique_ptr<Olad> m_olad;
};

TEST_F(LiveTool, RecordKeepsWhatPlaySendsUntilCtrlC) {
    StartOlad();
    ChildProcess record;
    ASSERT_TRUE(StartTool(record, {"record", Path("rec.show"), "--universes", "3,4"}, "rec.log"));
    std::this_thread::sleep_for(milliseconds(1000));  // registered
    // A time may be given as seconds with a decimal point or as whole milliseconds: 0.4 and 2400
    // are the 400 and 2400 ms compared below.
    const auto play =
        Tool({"play", Path("show.show"), "--start", "0.4", "--end", "2400", "--universes", "3,4"});
    EXPECT_EQ(play.status, 0) << play.err;
    EXPECT_NE(play.out.find("played "), std::string::npos) << play.out;
    // play has exited, but its last frames may still be on their way through olad to the recorder.
    std::this_thread::sleep_for(milliseconds(300));
    record.Signal(SIGINT);
    // The wait must come before the load below, as the recording is saved on the way out.
    EXPECT_EQ(record.Wait(), 0) << ReadText(m_dir.File("rec.log"));
    EXPECT_NE(ReadText(m_dir.File("rec.log")).find("recorded "), std::string::npos);
    dxShowFile recorded;
    ASSERT_EQ(recorded.LoadShow(m_dir.File("rec.show")), 0);
    // The show's first two universes travel as olad's 3 and 4 and come back as the recording's
    // first two, so both sides ask for 2. An empty string means they match.
    EXPECT_EQ(
        live_testing::CompareRecording(live_testing::ChangeFrames(m_show, 400, 2400, 2),
                                       live_testing::RecordingFrames(recorded, 2), kToleranceMs),
        "");
}

TEST_F(LiveTool, RecordStopsAfterItsSecondsAndPlayLoops) {
    StartOlad();
    ChildProcess play;
    // The loop starts before the recording, so recording can begin at any point of a 500 ms lap.
    ASSERT_TRUE(StartTool(play, {"play", Path("show.show"), "--end", "500", "--loop"}, "play.log"));
    const auto record = Tool({"record", Path("rec.show"), "--seconds", "2", "--universes", "1"});
    EXPECT_EQ(record.status, 0) << record.err;
    play.Signal(SIGINT);
    EXPECT_EQ(play.Wait(), 0) << ReadText(m_dir.File("play.log"));
    EXPECT_NE(ReadText(m_dir.File("play.log")).find("stopped at"), std::string::npos);
    dxShowFile recorded;
    ASSERT_EQ(recorded.LoadShow(m_dir.File("rec.show")), 0);
    EXPECT_GE(recorded.ShowLength(), 2000u);
    EXPECT_LT(recorded.ShowLength(), 2500u);
    // Four laps of half a second: the lap's frames again and again.
    const std::vector<dxPlayFrame> lap = live_testing::ChangeFrames(m_show, 0, 500, 1);
    const std::vector<dxPlayFrame> frames = live_testing::RecordingFrames(recorded, 1);
    // Two seconds hold four laps' worth of frames, but the first and last laps may be cut, so only
    // more than three laps' worth is required.
    ASSERT_GT(frames.size(), lap.size() * 3);
    size_t matched = 0;
    for (size_t k = 0; k < lap.size(); ++k) {
        // Only levels are compared, since the same frame has another offset in each lap. Each lap
        // frame seen at least three times adds 1 to matched.
        matched += std::count_if(frames.begin(), frames.end(), [&](const dxPlayFrame& f) {
                       return f.levels == lap[k].levels;
                   }) >= 3;
    }
    EXPECT_EQ(matched, lap.size());
}

TEST_F(LiveTool, UsageErrorsAndATakenOutputAreRefusedBeforeOladIsAsked) {
    testing_support::WriteBytes(m_dir.File("taken.show"), {7});
    // Status 2 is for arguments the tool rejects, 1 for a file that is missing or already there.
    const struct {
        std::vector<std::string> args;
        int status;
        std::string message;
    } cases[] = {
        {{"play", Path("show.show"), "--universes", "1,1"}, 2, "universe 1 is given twice"},
        {{"play", Path("show.show"), "--universes", "1,2,3,4,5"}, 2, "at most 4 universes"},
        {{"play", Path("show.show"), "--start", "-1"}, 2, "--start"},
        {{"play", Path("missing.show")}, 1, "missing.show"},
        {{"record", Path("out.show"), "--seconds", "0"}, 2, "--seconds"},
        {{"record", Path("out.show"), "--universes", "x"}, 2, "--universes"},
        {{"record", Path("taken.show")}, 1, "exists: give --force to replace it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.message);
        const auto run = Tool(c.args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        // A failed connection would name olad in its message, so a message without it shows that
        // the check came first.
        EXPECT_EQ(run.err.find("olad"), std::string::npos) << run.err;
    }
    EXPECT_EQ(testing_support::ReadBytes(m_dir.File("taken.show")), std::vector<uint8_t>{7});
    EXPECT_FALSE(wxFileExists(m_dir.File("out.show")));
}

TEST_F(LiveTool, OladAbsentOrKilledExitsWith1AndTheReason) {
    std::string problem;
    ASSERT_TRUE(live_testing::EnterPrivateNetwork(problem)) << problem;
    if (dxProbeOlad(problem)) {
        GTEST_SKIP() << "an olad runs here";
    }
    const std::string refused = "cannot reach olad at 127.0.0.1:9010: connection refused";
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"play", Path("show.show")},
          {"record", Path("rec.show"), "--seconds", "1"}}) {
        const auto run = Tool(args);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(refused), std::string::npos) << run.err;
    }
    // A recording that never connected must leave no file behind. This is counted before olad and
    // the logs add entries to the same directory.
    EXPECT_EQ(m_dir.Entries().size(), 1u);  // the show alone

    StartOlad();
    ChildProcess record, play;
    ASSERT_TRUE(StartTool(record, {"record", Path("rec.show"), "--universes", "1"}, "rec.log"));
    ASSERT_TRUE(StartTool(play, {"play", Path("show.show"), "--loop"}, "play.log"));
    // Time for both tools to connect and for well over the five frames required below to arrive;
    // at 25 fps a frame lasts 40 ms.
    std::this_thread::sleep_for(milliseconds(1500));
    m_olad->Kill();
    // Neither tool is signalled here: each has to notice the lost connection and exit by itself.
    EXPECT_EQ(record.Wait(), 1);
    EXPECT_EQ(play.Wait(), 1);
    const std::string lost = "lost the connection to olad at 127.0.0.1:9010";
    EXPECT_NE(ReadText(m_dir.File("rec.log")).find(lost + "; the recording so far is saved"),
              std::string::npos)
        << ReadText(m_dir.File("rec.log"));
    EXPECT_NE(ReadText(m_dir.File("play.log")).find(lost), std::string::npos)
        << ReadText(m_dir.File("play.log"));
    // Despite exit status 1, the partial recording must load as a complete show file.
    dxShowFile part;
    ASSERT_EQ(part.LoadShow(m_dir.File("rec.show")), 0);
    EXPECT_GT(live_testing::RecordingFrames(part, 1).size(), 5u);
}

}  // namespace
