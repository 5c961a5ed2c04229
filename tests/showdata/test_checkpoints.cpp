// The checkpoint index must never change what a walker, a record search or a
// save reports: every case compares a show whose index is on (with a small
// spacing, so generated shows hold hundreds of checkpoints) against the same
// bytes loaded with the index off, which replays from the first record.
#include <algorithm>
#include <random>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "dxShowFileChannelWalker.h"

using namespace testing_support;

namespace {

constexpr uint32_t kSmallSpacing = 128;

struct ShowShape {
    bool wrapsTime = false;  // a few deltas large enough to pass 2^32
    uint32_t cutBytes = 0;   // bytes torn off the end of the area
};

// Several hundred records of every kind: raw and compressed frames (some
// spilling past their universe), universes beyond 3, records without levels,
// deltas of 0, end records in the middle, often a late first record.
dxShowBuilder LongShow(std::mt19937& rng, const ShowShape& shape) {
    auto pick = [&rng](uint32_t lo, uint32_t hi) {
        return std::uniform_int_distribution<uint32_t>(lo, hi)(rng);
    };
    dxShowBuilder show;
    const uint32_t records = pick(150, 300);
    for (uint32_t i = 0; i < records; ++i) {
        uint32_t delta = pick(0, 2) == 0 ? 0 : pick(1, 40);
        if (i == 0 && pick(0, 1) == 0) {
            delta = pick(100, 500);
        }
        if (shape.wrapsTime && pick(0, 60) == 0) {
            delta = pick(0x30000000, 0x60000000);
        }
        const uint8_t universe = uint8_t(pick(0, 12) == 0 ? pick(4, 255) : pick(0, 3));
        switch (pick(0, 9)) {
            case 0:
            case 1: {
                std::vector<uint8_t> levels(512);
                for (auto& level : levels) {
                    level = uint8_t(pick(0, 255));
                }
                show.Raw(delta, universe, levels);
                break;
            }
            case 2:
                show.Record(delta, uint16_t(pick(0x1300, 0xFFFF)), {1, 2, 3});
                break;
            case 3:
                show.End(delta);  // records after it are still replayed
                break;
            default: {
                std::map<uint32_t, uint8_t> levels;
                for (uint32_t n = pick(1, 30); n > 0; --n) {
                    levels[pick(0, 640)] = uint8_t(pick(0, 255));
                }
                show.Compressed(delta, universe, levels);
            }
        }
    }
    show.End();
    if (shape.wrapsTime) {
        show.ShowLength(UINT32_MAX);
    } else {
        // Mostly past the last record; sometimes short of it.
        show.ShowLength(pick(0, 4) == 0 ? pick(0, show.LastTime())
                                        : show.LastTime() + pick(0, 100));
    }
    return show;
}

// Loads the builder's bytes, less cutBytes at the end, into both shows.
void LoadBoth(const dxShowBuilder& builder, uint32_t cutBytes, dxShowFile& plain,
              dxShowFile& indexed) {
    std::vector<uint8_t> bytes = builder.Bytes();
    bytes.resize(bytes.size() - cutBytes);
    dxWriteU32(&bytes[4], uint32_t(bytes.size()));
    plain.SetCheckpointSpacing(0);
    indexed.SetCheckpointSpacing(kSmallSpacing);
    ASSERT_EQ(LoadShowBytes(plain, bytes), 0);
    ASSERT_EQ(LoadShowBytes(indexed, bytes), 0);
}

// Absolute (wrapped) times of the records a walk from the first one reaches.
std::vector<uint32_t> RecordTimes(const dxShowFile& show) {
    std::vector<uint32_t> times;
    uint32_t time = 0;
    uint64_t offset = 0;
    while (offset + 8 <= show.RecordAreaSize()) {
        time += dxReadU32(show.Records() + offset);
        times.push_back(time);
        offset += 8 + dxReadU16(show.Records() + offset + 4);
    }
    return times;
}

// Asks both walkers for the time and compares everything they report.
testing::AssertionResult SameAnswer(dxShowFileChannelWalker& plain,
                                    dxShowFileChannelWalker& indexed, uint32_t time) {
    const int plainResult = plain.GetTime(time);
    const int indexedResult = indexed.GetTime(time);
    if (plainResult != indexedResult || plain.Time() != indexed.Time() ||
        plain.EntryIndex() != indexed.EntryIndex()) {
        return testing::AssertionFailure()
               << "at " << time << ": result " << indexedResult << " time " << indexed.Time()
               << " entry " << indexed.EntryIndex() << ", plain replay gives " << plainResult
               << ", " << plain.Time() << ", " << plain.EntryIndex();
    }
    for (uint32_t c = 0; c < plain.Count(); ++c) {
        if (plain.GetValue(c) != indexed.GetValue(c)) {
            return testing::AssertionFailure()
                   << "at " << time << ": channel " << c << " is " << indexed.GetValue(c)
                   << ", plain replay gives " << plain.GetValue(c);
        }
    }
    return testing::AssertionSuccess();
}

// Requests in the orders the panel and the saves make them, and worse:
// growing over every record time and its neighbours, random jumps both
// ways (beyond the show length too), then shrinking.
std::vector<uint32_t> RequestOrder(std::mt19937& rng, const std::vector<uint32_t>& recordTimes,
                                   uint32_t showLength) {
    std::vector<uint32_t> candidates = {0, 1, showLength, showLength + 1, UINT32_MAX};
    for (uint32_t t : recordTimes) {
        candidates.insert(candidates.end(), {t - 1, t, t + 1});
    }
    std::vector<uint32_t> growing = candidates;
    std::sort(growing.begin(), growing.end());
    std::vector<uint32_t> order = growing;
    for (int i = 0; i < 50; ++i) {
        order.push_back(candidates[rng() % candidates.size()]);
    }
    std::vector<uint32_t> shrinking;
    for (int i = 0; i < 15; ++i) {
        shrinking.push_back(candidates[rng() % candidates.size()]);
    }
    std::sort(shrinking.rbegin(), shrinking.rend());
    order.insert(order.end(), shrinking.begin(), shrinking.end());
    return order;
}

}  // namespace

