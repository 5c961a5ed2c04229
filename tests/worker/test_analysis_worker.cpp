// The analysis worker against the GUI thread: its result is the one a direct
// analysis gives, walkers may replay the same show meanwhile, and stopping it
// or starting another show while it runs ends it cleanly. Built a second
// time with ThreadSanitizer (scripts/test.sh).
#include <chrono>
#include <thread>

#include <gtest/gtest.h>
#include <wx/app.h>

#include "ShowSynth.h"
#include "TestSupport.h"
#include "dxAnalysisWorker.h"

using namespace testing_support;

namespace {

// Collects the generations of the done events it is handed.
class Sink : public wxEvtHandler {
public:
    Sink() {
        Bind(dxEVT_SHOW_ANALYSED, [this](wxThreadEvent& event) { done.push_back(event.GetInt()); });
    }
    // Handles queued events until one has come or a minute has passed.
    bool WaitForDone() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        const size_t before = done.size();
        while (done.size() == before && std::chrono::steady_clock::now() < deadline) {
            wxAppConsole::GetInstance()->ProcessPendingEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done.size() > before;
    }
    std::vector<int> done;
};

class AnalysisWorker : public testing::Test {
protected:
    void SetUp() override {
        dxSynthOptions synth;
        synth.seconds = 60;
        WriteBytes(m_dir.File("show.show"), dxSynthShowBytes(synth));
        ASSERT_EQ(m_show.LoadShow(m_dir.File("show.show")), 0);
    }
    void Start(dxAnalysisWorker& worker, uint32_t generation) {
        worker.Start(m_show.Records(), m_show.RecordAreaSize(), m_show.ShowLength(), {},
                     generation);
    }

    TempDir m_dir;
    dxShowFile m_show;
};

}  // namespace

TEST_F(AnalysisWorker, GivesTheDirectResultWhileWalkersReplayTheShow) {
    Sink sink;
    dxAnalysisWorker worker(&sink);
    Start(worker, 7);
    EXPECT_TRUE(worker.Busy());
    // The GUI thread paints meanwhile: walkers read the same area and fill
    // the show's own index.
    std::vector<int> levels;
    for (uint32_t t = 0; t <= m_show.ShowLength(); t += m_show.ShowLength() / 7) {
        levels = LevelsAt(m_show, t);
    }
    const double progress = worker.Progress();
    EXPECT_GE(progress, 0.0);
    EXPECT_LE(progress, 1.0);
    ASSERT_TRUE(sink.WaitForDone());
    EXPECT_EQ(sink.done, std::vector<int>{7});
    EXPECT_EQ(worker.Take(6), nullptr);  // not the generation that ran
    std::unique_ptr<dxShowAnalysis> result = worker.Take(7);
    ASSERT_NE(result, nullptr);
    EXPECT_FALSE(worker.Busy());

    dxShowAnalysis direct;
    ASSERT_TRUE(dxAnalyseShow(m_show.Records(), m_show.RecordAreaSize(), m_show.ShowLength(), {},
                              nullptr, direct));
    EXPECT_EQ(result->endLevels, direct.endLevels);
    EXPECT_EQ(result->channelsInUse, direct.channelsInUse);
    EXPECT_EQ(result->checkpoints.Count(), direct.checkpoints.Count());
    EXPECT_EQ(result->summary.MemoryBytes(), direct.summary.MemoryBytes());
    const std::vector<int> end = LevelsAt(m_show, m_show.ShowLength());
    EXPECT_TRUE(std::equal(end.begin(), end.end(), result->endLevels.begin()));
}

TEST_F(AnalysisWorker, StopsCleanlyWhenStoppedRestartedOrDestroyed) {
    Sink sink;
    {
        dxAnalysisWorker worker(&sink);
        Start(worker, 1);
        worker.Stop();
        EXPECT_FALSE(worker.Busy());
        EXPECT_EQ(worker.Take(1), nullptr);

        // Another show opened while the first is analysed: only the second
        // result is given.
        Start(worker, 2);
        Start(worker, 3);
        for (int i = 0;
             i < 3 && std::find(sink.done.begin(), sink.done.end(), 3) == sink.done.end(); ++i) {
            ASSERT_TRUE(sink.WaitForDone());
        }
        EXPECT_EQ(worker.Take(2), nullptr);
        EXPECT_NE(worker.Take(3), nullptr);

        // Still running when the worker ends (the editor exits).
        Start(worker, 4);
    }
    // Whatever events the stopped runs sent are merely late, never harmful.
    wxAppConsole::GetInstance()->ProcessPendingEvents();
    for (int generation : sink.done) {
        EXPECT_GE(generation, 1);
        EXPECT_LE(generation, 4);
    }
}
