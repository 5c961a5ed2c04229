// The analysis worker against the GUI thread: its result is the one a direct
// analysis gives, walkers may replay the same show meanwhile, stopping it or
// starting another show while it runs ends it cleanly, and a replay that
// fails says why without taking the program down. Walkers of one show on two
// threads. Built a second time with ThreadSanitizer (scripts/test.sh).
#include <chrono>
#include <random>
#include <stdexcept>
#include <system_error>
#include <thread>

#include <gtest/gtest.h>
#include <wx/app.h>

#include "TestSupport.h"
#include "dxAnalysisWorker.h"
#include "dxShowFileChannelWalker.h"
#include "dxShowSynth.h"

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
    dxAnalysisFailure Start(dxAnalysisWorker& worker, uint32_t generation,
                            const dxShowAnalysisOptions& options = {}) {
        return worker.Start(m_show.Records(), m_show.RecordAreaSize(), m_show.ShowLength(), options,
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
    for (uint32_t t = 0; t <= m_show.ShowLength(); t += m_show.ShowLength() / 7) {
        dxShowFileChannelWalker walker(&m_show, dxShowFile::kChannels, &m_show.Checkpoints());
        walker.GetTime(t);
    }
    EXPECT_GT(m_show.Checkpoints().Count(), 0u);
    const double progress = worker.Progress();
    EXPECT_GE(progress, 0.0);
    EXPECT_LE(progress, 1.0);
    ASSERT_TRUE(sink.WaitForDone());
    EXPECT_EQ(sink.done, std::vector<int>{7});
    EXPECT_EQ(worker.Take(6).analysis, nullptr);  // not the generation that ran
    const dxAnalysisOutcome outcome = worker.Take(7);
    EXPECT_FALSE(outcome.failure);
    const std::unique_ptr<dxShowAnalysis>& result = outcome.analysis;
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
        EXPECT_EQ(worker.Take(1).analysis, nullptr);

        // Another show opened while the first is analysed: only the second
        // result is given.
        Start(worker, 2);
        Start(worker, 3);
        for (int i = 0;
             i < 3 && std::find(sink.done.begin(), sink.done.end(), 3) == sink.done.end(); ++i) {
            ASSERT_TRUE(sink.WaitForDone());
        }
        EXPECT_EQ(worker.Take(2).analysis, nullptr);
        EXPECT_NE(worker.Take(3).analysis, nullptr);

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

// Whatever the replay throws ends it, and the outcome says why; a thread that
// cannot start is reported by Start, with no event to wait for. The worker
// goes on to the next show as usual.
TEST_F(AnalysisWorker, AFailureEndsTheReplayAndSaysWhy) {
    using Kind = dxAnalysisFailure::Kind;
    using Stage = dxAnalysisWorker::Stage;
    const struct {
        const char* what;
        size_t memoryLimit;
        Stage failAt;
        int throws;  // 0 none, 1 std::runtime_error, 2 std::system_error, 3 an int
        Kind kind;
        const char* detail;
    } cases[] = {
        {"the summary past the memory limit", 64 * 1024, Stage::Replay, 0, Kind::OutOfMemory, ""},
        {"an error of the replay", 0, Stage::Replay, 1, Kind::Error, "record area on fire"},
        {"something not an exception", 0, Stage::Replay, 3, Kind::Error, ""},
        {"no thread", 0, Stage::StartThread, 2, Kind::Error, "no thread left"},
    };
    Sink sink;
    dxAnalysisWorker worker(&sink);
    uint32_t generation = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        worker.SetFailureHook([&c](Stage stage) {
            if (stage != c.failAt) {
                return;
            }
            switch (c.throws) {
                case 1:
                    throw std::runtime_error("record area on fire");
                case 2:
                    throw std::system_error(
                        std::make_error_code(std::errc::resource_unavailable_try_again),
                        "no thread left");
                case 3:
                    throw 42;
            }
        });
        dxShowAnalysisOptions options;
        options.memoryLimit = c.memoryLimit;
        const dxAnalysisFailure started = Start(worker, ++generation, options);
        dxAnalysisOutcome outcome;
        if (c.failAt == Stage::StartThread) {
            outcome.failure = started;
            EXPECT_FALSE(worker.Busy());
        } else {
            EXPECT_FALSE(started);
            ASSERT_TRUE(sink.WaitForDone());
            EXPECT_EQ(sink.done.back(), int(generation));
            EXPECT_TRUE(worker.Done());
            outcome = worker.Take(generation);
        }
        EXPECT_EQ(outcome.analysis, nullptr);
        EXPECT_EQ(outcome.failure.kind, c.kind);
        EXPECT_NE(outcome.failure.detail.find(c.detail), std::string::npos)
            << outcome.failure.detail;
        EXPECT_FALSE(worker.Busy());
    }
    worker.SetFailureHook(nullptr);
    EXPECT_FALSE(Start(worker, ++generation));
    ASSERT_TRUE(sink.WaitForDone());
    const dxAnalysisOutcome outcome = worker.Take(generation);
    EXPECT_NE(outcome.analysis, nullptr);
    EXPECT_FALSE(outcome.failure);
}

// Two threads walk one show at once, in orders of their own: each walker of
// the show alone only reads the show's index (half filled beforehand), and each
// thread's caching walker fills an index of that thread's. Every answer is
// the plain replay's; ThreadSanitizer sees no race.
TEST_F(AnalysisWorker, TwoThreadsWalkOneShow) {
    dxShowFile plain;
    plain.SetCheckpointSpacing(0);
    ASSERT_EQ(plain.LoadShow(m_dir.File("show.show")), 0);
    m_show.SetCheckpointSpacing(4096);
    ASSERT_EQ(m_show.LoadShow(m_dir.File("show.show")), 0);
    {
        // Half of the index: walkers that added to it would add the rest.
        dxShowFileChannelWalker filler(&m_show, dxShowFile::kChannels, &m_show.Checkpoints());
        filler.GetTime(m_show.ShowLength() / 2);
    }
    ASSERT_GT(m_show.Checkpoints().Count(), 10u);
    const size_t filled = m_show.Checkpoints().Count();
    const dxShowFile& shared = m_show;
    const uint32_t length = shared.ShowLength();

    // The plain replay's levels at a spread of times, worked out first.
    std::vector<uint32_t> times;
    for (uint32_t k = 0; k <= 40; ++k) {
        times.push_back(uint32_t(uint64_t(length) * k / 40));
    }
    std::vector<std::vector<int>> expected;
    for (uint32_t t : times) {
        expected.push_back(LevelsAt(plain, t));
    }

    std::vector<int> mismatches(2, 0);
    std::vector<size_t> cached(2, 0);
    auto walk = [&](int thread) {
        std::mt19937 rng(uint32_t(thread) + 1);
        dxCheckpointIndex cache;
        cache.SetSpacing(2048);
        dxShowFileChannelWalker reader(&shared, dxShowFile::kChannels);
        dxShowFileChannelWalker caching(&shared, dxShowFile::kChannels, &cache);
        for (int request = 0; request < 120; ++request) {
            const size_t k = rng() % times.size();
            for (dxShowFileChannelWalker* walker : {&reader, &caching}) {
                walker->GetTime(times[k]);
                for (uint32_t c = 0; c < dxShowFile::kChannels; ++c) {
                    mismatches[thread] += walker->GetValue(c) != expected[k][c];
                }
            }
        }
        cached[thread] = cache.Count();
    };
    std::thread other(walk, 1);
    walk(0);
    other.join();
    EXPECT_EQ(mismatches, (std::vector<int>{0, 0}));
    EXPECT_GT(cached[0], 0u);
    EXPECT_GT(cached[1], 0u);
    EXPECT_EQ(shared.Checkpoints().Count(), filled) << "the shared index is only read";
}
