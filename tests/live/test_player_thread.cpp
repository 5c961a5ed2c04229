// The player's thread against the threads that read its position and steer
// it. Built under ThreadSanitizer too. The output is a list of what arrived
// when, so these cases time the player alone; olad is in test_live_olad.
#include <atomic>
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
    explicit ListOutput(std::vector<Arrival>& arrivals, uint64_t failAfter = UINT64_MAX)
        : m_arrivals(arrivals), m_failAfter(failAfter) {}
    bool Send(uint32_t universe, const uint8_t* levels, uint32_t, std::string& error) override {
        if (m_arrivals.size() >= m_failAfter) {
            error = "the output went away";
            return false;
        }
        m_arrivals.push_back({universe, levels[0], Clock::now()});
        return true;
    }

private:
    std::vector<Arrival>& m_arrivals;  // read by the test once the player has stopped
    uint64_t m_failAfter;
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

}  // namespace
