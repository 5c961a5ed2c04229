// The replay of a freshly opened show on the worker thread: its result
// reaches the show and the view, and a new Open, a failed Open or closing
// the window while it runs stops it cleanly.
#include <chrono>
#include <system_error>

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "dxShowSynth.h"

using namespace app_testing;
using namespace testing_support;

namespace {

class BackgroundAnalysis : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        // Every show is replayed on the worker.
        m_frame->SetBackgroundAnalysisBytes(0);
    }
    wxString Show(const char* name, uint64_t seed) {
        dxSynthOptions synth;
        synth.seconds = 90;
        synth.seed = seed;
        const wxString path = m_dir.File(name);
        WriteBytes(path, dxSynthShowBytes(synth));
        return path;
    }
    // Runs the event loop's pending work until the worker is done.
    bool WaitForAnalysis() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (m_frame->IsAnalysing() && std::chrono::steady_clock::now() < deadline) {
            wxTheApp->Yield(true);
            wxMilliSleep(2);
        }
        return !m_frame->IsAnalysing();
    }
};

}  // namespace

TEST_F(BackgroundAnalysis, ItsResultReachesTheShowAndTheView) {
    Open(Show("a.show", 1));
    EXPECT_TRUE(m_frame->IsAnalysing());
    EXPECT_TRUE(Panel()->IsAnalysisPending());
    EXPECT_EQ(m_frame->GetShowAnalysis(), nullptr);
    ASSERT_TRUE(WaitForAnalysis());

    const dxShowAnalysis* analysis = m_frame->GetShowAnalysis();
    ASSERT_NE(analysis, nullptr);
    EXPECT_EQ(Panel()->GetShowAnalysis(), analysis);
    EXPECT_FALSE(Panel()->IsAnalysisPending());
    const dxShowFile& show = m_frame->GetShowFile();
    const std::vector<int> end = LevelsAt(show, show.ShowLength());
    EXPECT_TRUE(std::equal(end.begin(), end.end(), analysis->endLevels.begin()));
    // The index is complete: what a walker to the end leaves on a fresh load.
    dxShowFile fresh;
    ASSERT_EQ(fresh.LoadShow(m_frame->GetFileName()), 0);
    FillCheckpoints(fresh);
    EXPECT_EQ(show.Checkpoints().Count(), fresh.Checkpoints().Count());
    EXPECT_GT(analysis->channelsInUse.count(), 16u);
}

// A new show stops the replay of the one before; a failed Open keeps the
// show on screen, and its replay goes on.
TEST_F(BackgroundAnalysis, AnotherOpenStopsItAndAFailedOneLeavesIt) {
    Open(Show("a.show", 1));
    EXPECT_TRUE(m_frame->IsAnalysing());
    Open(Show("b.show", 2));
    ASSERT_TRUE(WaitForAnalysis());
    const dxShowFile& show = m_frame->GetShowFile();
    const std::vector<int> end = LevelsAt(show, show.ShowLength());
    ASSERT_NE(m_frame->GetShowAnalysis(), nullptr);
    EXPECT_TRUE(std::equal(end.begin(), end.end(), m_frame->GetShowAnalysis()->endLevels.begin()));

    const wxString third = Show("c.show", 3);
    Open(third);
    EXPECT_TRUE(m_frame->IsAnalysing());
    {
        LogCapture log;
        Open(m_dir.File("missing.show"));
    }
    EXPECT_EQ(m_frame->GetFileName(), third);
    EXPECT_TRUE(m_frame->IsAnalysing());
    EXPECT_TRUE(Panel()->IsAnalysisPending());
    ASSERT_TRUE(WaitForAnalysis());
    const dxShowFile& kept = m_frame->GetShowFile();
    const std::vector<int> keptEnd = LevelsAt(kept, kept.ShowLength());
    ASSERT_NE(m_frame->GetShowAnalysis(), nullptr);
    EXPECT_TRUE(
        std::equal(keptEnd.begin(), keptEnd.end(), m_frame->GetShowAnalysis()->endLevels.begin()));
    EXPECT_TRUE(Panel()->ChannelsInUseKnown());
}

TEST_F(BackgroundAnalysis, ClosingTheWindowWhileItRunsStopsIt) {
    Open(Show("a.show", 1));
    EXPECT_TRUE(m_frame->IsAnalysing());
    SendMenu(m_frame, wxID_EXIT);
    wxTheApp->ProcessIdle();
    m_frame = nullptr;  // destroyed; AddressSanitizer watches the area it read
    for (int i = 0; i < 20; ++i) {
        wxTheApp->Yield(true);
    }
}

// A replay that fails (no memory for the overview on the worker or on the
// GUI thread, or no thread to run it on) leaves the show, its markers and a
// working view, and the status bar says why.
TEST_F(BackgroundAnalysis, AFailedReplayIsReportedAndTheShowStays) {
    const wxString memoryText =
        "Not enough memory for the overview: zoomed-out views draw without it";
    const std::system_error noThread(
        std::make_error_code(std::errc::resource_unavailable_try_again), "no thread left");
    const struct {
        const char* what;
        uint32_t backgroundBytes;
        size_t memoryLimit;
        bool failThread;
        wxString status;
    } cases[] = {
        {"worker out of memory", 0, 64 * 1024, false, memoryText},
        {"GUI thread out of memory", UINT32_MAX, 64 * 1024, false, memoryText},
        {"no thread", 0, 0, true,
         "The overview could not be made (" + wxString(noThread.what()) +
             "): zoomed-out views draw without it"},
    };
    const wxString path = Show("a.show", 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_frame->SetBackgroundAnalysisBytes(c.backgroundBytes);
        m_frame->SetAnalysisMemoryLimit(c.memoryLimit);
        m_frame->SetAnalysisFailureHook([&c, &noThread](dxAnalysisWorker::Stage stage) {
            if (c.failThread && stage == dxAnalysisWorker::Stage::StartThread) {
                throw noThread;
            }
        });
        Open(path);
        ASSERT_EQ(m_frame->GetFileName(), path);
        Panel()->SetMarkers(1000, 5000);
        ASSERT_TRUE(WaitForAnalysis());
        wxTheApp->Yield(true);

        // The pointer readout shares the field: the reason is there once
        // the pointer is off the traces.
        wxMouseEvent leave(wxEVT_LEAVE_WINDOW);
        leave.SetEventObject(Panel());
        Panel()->ProcessWindowEvent(leave);
        EXPECT_EQ(StatusText(0), c.status);
        EXPECT_EQ(m_frame->GetShowAnalysis(), nullptr);
        EXPECT_FALSE(Panel()->IsAnalysisPending()) << "nothing waits for the overview";
        EXPECT_EQ(m_frame->GetFileName(), path);
        EXPECT_GT(m_frame->GetShowFile().ShowLength(), 80000u);
        EXPECT_EQ(Panel()->GetStartMarker(), 1000u);
        EXPECT_EQ(Panel()->GetEndMarker(), 5000u);
        // The zoomed-out view draws by replaying.
        MoveZoomSlider(m_frame->GetZoomSlider(), kZoomLastPosition);
        Panel()->Refresh();
        Panel()->Update();
        EXPECT_EQ(Panel()->GetShowAnalysis(), nullptr);
    }

    // Without the failure the next show gets its overview again.
    m_frame->SetBackgroundAnalysisBytes(0);
    m_frame->SetAnalysisMemoryLimit(0);
    m_frame->SetAnalysisFailureHook(nullptr);
    Open(Show("b.show", 2));
    ASSERT_TRUE(WaitForAnalysis());
    EXPECT_NE(m_frame->GetShowAnalysis(), nullptr);
}
