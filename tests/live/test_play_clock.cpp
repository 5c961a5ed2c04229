// The player's clock: due times from one anchor, pause and resume, loops.
#include <gtest/gtest.h>

#include "dxPlayClock.h"

namespace {

using namespace std::chrono;
using TimePoint = dxPlayClock::TimePoint;

TimePoint At(int64_t microseconds) {
    return TimePoint(duration_cast<TimePoint::duration>(std::chrono::microseconds(microseconds)));
}

TEST(PlayClock, OffsetsAndDueTimesComeFromTheStart) {
    dxPlayClock clock(At(1000000), 5000);
    EXPECT_EQ(clock.Offset(At(999000)), 0u);  // a reading before the start
    EXPECT_EQ(clock.Offset(At(1000999)), 0u);
    EXPECT_EQ(clock.Offset(At(1001000)), 1u);
    EXPECT_EQ(clock.Offset(At(3500400)), 2500u);
    EXPECT_EQ(clock.Offset(At(9000000)), 5000u);  // clamped to the span
    EXPECT_EQ(clock.DueAt(2500), At(3500000));
    EXPECT_FALSE(clock.Ended(At(5999999)));
    EXPECT_TRUE(clock.Ended(At(6000000)));
}

TEST(PlayClock, PauseFreezesTheOffsetAndResumeLosesNoTime) {
    dxPlayClock clock(At(0), 10000);
    clock.Pause(At(1200700));  // 1200.7 ms played
    EXPECT_TRUE(clock.Paused());
    EXPECT_EQ(clock.Offset(At(5000000)), 1200u);
    EXPECT_FALSE(clock.Ended(At(50000000)));
    clock.Pause(At(6000000));  // a second pause changes nothing
    clock.Resume(At(8000000));
    // The 0.7 ms played before the pause still counts.
    EXPECT_EQ(clock.Offset(At(8000300)), 1201u);
    EXPECT_EQ(clock.DueAt(1300), At(8099300));
    EXPECT_EQ(clock.DueAt(10000), At(16799300));
}

TEST(PlayClock, LoopsWrapAtTheExactEndWhenCalledLate) {
    dxPlayClock clock(At(0), 40);
    // Each wrap is noticed 7 ms late; the laps still start every 40 ms.
    for (int lap = 1; lap <= 10000; ++lap) {
        const TimePoint noticed = clock.DueAt(40) + milliseconds(7);
        ASSERT_TRUE(clock.Ended(noticed));
        clock.Wrap();
        ASSERT_EQ(clock.Offset(noticed), 7u);
    }
    EXPECT_EQ(clock.Laps(), 10000u);
    EXPECT_EQ(clock.DueAt(0), At(int64_t(10000) * 40 * 1000));
}

}  // namespace
