// The one background replay must give what walkers give: the same
// checkpoints, the same levels at the show's end, and level ranges that
// hold every level a record-by-record replay passes through.
#include <algorithm>
#include <map>
#include <random>
#include <set>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "dxShowAnalysis.h"
#include "dxShowFileChannelWalker.h"
#include "dxShowSynth.h"

using namespace testing_support;

namespace {

constexpr uint32_t kSpacing = 256;

// A few hundred records: raw and compressed frames (some spilling into the
// next universe or past the last one), records without levels, deltas of 0,
// an end record in the middle, a late first record, levels that flash, and
// a record past the show length.
dxShowBuilder RandomShow(std::mt19937& rng) {
    auto pick = [&rng](uint32_t lo, uint32_t hi) {
        return std::uniform_int_distribution<uint32_t>(lo, hi)(rng);
    };
    dxShowBuilder show;
    const uint32_t records = pick(200, 400);
    for (uint32_t i = 0; i < records; ++i) {
        const uint32_t delta = i == 0            ? pick(0, 1) * pick(1, 90)
                               : pick(0, 3) == 0 ? 0
                                                 : pick(1, 30);
        const uint8_t universe = uint8_t(pick(0, 15) == 0 ? pick(3, 9) : pick(0, 2));
        switch (pick(0, 11)) {
            case 0: {
                std::vector<uint8_t> levels(512);
                for (auto& level : levels) {
                    level = uint8_t(pick(0, 3) * 60);
                }
                // Never universe 2, where one channel is set only after the
                // show's end.
                show.Raw(delta, universe == 2 ? 5 : universe, levels);
                break;
            }
            case 1:
                show.Record(delta, uint16_t(pick(0x1300, 0xFFFF)), {9, 9, 9});
                break;
            case 2:
                show.End(delta);
                break;
            default: {
                std::map<uint32_t, uint8_t> levels;
                for (uint32_t n = pick(1, 12); n > 0; --n) {
                    // Few channels, so that most of them change often.
                    levels[pick(0, 40) + (pick(0, 20) == 0 ? 500 : 0)] = uint8_t(pick(0, 255));
                }
                show.Compressed(delta, universe, levels);
            }
        }
    }
    const uint32_t length = show.LastTime() - pick(0, 40);
    // Sets a channel only past the show's end.
    show.Compressed(pick(50, 90), 2, {{300, 77}});
    show.End();
    show.ShowLength(length);
    return show;
}

void Load(const TempDir& dir, const std::vector<uint8_t>& bytes, dxShowFile& show) {
    WriteBytes(dir.File("show.show"), bytes);
    show.SetCheckpointSpacing(kSpacing);
    ASSERT_EQ(show.LoadShow(dir.File("show.show")), 0);
}

// The levels after each record a walker replays on its way to the show's
// end, from the walker itself, with the absolute time of each record (the
// first counted at 0).
struct Replayed {
    uint32_t time;
    std::vector<int> levels;
};
std::vector<Replayed> ReplayRecords(const dxShowFile& show, bool pastTheEnd = false) {
    std::vector<Replayed> states;
    dxShowFileChannelWalker walker(&show, dxShowFile::kChannels);
    const unsigned char* area = show.Records();
    const uint32_t size = show.RecordAreaSize();
    auto levels = [&walker] {
        std::vector<int> all(dxShowFile::kChannels);
        for (uint32_t c = 0; c < all.size(); ++c) {
            all[c] = walker.GetValue(c);
        }
        return all;
    };
    if (size < 8) {
        return states;
    }
    states.push_back({0, levels()});
    uint64_t time = dxReadU32(area);
    uint32_t offset = 0;
    for (;;) {
        const uint64_t next = uint64_t(offset) + 8 + dxReadU16(area + offset + 4);
        if (next + 8 > size ||
            (!pastTheEnd && time + dxReadU32(area + next) >= show.ShowLength())) {
            break;
        }
        offset = uint32_t(next);
        time += dxReadU32(area + offset);
        walker.SetEntryIndex(offset);
        states.push_back({uint32_t(time), levels()});
    }
    return states;
}

// Every level the channel took in [from, to): the one standing at `from`
// and those set on the way.
dxLevelSummary::Range TakenLevels(const std::vector<Replayed>& states, uint32_t channel,
                                  uint32_t from, uint32_t to) {
    dxLevelSummary::Range range;
    for (size_t i = 0; i < states.size(); ++i) {
        const bool standsAtFrom =
            states[i].time < from && (i + 1 == states.size() || states[i + 1].time >= from);
        const bool inside = states[i].time >= from && states[i].time < to;
        if ((standsAtFrom || inside) && states[i].levels[channel] >= 0) {
            range.Add(uint8_t(states[i].levels[channel]));
        }
    }
    return range;
}

dxShowAnalysis Analyse(const dxShowFile& show, dxShowAnalysisOptions options = {}) {
    options.checkpointSpacing = kSpacing;
    dxShowAnalysis analysis;
    EXPECT_TRUE(dxAnalyseShow(show.Records(), show.RecordAreaSize(), show.ShowLength(), options,
                              nullptr, analysis));
    return analysis;
}

}  // namespace