TEST(Checkpoints, WalkersAnswerLikeThePlainReplay) {
    std::mt19937 rng(7013);
    TempDir dir;
    const ShowShape shapes[] = {{false, 0}, {false, 0}, {false, 300},
                                {false, 5}, {true, 0},  {true, 300}};
    for (const ShowShape& shape : shapes) {
        SCOPED_TRACE(testing::Message()
                     << (shape.wrapsTime ? " wraps" : "") << " cut " << shape.cutBytes);
        dxShowFile plain, indexed;
        LoadBoth(LongShow(rng, shape), shape.cutBytes, plain, indexed);
        ASSERT_FALSE(HasFatalFailure());
        const std::vector<uint32_t> order =
            RequestOrder(rng, RecordTimes(plain), plain.ShowLength());

        // The first 512-channel walker meets an empty index; later walkers
        // restart from the checkpoints the 2048-channel ones left behind.
        // Walkers holding more than 2048 channels always replay in full.
        for (uint32_t count : {512u, 2048u, 512u, 3000u}) {
            SCOPED_TRACE(testing::Message() << count << " channels");
            dxShowFileChannelWalker plainWalker(&plain, count, &plain.Checkpoints());
            dxShowFileChannelWalker indexedWalker(&indexed, count, &indexed.Checkpoints());
            for (uint32_t time : order) {
                ASSERT_TRUE(SameAnswer(plainWalker, indexedWalker, time));
            }
        }
        // Past a wrap of the show time no checkpoint is kept.
        EXPECT_GT(indexed.Checkpoints().Count(), shape.wrapsTime ? 5u : 50u);
        EXPECT_EQ(plain.Checkpoints().Count(), 0u);

        // Record searches from checkpoints, with end records in the middle
        // of the show, stop where the walk from the first record stops.
        for (uint32_t time : order) {
            const dxRecordPosition expected = plain.LocateTime(time);
            const dxRecordPosition found = indexed.LocateTime(time);
            ASSERT_EQ(found.offset, expected.offset) << "time " << time;
            ASSERT_EQ(found.absTime, expected.absTime) << "time " << time;
            ASSERT_EQ(indexed.FindTimeFrame(time), plain.FindTimeFrame(time)) << "time " << time;
        }

        // Excerpts are byte for byte the same.
        for (int cut = 0; cut < 3; ++cut) {
            uint32_t start = order[rng() % order.size()], end = order[rng() % order.size()];
            if (start > end) {
                std::swap(start, end);
            }
            SCOPED_TRACE(testing::Message() << "excerpt " << start << ".." << end);
            ASSERT_TRUE(plain.SaveShow(dir.File("plain.show"), start, end));
            ASSERT_TRUE(indexed.SaveShow(dir.File("indexed.show"), start, end));
            EXPECT_EQ(ReadBytes(dir.File("indexed.show")), ReadBytes(dir.File("plain.show")));
        }
    }
}

