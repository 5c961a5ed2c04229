// An excerpt from start to end, played from its beginning, shows at every
// moment y exactly what the show shows at start + y (an unset level in the
// show reads 0, since the snapshot writes it so). Checked over random shows
// with every record kind, deltas of 0, several universes and late first
// records.
#include <random>
#include <set>

#include <gtest/gtest.h>

#include "TestSupport.h"

using namespace testing_support;

namespace {

dxShowBuilder RandomShow(std::mt19937& rng) {
    auto pick = [&rng](uint32_t lo, uint32_t hi) {
        return std::uniform_int_distribution<uint32_t>(lo, hi)(rng);
    };
    dxShowBuilder show;
    const uint32_t records = pick(0, 40);
    for (uint32_t i = 0; i < records; ++i) {
        uint32_t delta = pick(0, 3) == 0 ? 0 : pick(1, 120);
        if (i == 0 && pick(0, 2) == 0) {
            delta = pick(50, 400);  // a late first record
        }
        const uint8_t universe = uint8_t(pick(0, 9) == 0 ? pick(4, 255) : pick(0, 3));
        switch (pick(0, 5)) {
            case 0: {
                std::vector<uint8_t> levels(512);
                for (auto& level : levels) {
                    level = uint8_t(pick(0, 255));
                }
                show.Raw(delta, universe, levels);
                break;
            }
            case 1:
                show.Record(delta, uint16_t(pick(0x1300, 0xFFFF)), {1, 2, 3});
                break;
            default: {
                std::map<uint32_t, uint8_t> levels;
                for (uint32_t n = pick(1, 12); n > 0; --n) {
                    levels[pick(0, 600)] = uint8_t(pick(0, 255));  // some spill over
                }
                show.Compressed(delta, universe, levels);
            }
        }
    }
    if (pick(0, 7) != 0) {
        show.End(pick(0, 3) == 0 ? pick(0, 50) : 0);
    }
    // Usually a little past the last record, sometimes shorter than it.
    show.ShowLength(pick(0, 5) == 0 ? pick(0, show.LastTime() + 1)
                                    : show.LastTime() + pick(0, 200));
    return show;
}

std::vector<uint32_t> RecordTimes(const dxShowBuilder& show) {
    std::vector<uint32_t> times;
    const std::vector<uint8_t>& area = show.Area();
    uint32_t time = 0;
    for (size_t offset = 0; offset + 8 <= area.size(); offset += 8 + dxReadU16(&area[offset + 4])) {
        time += dxReadU32(&area[offset]);
        times.push_back(time);
    }
    return times;
}

}  // namespace

TEST(ExcerptProperty, ExcerptPlaysLikeTheShowFromStart) {
    std::mt19937 rng(20261215);
    TempDir dir;
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        const dxShowBuilder builder = RandomShow(rng);
        dxShowFile show;
        ASSERT_EQ(LoadShowBytes(show, builder.Bytes()), 0);
        const uint32_t length = show.ShowLength();
        const std::vector<uint32_t> recordTimes = RecordTimes(builder);

        for (int cut = 0; cut < 3; ++cut) {
            // Starts and ends on record times, between them and beyond the show.
            auto someTime = [&]() -> uint32_t {
                if (!recordTimes.empty() && rng() % 2 == 0) {
                    return recordTimes[rng() % recordTimes.size()] + uint32_t(rng() % 3) - 1;
                }
                return uint32_t(rng() % (length + 50));
            };
            uint32_t start = someTime(), end = someTime();
            if (start > end) {
                std::swap(start, end);
            }
            if (start == end) {
                ++end;
            }
            SCOPED_TRACE(testing::Message() << "excerpt " << start << ".." << end);
            ASSERT_TRUE(show.SaveShow(dir.File("excerpt.show"), start, end));
            dxShowFile excerpt;
            ASSERT_EQ(excerpt.LoadShow(dir.File("excerpt.show")), 0);
            ASSERT_EQ(excerpt.ShowLength(), end - start);

            std::set<uint32_t> moments = {1, end - start};
            for (uint32_t t : recordTimes) {
                for (uint32_t y : {t - start - 1, t - start, t - start + 1}) {
                    moments.insert(y);
                }
            }
            for (int i = 0; i < 5; ++i) {
                moments.insert(1 + uint32_t(rng() % (end - start)));
            }
            dxShowFileChannelWalker inShow(&show, 2048);
            dxShowFileChannelWalker inExcerpt(&excerpt, 2048);
            for (uint32_t y : moments) {
                if (y == 0 || y > end - start || uint64_t(start) + y > length) {
                    continue;
                }
                ASSERT_EQ(inShow.GetTime(start + y), 0);
                ASSERT_EQ(inExcerpt.GetTime(y), 0);
                for (uint32_t c = 0; c < 2048; ++c) {
                    const int expected = std::max(inShow.GetValue(c), 0);
                    ASSERT_EQ(inExcerpt.GetValue(c), expected) << "channel " << c << " at y " << y;
                }
            }
        }
    }
}