TEST(ShowAnalysis, GivesWhatWalkersGive) {
    std::mt19937 rng(4411);
    TempDir dir;
    for (int round = 0; round < 4; ++round) {
        dxShowBuilder builder = RandomShow(rng);
        std::vector<uint8_t> bytes = builder.Bytes();
        if (round == 3) {
            // Torn in the middle of its last records.
            bytes.resize(bytes.size() - 13);
            dxWriteU32(&bytes[4], uint32_t(bytes.size()));
        }
        dxShowFile show;
        Load(dir, bytes, show);
        ASSERT_FALSE(HasFatalFailure());
        const dxShowAnalysis analysis = Analyse(show);

        // A walker asked for the show length fills the show's own index.
        FillCheckpoints(show);
        const std::vector<int> end = LevelsAt(show, show.ShowLength());
        EXPECT_TRUE(std::equal(end.begin(), end.end(), analysis.endLevels.begin()));
        ASSERT_GT(show.Checkpoints().Count(), 5u);
        ASSERT_EQ(analysis.checkpoints.Count(), show.Checkpoints().Count());
        for (uint32_t t = 0; t <= show.ShowLength(); t += 7) {
            const auto* mine = analysis.checkpoints.LatestBefore(t);
            const auto* walkers = show.Checkpoints().LatestBefore(t);
            ASSERT_EQ(mine == nullptr, walkers == nullptr);
            if (mine) {
                ASSERT_EQ(mine->offset, walkers->offset);
                ASSERT_EQ(mine->absTime, walkers->absTime);
                ASSERT_EQ(mine->endRecordPassed, walkers->endRecordPassed);
                for (uint32_t c = 0; c < dxShowFile::kChannels; ++c) {
                    ASSERT_EQ(mine->Level(c), walkers->Level(c)) << "channel " << c;
                }
            }
        }

        // In use: every channel a record sets, past the show's end too, as
        // channel 2.301 (unless the tear took that record).
        const std::vector<int> last = ReplayRecords(show, true).back().levels;
        for (uint32_t c = 0; c < dxShowFile::kChannels; ++c) {
            EXPECT_EQ(analysis.channelsInUse[c], last[c] >= 0) << "channel " << c;
        }
        EXPECT_EQ(end[1324], -1);
        EXPECT_EQ(analysis.channelsInUse[1324], round != 3);
    }
}