// A walker moved by SetEntryIndex out of order holds levels no replay gives:
// it must go on exactly as the plain walker does, neither restarting from a
// checkpoint nor storing one, until a rewind makes it whole again.
TEST(Checkpoints, WalkerMovedOutOfOrderStaysPlain) {
    std::mt19937 rng(99);
    dxShowFile plain, indexed;
    dxShowBuilder builder = LongShow(rng, {});
    builder.ShowLength(builder.LastTime() + 50);
    LoadBoth(builder, 0, plain, indexed);
    ASSERT_FALSE(HasFatalFailure());
    const std::vector<uint32_t> times = RecordTimes(plain);
    const uint32_t late = times[times.size() * 3 / 4] + 1;
    {
        dxShowFileChannelWalker builder(&indexed, 2048, &indexed.Checkpoints());
        builder.GetTime(indexed.ShowLength());
    }
    const size_t built = indexed.Checkpoints().Count();
    ASSERT_GT(built, 0u);

    dxShowFileChannelWalker plainWalker(&plain, 2048);
    dxShowFileChannelWalker indexedWalker(&indexed, 2048, &indexed.Checkpoints());
    ASSERT_TRUE(SameAnswer(plainWalker, indexedWalker, 5));
    // The current record once more (its delta counts twice), then the first.
    for (uint32_t offset : {plainWalker.EntryIndex(), 0u}) {
        EXPECT_EQ(plainWalker.SetEntryIndex(offset), indexedWalker.SetEntryIndex(offset));
    }
    for (uint32_t time : {late, late + 40, times.back()}) {
        ASSERT_TRUE(SameAnswer(plainWalker, indexedWalker, time));
    }
    ASSERT_TRUE(SameAnswer(plainWalker, indexedWalker, 3));  // rewinds
    ASSERT_TRUE(SameAnswer(plainWalker, indexedWalker, late));
    EXPECT_EQ(indexed.Checkpoints().Count(), built);
}

// Checkpoints are where the walker restarts: one planted with levels no
// record sets shows through, both for a fresh walker and for one that has
// already walked part of the way, but not for a time at or before it. The
// walkers hold 512 channels, so they store no checkpoints of their own.
TEST(Checkpoints, WalkerRestartsFromTheLatestCheckpointBelowTheTime) {
    dxShowBuilder builder;
    builder.Compressed(0, 0, {{0, 1}});
    for (int i = 0; i < 400; ++i) {
        builder.Compressed(10, 0, {{1, uint8_t(i % 200)}});  // record i + 1 at (i + 1) * 10 ms
    }
    builder.End().ShowLength(5000);
    dxShowFile show;
    show.SetCheckpointSpacing(1000);
    ASSERT_EQ(LoadShowBytes(show, builder.Bytes()), 0);

    uint32_t offset = 0;  // of the record at 2000 ms
    for (int record = 0; record < 200; ++record) {
        offset += 8 + dxReadU16(show.Records() + offset + 4);
    }
    ASSERT_GT(offset, 1000u);
    std::vector<int32_t> planted(2048, -1);
    planted[7] = 77;
    show.Checkpoints().Add(offset, 2000, false, planted.data());

    struct Case {
        uint32_t walkFirst;  // 0: a fresh walker
        uint32_t time;
        int channel7;
    };
    const Case cases[] = {{0, 2001, 77}, {0, 3000, 77}, {50, 2001, 77}, {0, 2000, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.walkFirst << " then " << c.time);
        dxShowFileChannelWalker walker(&show, 512);
        if (c.walkFirst) {
            walker.GetTime(c.walkFirst);
        }
        ASSERT_EQ(walker.GetTime(c.time), 0);
        EXPECT_EQ(walker.GetValue(7), c.channel7);
        EXPECT_EQ(walker.GetValue(0), c.channel7 == 77 ? -1 : 1);
    }
}

