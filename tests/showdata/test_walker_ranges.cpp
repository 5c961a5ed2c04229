// A walker that reports what it writes: the lowest and highest level of a
// window of channels over every record replayed, without changing where the
// walker ends up; and copies of a walker that replay on without moving it.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "TestSupport.h"
#include "dxShowFileChannelWalker.h"
#include "dxShowSynth.h"

using namespace testing_support;

namespace {

class WalkerRanges : public ::testing::Test {
protected:
    void SetUp() override {
        dxSynthOptions options;
        options.seconds = 6;
        options.fps = 50;
        options.seed = 21;
        options.rawEvery = 40;
        WriteBytes(m_dir.File("show.show"), dxSynthShowBytes(options));
        // Checkpoints a few records apart: a plain walker restarts from them.
        m_show.SetCheckpointSpacing(256);
        ASSERT_EQ(m_show.LoadShow(m_dir.File("show.show")), 0);
        // Fill the index.
        dxShowFileChannelWalker warm(&m_show, kChannels);
        warm.GetTime(m_show.ShowLength());
    }

    static constexpr uint32_t kChannels = dxShowFile::kChannels;
    TempDir m_dir;
    dxShowFile m_show;
};

}  // namespace

TEST_F(WalkerRanges, RangesCoverEveryRecordAndTheWalkerEndsAsAPlainOne) {
    // Universe 1 is at channels 512..1023; the window straddles its start.
    const uint32_t first = 500, count = 40;
    dxShowFileChannelWalker tracked(&m_show, kChannels);
    dxShowFileChannelWalker plain(&m_show, kChannels);
    dxShowFileChannelWalker oracle(&m_show, kChannels);
    dxLevelRangeTracker tracker;
    tracker.Watch(first, count);
    const uint32_t times[] = {0, 1, 700, 2500, 2501, 5999, 6000, 6001, 3000};
    uint32_t previous = 0;
    for (uint32_t time : times) {
        SCOPED_TRACE(time);
        tracker.Restart(tracked.Values(), tracked.Count());
        EXPECT_EQ(tracked.GetTime(time, tracker), plain.GetTime(time));
        EXPECT_EQ(tracked.Time(), plain.Time());
        EXPECT_EQ(tracked.EntryIndex(), plain.EntryIndex());
        for (uint32_t c = 0; c < kChannels; c += 97) {
            ASSERT_EQ(tracked.GetValue(c), plain.GetValue(c)) << c;
        }
        if (time < previous || time > m_show.ShowLength()) {
            previous = time;
            continue;  // a rewind, or nothing replayed
        }
        // A record at ms r is applied by a move to r + 1: the levels at every
        // ms up to `time` are the levels after each record, one record per
        // channel and ms in this show.
        std::vector<int> low(count, -1), high(count, -1);
        for (uint32_t t = previous; t <= time; ++t) {
            oracle.GetTime(t);
            for (uint32_t i = 0; i < count; ++i) {
                const int level = oracle.GetValue(first + i);
                if (level >= 0) {
                    low[i] = low[i] < 0 ? level : std::min(low[i], level);
                    high[i] = std::max(high[i], level);
                }
            }
        }
        for (uint32_t i = 0; i < count; ++i) {
            EXPECT_EQ(tracker.Low(i), low[i]) << "channel " << first + i;
            EXPECT_EQ(tracker.High(i), high[i]) << "channel " << first + i;
        }
        previous = time;
    }
    // Outside the window nothing is kept.
    EXPECT_EQ(tracker.Low(count), -1);
}

TEST_F(WalkerRanges, ACopyReplaysOnWithoutMovingTheOriginal) {
    dxShowFileChannelWalker walker(&m_show, kChannels);
    walker.GetTime(2000);
    const uint32_t entry = walker.EntryIndex();
    const uint32_t time = walker.Time();

    dxShowFileChannelWalker copy(nullptr, 0);
    copy.CopyFrom(walker);
    EXPECT_EQ(copy.Show(), &m_show);
    EXPECT_EQ(copy.EntryIndex(), entry);
    copy.GetTime(4000);
    dxShowFileChannelWalker fresh(&m_show, kChannels);
    fresh.GetTime(4000);
    EXPECT_EQ(copy.EntryIndex(), fresh.EntryIndex());
    for (uint32_t c = 0; c < kChannels; ++c) {
        ASSERT_EQ(copy.GetValue(c), fresh.GetValue(c)) << c;
    }
    EXPECT_EQ(walker.EntryIndex(), entry);
    EXPECT_EQ(walker.Time(), time);
}
