// An excerpt from start to end, played from its beginning, shows at every
// moment y exactly what the show shows at start + y (an unset level in the
// show reads 0, since the snapshot writes it so). Checked over random shows
// with every record kind, deltas of 0, several universes and late first
// records, and over shows cut off at every byte of their last records.
#include <random>
#include <set>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "dxShowFileChannelWalker.h"

using namespace testing_support;

namespace {

// Compares the excerpt [start, end) of `show` with the show at the moments
// around every record time and a few random ones.
void ExpectExcerptPlaysLikeShow(const dxShowFile& show, const dxShowFile& excerpt, uint32_t start,
                                uint32_t end, const std::vector<uint32_t>& recordTimes,
                                std::mt19937& rng) {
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
        if (y == 0 || y > end - start || uint64_t(start) + y > show.ShowLength()) {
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

// Offsets in the area at which its records begin.
std::vector<size_t> RecordOffsets(const std::vector<uint8_t>& area) {
    std::vector<size_t> offsets;
    for (size_t offset = 0; offset + 8 <= area.size(); offset += 8 + dxReadU16(&area[offset + 4])) {
        offsets.push_back(offset);
    }
    return offsets;
}

}  // namespace

TEST(ExcerptProperty, ExcerptPlaysLikeTheShowFromStart) {
    std::mt19937 rng(20261215);
    TempDir dir;
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        const dxShowBuilder builder = RandomShortShow(rng);
        dxShowFile show;
        ASSERT_EQ(LoadShowBytes(show, builder.Bytes()), 0);
        const uint32_t length = show.ShowLength();
        const std::vector<uint32_t> recordTimes = RecordTimes(builder.Area());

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
            ExpectExcerptPlaysLikeShow(show, excerpt, start, end, recordTimes, rng);
        }
    }
}

// A show whose file ends inside its last record: the editor applies what
// the file holds of that record, and an excerpt holding its time writes
// exactly those levels, so it plays what the editor showed. Random shows
// whose last two records are short (a compressed frame, one without levels,
// the end record) are cut at every byte of those; a raw frame, at every
// byte of its header and where its levels begin, run and end. In turn the
// excerpts open before the torn record, on it and after it (its levels then
// in the snapshot).
TEST(ExcerptProperty, ExcerptOfAShowCutOffInItsLastRecordsPlaysLikeIt) {
    std::mt19937 rng(20261216);
    std::vector<std::vector<uint8_t>> cuts;
    for (int shows = 0; shows < 4;) {
        const dxShowBuilder builder = RandomShortShow(rng);
        const std::vector<size_t> offsets = RecordOffsets(builder.Area());
        const std::vector<uint8_t> bytes = builder.Bytes();
        const size_t firstCut = offsets.size() < 3 ? 0 : 20 + offsets[offsets.size() - 2];
        if (firstCut == 0 || bytes.size() - firstCut > 80) {
            continue;
        }
        ++shows;
        for (size_t size = firstCut; size <= bytes.size(); ++size) {
            cuts.emplace_back(bytes.begin(), bytes.begin() + ptrdiff_t(size));
        }
    }
    dxShowBuilder rawLast;
    rawLast.Compressed(0, 0, {{3, 128}}).Raw(25, 2, std::vector<uint8_t>(512, 99)).ShowLength(100);
    const std::vector<uint8_t> raw = rawLast.Bytes();
    for (size_t payload : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 300, 518, 519}) {
        cuts.emplace_back(raw.begin(), raw.end() - 520 + ptrdiff_t(payload));
    }

    TempDir dir;
    for (size_t i = 0; i < cuts.size(); ++i) {
        const std::vector<uint8_t>& cut = cuts[i];
        SCOPED_TRACE(testing::Message() << "cut " << i << " to " << cut.size() << " bytes");
        dxShowFile show;
        {
            LogCapture shortened;
            ASSERT_EQ(LoadShowBytes(show, cut), 0);
        }
        const uint32_t length = show.ShowLength();
        const std::vector<uint32_t> recordTimes =
            RecordTimes(std::vector<uint8_t>(cut.begin() + dxShowFile::kHeaderSize, cut.end()));
        const uint32_t last = recordTimes.back();
        const uint32_t starts[] = {0, last > 0 ? last - 1 : 0, last, last + 1};
        const uint32_t start = starts[i % 4];
        const uint32_t end = std::max(length, start + 1);
        SCOPED_TRACE(testing::Message() << "excerpt " << start << ".." << end);
        ASSERT_TRUE(show.SaveShow(dir.File("excerpt.show"), start, end));
        dxShowFile excerpt;
        ASSERT_EQ(excerpt.LoadShow(dir.File("excerpt.show")), 0);
        ExpectExcerptPlaysLikeShow(show, excerpt, start, end, recordTimes, rng);
    }
}