TEST(Checkpoints, ClearAndEveryLoadDropTheIndex) {
    // Two shows with records at the same offsets and times but other levels:
    // a checkpoint of the first kept for the second would show its levels.
    auto show = [](uint8_t level) {
        dxShowBuilder builder;
        for (int i = 0; i < 300; ++i) {
            builder.Compressed(10, uint8_t(i % 4), {{uint32_t(i % 50), uint8_t(level + i % 7)}});
        }
        return builder.End().ShowLength(4000);
    };
    const std::vector<uint8_t> a = show(10).Bytes();
    const std::vector<uint8_t> b = show(100).Bytes();
    dxShowFile plainB;
    plainB.SetCheckpointSpacing(0);
    ASSERT_EQ(LoadShowBytes(plainB, b), 0);

    dxShowFile show1;
    show1.SetCheckpointSpacing(kSmallSpacing);
    auto buildIndex = [&show1] {
        dxShowFileChannelWalker walker(&show1, 2048, &show1.Checkpoints());
        walker.GetTime(4000);
        return show1.Checkpoints().Count();
    };
    ASSERT_EQ(LoadShowBytes(show1, a), 0);
    ASSERT_GT(buildIndex(), 0u);
    show1.Clear();
    EXPECT_EQ(show1.Checkpoints().Count(), 0u);

    ASSERT_EQ(LoadShowBytes(show1, a), 0);
    ASSERT_GT(buildIndex(), 0u);
    ASSERT_EQ(LoadShowBytes(show1, b), 0);
    EXPECT_EQ(show1.Checkpoints().Count(), 0u);
    EXPECT_EQ(show1.Checkpoints().Spacing(), kSmallSpacing);
    for (uint32_t time : {3000u, 3995u, 4000u}) {
        EXPECT_EQ(LevelsAt(show1, time), LevelsAt(plainB, time)) << time;
    }

    ASSERT_GT(buildIndex(), 0u);
    {
        LogCapture quiet;
        EXPECT_EQ(LoadShowBytes(show1, {1, 2, 3}), -1);
    }
    EXPECT_EQ(show1.Checkpoints().Count(), 0u);
}

TEST(Checkpoints, IndexOfALargeShowStaysUnderFivePercentOfTheArea) {
    // About 4 MB of raw frames, with the default spacing.
    dxShowBuilder builder;
    std::vector<uint8_t> levels(512);
    for (uint32_t i = 0; i < 8000; ++i) {
        levels[i % 512] = uint8_t(i);
        builder.Raw(i % 4 == 0 ? 25 : 0, uint8_t(i % 4), levels);
    }
    builder.End().ShowLength(builder.LastTime());
    dxShowFile show;
    ASSERT_EQ(LoadShowBytes(show, builder.Bytes()), 0);
    ASSERT_EQ(show.Checkpoints().Spacing(), dxCheckpointIndex::kDefaultSpacing);

    dxShowFileChannelWalker walker(&show, 2048, &show.Checkpoints());
    walker.GetTime(show.ShowLength());
    const dxCheckpointIndex& index = show.Checkpoints();
    EXPECT_GE(index.Count(), show.RecordAreaSize() / dxCheckpointIndex::kDefaultSpacing - 1);
    EXPECT_LT(double(index.MemoryBytes()), 0.05 * show.RecordAreaSize());
}

// Only a walker handed an index adds to it. A walker of the show alone reads
// the show's index and leaves it as it was, and one given a cache of its own
// fills that cache and restarts from it; all of them answer as the plain
// replay does.
TEST(Checkpoints, OnlyAWalkerHandedAnIndexAddsToIt) {
    std::mt19937 rng(4242);
    dxShowFile plain, indexed;
    LoadBoth(LongShow(rng, {}), 0, plain, indexed);
    ASSERT_FALSE(HasFatalFailure());
    const std::vector<uint32_t> order = RequestOrder(rng, RecordTimes(plain), plain.ShowLength());
    const dxShowFile& shared = indexed;

    dxCheckpointIndex cache;
    cache.SetSpacing(kSmallSpacing);
    {
        dxShowFileChannelWalker plainWalker(&plain, 2048);
        dxShowFileChannelWalker cached(&shared, 2048, &cache);
        for (uint32_t time : order) {
            ASSERT_TRUE(SameAnswer(plainWalker, cached, time));
        }
    }
    EXPECT_GT(cache.Count(), 50u);
    EXPECT_EQ(shared.Checkpoints().Count(), 0u) << "a cache of the caller's, not the show's";

    {
        dxShowFileChannelWalker filler(&indexed, 2048, &indexed.Checkpoints());
        filler.GetTime(indexed.ShowLength());
    }
    const size_t built = shared.Checkpoints().Count();
    ASSERT_GT(built, 50u);
    indexed.Checkpoints().Reset();
    {
        dxShowFileChannelWalker plainWalker(&plain, 2048);
        dxShowFileChannelWalker reader(&shared, 2048);
        for (uint32_t time : order) {
            ASSERT_TRUE(SameAnswer(plainWalker, reader, time));
        }
    }
    EXPECT_EQ(shared.Checkpoints().Count(), 0u) << "a walker of the show alone adds nothing";
}
