// The player's thread against the threads that read its position and steer
// it. Built under ThreadSanitizer too. The output is a list of what arrived
// when, so these cases time the player alone; olad is in test_live_olad.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "dxLivePlayer.h"

namespace {

using Clock = dxPlayClock::Clock;
using std::chrono::milliseconds;

struct Arrival {
    uint32_t universe;
    uint8_t firstLevel;
    Clock::time_point at;
};

class ListOutput : public dxFrameOutput {
public:
    explicit ListOutput(std::vector<Arrival>& arrivals, uint64_t failAfter = UINT64_MAX,
                        std::string* log = nullptr, uint64_t flushFailsAfter = UINT64_MAX)
        : m_arrivals(arrivals),
          m_failAfter(failAfter),
          m_log(log),
          m_flushFailsAfter(flushFailsAfter) {}
    bool Send(uint32_t universe, const uint8_t* levels, uint32_t, std::string& error) override {
        if (m_arrivals.size() >= m_failAfter) {
            error = "the output went away";
            return false;
        }
        m_arrivals.push_back({universe, levels[0], Clock::now()});
        if (m_log) {
            *m_log += std::to_string(universe) + " ";
        }
        return true;
    }
    bool Flush(std::string& error) override {
        if (m_flushes++ >= m_flushFailsAfter) {
            error = "the output could not flush";
            return false;
        }
        if (m_log) {
            *m_log += "| ";
        }
        return true;
    }

private:
    std::vector<Arrival>& m_arrivals;  // read by the test once the player has stopped
    uint64_t m_failAfter;
    std::string* m_log;  // the same
    uint64_t m_flushFailsAfter;
    uint64_t m_flushes = 0;
};

// Channel 1 of universe 1 counts up every 20 ms from 1 for `steps` steps.
testing_support::LoadedShow StepShow(uint32_t steps) {
    dxShowBuilder show;
    for (uint32_t k = 1; k <= steps; ++k) {
        show.Compressed(k == 1 ? 0 : 20, 0, {{0, uint8_t(k)}});
    }
    return testing_support::LoadedShow(show.End(20).ShowLength(steps * 20));
}

// A loaded 2-core machine may wake the player late now and then; a frame sent
// more than this late is a fault of the scheduling.
constexpr int64_t kToleranceMs = 25;

TEST(PlayerThread, SendsEachFrameOnTimeWhileAnotherThreadReadsThePosition) {
    const testing_support::LoadedShow show = StepShow(50);
    std::vector<Arrival> arrivals;
    dxPlayOptions options;
    options.start = 100;
    options.end = 900;
    options.olaUniverses = {7};
    dxLivePlayer player(show.Show(), options, std::make_unique<ListOutput>(arrivals));
    std::atomic<bool> backwards{false};
    std::atomic<uint32_t> lastSeen{0};
    std::thread reader([&] {
        uint32_t previous = 0;
        while (player.Active()) {
            const uint32_t position = player.Position();
            if (position < previous || position < 100 || position > 900) {
                backwards = true;
            }
            previous = position;
            lastSeen = position;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    player.Start();
    reader.join();
    player.Stop();
    EXPECT_FALSE(backwards);
    EXPECT_EQ(player.GetState(), dxLivePlayer::State::Finished);
    EXPECT_EQ(player.Position(), 900u);
    EXPECT_GE(lastSeen.load(), 800u);
    // The levels at 100 ms (step 6, its record included), then steps 7 to
    // 45 at 120 to 880 ms.
    ASSERT_EQ(arrivals.size(), 40u);
    EXPECT_EQ(player.FramesSent(), 40u);
    const Clock::time_point started = *player.StartedAt();
    for (size_t i = 0; i < arrivals.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(arrivals[i].universe, 7u);
        EXPECT_EQ(arrivals[i].firstLevel, 6 + i);
        const int64_t due = int64_t(i) * 20;
        const auto at = std::chrono::duration_cast<milliseconds>(arrivals[i].at - started).count();
        EXPECT_GE(at, due);
        EXPECT_LE(at, due + kToleranceMs);
    }
}

TEST(PlayerThread, PausesResumesLoopsAndStopsFromAnotherThread) {
    const testing_support::LoadedShow show = StepShow(10);
    std::vector<Arrival> arrivals;
    dxPlayOptions options;
    options.end = 200;
    options.loop = true;
    dxLivePlayer player(show.Show(), options, std::make_unique<ListOutput>(arrivals));
    player.Start();
    std::thread steering([&] {
        while (player.Laps() < 2) {
            std::this_thread::sleep_for(milliseconds(5));
        }
        player.Pause();
    });
    steering.join();
    EXPECT_EQ(player.GetState(), dxLivePlayer::State::Paused);
    const uint32_t paused = player.Position();
    std::this_thread::sleep_for(milliseconds(150));
    EXPECT_EQ(player.Position(), paused);
    player.Resume();
    std::this_thread::sleep_for(milliseconds(100));
    EXPECT_NE(player.Position(), paused);
    player.Stop();
    EXPECT_EQ(player.GetState(), dxLivePlayer::State::Stopped);
    // Every lap starts with the levels at 0: step 1.
    uint32_t lapStarts = 0;
    for (const Arrival& arrival : arrivals) {
        lapStarts += arrival.firstLevel == 1;
    }
    EXPECT_GE(lapStarts, 3u);
    EXPECT_EQ(arrivals.size(), player.FramesSent());
    const size_t sent = arrivals.size();
    std::this_thread::sleep_for(milliseconds(60));
    EXPECT_EQ(arrivals.size(), sent);  // nothing after Stop
}

TEST(PlayerThread, AFailingOutputEndsThePlaybackWithItsReason) {
    const testing_support::LoadedShow show = StepShow(10);
    std::vector<Arrival> arrivals;
    dxPlayOptions options;
    options.end = 200;
    dxLivePlayer player(show.Show(), options, std::make_unique<ListOutput>(arrivals, 3));
    player.Start();
    while (player.Active()) {
        std::this_thread::sleep_for(milliseconds(5));
    }
    player.Stop();
    EXPECT_EQ(player.GetState(), dxLivePlayer::State::Failed);
    EXPECT_EQ(player.Error(), "the output went away");
    EXPECT_EQ(arrivals.size(), 3u);
}

// The universes changed at one moment go out back to back, then one flush:
// universes 1 and 2 change together at 0 and 20 ms, universe 2 alone at 40.
TEST(PlayerThread, SendsEachMomentsUniversesTogetherThenFlushes) {
    dxShowBuilder builder;
    builder.Compressed(0, 0, {{0, 1}}).Compressed(0, 1, {{0, 1}});
    builder.Compressed(20, 0, {{0, 2}}).Compressed(0, 1, {{0, 2}});
    builder.Compressed(20, 1, {{0, 3}});
    const testing_support::LoadedShow show(builder.End(20).ShowLength(80));
    std::vector<Arrival> arrivals;
    std::string log;
    dxPlayOptions options;
    options.end = 80;
    options.olaUniverses = {7, 8};
    dxLivePlayer player(show.Show(), options,
                        std::make_unique<ListOutput>(arrivals, UINT64_MAX, &log));
    player.Start();
    while (player.Active()) {
        std::this_thread::sleep_for(milliseconds(5));
    }
    player.Stop();
    EXPECT_EQ(player.GetState(), dxLivePlayer::State::Finished);
    EXPECT_EQ(log, "7 8 | 7 8 | 8 | ");
    ASSERT_EQ(arrivals.size(), 5u);
    const Clock::time_point started = *player.StartedAt();
    const int64_t due[] = {0, 0, 20, 20, 40};
    for (size_t i = 0; i < arrivals.size(); ++i) {
        SCOPED_TRACE(i);
        const auto at = std::chrono::duration_cast<milliseconds>(arrivals[i].at - started).count();
        EXPECT_GE(at, due[i]);
        EXPECT_LE(at, due[i] + kToleranceMs);
    }
}

TEST(PlayerThread, AFailingFlushEndsThePlaybackWithItsReason) {
    const testing_support::LoadedShow show = StepShow(10);
    std::vector<Arrival> arrivals;
    dxPlayOptions options;
    options.end = 200;
    options.olaUniverses = {7};
    dxLivePlayer player(show.Show(), options,
                        std::make_unique<ListOutput>(arrivals, UINT64_MAX, nullptr, 2));
    player.Start();
    while (player.Active()) {
        std::this_thread::sleep_for(milliseconds(5));
    }
    player.Stop();
    EXPECT_EQ(player.GetState(), dxLivePlayer::State::Failed);
    EXPECT_EQ(player.Error(), "the output could not flush");
    // The third moment's frame went to the output, whose flush then failed.
    EXPECT_EQ(arrivals.size(), 3u);
}

}  // namespace