TEST(ShowAnalysis, SummaryHoldsEveryLevelTaken) {
    std::mt19937 rng(906);
    TempDir dir;
    for (int round = 0; round < 6; ++round) {
        dxShowFile show;
        Load(dir, RandomShow(rng).Bytes(), show);
        ASSERT_FALSE(HasFatalFailure());
        dxShowAnalysisOptions options;
        options.bucketTime = 3;
        // Every other round's budget forces the buckets coarser.
        const bool coarse = round % 2 == 1;
        options.minSummaryBytes = coarse ? 20000 : 64 << 20;
        const dxShowAnalysis analysis = Analyse(show, options);
        const dxLevelSummary& summary = analysis.summary;
        ASSERT_TRUE(analysis.summaryUsable);
        if (coarse) {
            EXPECT_GT(summary.BucketTime(), 3u);
            EXPECT_LE(summary.MemoryBytes(), 20000u + 200);
        } else {
            EXPECT_EQ(summary.BucketTime(), 3u);
        }
        const std::vector<Replayed> states = ReplayRecords(show);
        const uint32_t bucket = summary.BucketTime();

        const uint32_t channels[] = {0, 1, 7, 22, 40, 300, 513, 540, 1024, 1324, 1600, 2047};
        // Single buckets, runs that use every level of the pyramid, the whole
        // show, spans past its end.
        std::vector<std::pair<uint32_t, uint32_t>> spans;
        for (uint32_t k = 0; k <= summary.Buckets(); ++k) {
            spans.push_back({k, k + 1});
        }
        for (int n = 0; n < 60; ++n) {
            const uint32_t first = rng() % summary.Buckets();
            spans.push_back({first, first + 1 + rng() % (summary.Buckets() - first + 3)});
        }
        spans.push_back({0, summary.Buckets()});
        for (uint32_t c : channels) {
            for (const auto& [first, end] : spans) {
                // Buckets past the last one hold no level.
                const dxLevelSummary::Range expected =
                    first >= summary.Buckets()
                        ? dxLevelSummary::Range()
                        : TakenLevels(
                              states, c, first * bucket,
                              std::min<uint64_t>(uint64_t(end) * bucket, show.ShowLength() + 1));
                const dxLevelSummary::Range got = summary.Span(c, first, end);
                ASSERT_TRUE(got == expected)
                    << "channel " << c << " buckets " << first << ".." << end << ": got "
                    << int(got.min) << "-" << int(got.max) << ", replay gives " << int(expected.min)
                    << "-" << int(expected.max);
            }
        }
        // The level standing at each bucket's start: after the first record
        // and every other one before that time.
        for (uint32_t c : channels) {
            size_t next = 1;
            for (uint32_t k = 0; k < summary.Buckets(); ++k) {
                while (next < states.size() && states[next].time < uint64_t(k) * bucket) {
                    ++next;
                }
                ASSERT_EQ(summary.Standing(c, k), states.empty() ? -1 : states[next - 1].levels[c])
                    << "channel " << c << " bucket " << k;
            }
            EXPECT_EQ(summary.Standing(c, summary.Buckets()), -1);
        }
        // Times round outwards to whole buckets.
        EXPECT_TRUE(summary.SpanOfTimes(3, bucket + 1, 3 * bucket + 1) == summary.Span(3, 1, 4));
        EXPECT_TRUE(summary.SpanOfTimes(3, 5, 5).Empty());
    }
}

TEST(ShowAnalysis, KeepsRangesOnlyForChannelsThatChange) {
    dxSynthOptions synth;
    synth.seconds = 20;
    synth.universes = 2;
    TempDir dir;
    dxShowFile show;
    Load(dir, dxSynthShowBytes(synth), show);
    ASSERT_FALSE(HasFatalFailure());
    const dxShowAnalysis analysis = Analyse(show);

    std::vector<std::set<int>> taken(dxShowFile::kChannels);
    for (const Replayed& state : ReplayRecords(show)) {
        for (uint32_t c = 0; c < dxShowFile::kChannels; ++c) {
            if (state.levels[c] >= 0) {
                taken[c].insert(state.levels[c]);
            }
        }
    }
    uint32_t changing = 0, constant = 0;
    for (const std::set<int>& levels : taken) {
        changing += levels.size() > 1;
        constant += levels.size() == 1;
    }
    EXPECT_EQ(analysis.summary.ChangingChannels(), changing);
    // The unpatched channels of both universes hold 0 throughout.
    EXPECT_GT(constant, 100u);
    // Per changing channel and bucket: a range and the level at its start, and
    // the pyramid above the ranges.
    EXPECT_LE(analysis.summary.MemoryBytes(),
              size_t(changing) *
                      (2 * (analysis.summary.Buckets() * 4 / 3 + 16) + analysis.summary.Buckets()) +
                  256);
    // A constant channel answers from the bucket it was first set in on.
    for (uint32_t c = 0; c < dxShowFile::kChannels; ++c) {
        if (taken[c].size() == 1) {
            const dxLevelSummary::Range whole =
                analysis.summary.Span(c, 0, analysis.summary.Buckets());
            EXPECT_EQ(whole.min, *taken[c].begin());
            EXPECT_EQ(whole.max, *taken[c].begin());
        } else if (taken[c].empty()) {
            EXPECT_TRUE(analysis.summary.Span(c, 0, analysis.summary.Buckets()).Empty());
        }
    }
}

TEST(ShowAnalysis, StopsWhenAskedAndReportsProgress) {
    dxSynthOptions synth;
    synth.seconds = 30;
    TempDir dir;
    dxShowFile show;
    Load(dir, dxSynthShowBytes(synth), show);
    ASSERT_FALSE(HasFatalFailure());
    dxShowAnalysis analysis;
    dxAnalysisControl control;
    EXPECT_TRUE(dxAnalyseShow(show.Records(), show.RecordAreaSize(), show.ShowLength(), {},
                              &control, analysis));
    EXPECT_EQ(control.bytesDone.load(), show.RecordAreaSize());

    dxAnalysisControl stopped;
    stopped.cancel = true;
    EXPECT_FALSE(dxAnalyseShow(show.Records(), show.RecordAreaSize(), show.ShowLength(), {},
                               &stopped, analysis));
    EXPECT_LT(stopped.bytesDone.load(), show.RecordAreaSize());

    // No show at all: nothing set, nothing in use.
    dxShowAnalysis empty;
    EXPECT_TRUE(dxAnalyseShow(nullptr, 0, 0, {}, nullptr, empty));
    EXPECT_EQ(empty.channelsInUse.count(), 0u);
    EXPECT_EQ(empty.endLevels[0], -1);
    EXPECT_TRUE(empty.summary.Span(0, 0, 1).Empty());
}

// The memory limit stands in for a machine short of memory: past it the
// replay fails with std::bad_alloc, early in the show (a limit of one byte)
// as well as at its summary, while a generous limit changes nothing.
TEST(ShowAnalysis, AMemoryLimitFailsLikeTheAllocator) {
    dxSynthOptions synth;
    synth.seconds = 20;
    TempDir dir;
    dxShowFile show;
    Load(dir, dxSynthShowBytes(synth), show);
    ASSERT_FALSE(HasFatalFailure());
    const dxShowAnalysis unlimited = Analyse(show);
    const size_t taken = unlimited.checkpoints.MemoryBytes() + unlimited.summary.MemoryBytes();

    dxShowAnalysisOptions options;
    options.checkpointSpacing = kSpacing;
    for (const size_t limit : {size_t(1), size_t(64 * 1024), taken / 2}) {
        SCOPED_TRACE(limit);
        options.memoryLimit = limit;
        dxShowAnalysis analysis;
        EXPECT_THROW(dxAnalyseShow(show.Records(), show.RecordAreaSize(), show.ShowLength(),
                                   options, nullptr, analysis),
                     std::bad_alloc);
    }
    options.memoryLimit = size_t(1) << 30;
    const dxShowAnalysis limited = Analyse(show, options);
    EXPECT_EQ(limited.summary.MemoryBytes(), unlimited.summary.MemoryBytes());
    EXPECT_EQ(limited.checkpoints.Count(), unlimited.checkpoints.Count());
    EXPECT_EQ(limited.endLevels, unlimited.endLevels);
}
