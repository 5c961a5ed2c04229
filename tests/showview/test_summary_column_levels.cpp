// The trace table from the level summary against the one a replay fills:
// the same wherever the column times lie on bucket starts, and never a
// narrower range anywhere else, so that no flash is lost.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "dxShowFileChannelWalker.h"
#include "dxShowSynth.h"
#include "dxSummaryColumnLevels.h"

using namespace testing_support;

namespace {

// Fills the same table of column levels in two ways and compares them cell by cell: once by
// replaying the show's records through a walker, once from the summary that the analysis made
// beforehand. The fixture writes a synthetic show to a temporary directory, loads it and analyses
// it before each test body runs. Where offset and zoom are multiples of the bucket time, level,
// end, low and high must all be equal. Elsewhere the summary's range from low to high must contain
// the replay's.
constexpr uint32_t kBucket = 40;
constexpr uint32_t kRows = 48;
constexpr int kColumns = 300;

// googletest builds a new fixture object for each test, so each one works on its own show and
// analysis. A fatal failure in SetUp keeps the test body from running on a show that did not load
// or was not analysed.
class SummaryColumns : public testing::Test {
protected:
    void SetUp() override {
        dxSynthOptions synth;
        synth.seconds = 100;
        synth.universes = 1;
        synth.rawEvery = 50;
        WriteBytes(m_dir.File("show.show"), dxSynthShowBytes(synth));
        ASSERT_EQ(m_show.LoadShow(m_dir.File("show.show")), 0);
        dxShowAnalysisOptions options;
        options.bucketTime = kBucket;
        options.minSummaryBytes = 64 << 20;
        ASSERT_TRUE(dxAnalyseShow(m_show.Records(), m_show.RecordAreaSize(), m_show.ShowLength(),
                                  options, nullptr, m_analysis));
        // The tests build their offsets and zooms from kBucket, so the equality they expect holds
        // only if the summary really uses that bucket time.
        ASSERT_EQ(m_analysis.summary.BucketTime(), kBucket);
    }
    // Fills both tables for one view, the replay with a new walker on each call. A failed ASSERT
    // leaves only this method, not the test that called it, so callers check HasFatalFailure
    // before they read the tables.
    void Collect(uint32_t timeOffset, uint32_t timePerPixel, uint32_t firstChannel,
                 dxColumnLevels& replayed, dxColumnLevels& summarised) {
        dxShowFileChannelWalker walker(&m_show, dxShowFile::kChannels);
        dxCollectColumnLevels(walker, timeOffset, timePerPixel, firstChannel, kRows, kColumns,
                              replayed);
        // The comparison is meant for views that the summary declares itself able to serve, so a
        // view it declines fails here.
        ASSERT_TRUE(dxSummaryServesView(&m_analysis, timeOffset, timePerPixel, kColumns));
        dxCollectSummaryColumnLevels(m_analysis, m_show.ShowLength(), timeOffset, timePerPixel,
                                     firstChannel, kRows, kColumns, summarised);
    }

    // Members are destroyed in reverse order, so the directory object outlives the show loaded
    // from it.
    TempDir m_dir;
    dxShowFile m_show;
    dxShowAnalysis m_analysis;
};

}  // namespace

TEST_F(SummaryColumns, OnBucketStartsTheTableIsTheReplays) {
    // Dividing by kBucket and multiplying again rounds down to a bucket start: 50017 becomes
    // 50000. In the fifth view a length of 100000 would give (333 + 1 + 40) / 40 * 40 = 360, and
    // 300 columns of 360 cover 108000, the whole show.
    const uint32_t length = m_show.ShowLength();
    struct View {
        uint32_t timeOffset, timePerPixel;
    };
    // The start, the middle, the end (the last spans cut at the show
    // length), a view reaching far past the end; coarse and finer zooms.
    const View views[] = {{0, 4 * kBucket},
                          {3 * kBucket, 7 * kBucket},
                          {(length / 2) / kBucket * kBucket, 5 * kBucket},
                          {(length - 100 * 4 * kBucket) / kBucket * kBucket, 4 * kBucket},
                          {0, (length / kColumns + 1 + kBucket) / kBucket * kBucket},
                          {0, 40 * kBucket},
                          {kBucket, kBucket}};
    for (const View& view : views) {
        // With 48 rows these are channels 0 to 47 and 40 to 87.
        for (uint32_t firstChannel : {0u, 40u}) {
            SCOPED_TRACE(testing::Message() << "offset " << view.timeOffset << " zoom "
                                            << view.timePerPixel << " channel " << firstChannel);
            dxColumnLevels replayed, summarised;
            Collect(view.timeOffset, view.timePerPixel, firstChannel, replayed, summarised);
            ASSERT_FALSE(HasFatalFailure());
            for (uint32_t i = 0; i < kRows; ++i) {
                for (int j = 0; j < kColumns; ++j) {
                    const dxColumnLevel& a = replayed.At(i, j);
                    const dxColumnLevel& b = summarised.At(i, j);
                    ASSERT_TRUE(a.level == b.level && a.end == b.end && a.low == b.low &&
                                a.high == b.high)
                        << "row " << i << " column " << j << ": replay " << a.level << " " << a.end
                        << " " << a.low << ".." << a.high << ", summary " << b.level << " " << b.end
                        << " " << b.low << ".." << b.high;
                }
            }
        }
    }
}

TEST_F(SummaryColumns, AnywhereElseNoRangeIsNarrower) {
    const uint32_t length = m_show.ShowLength();
    // The fitted zoom of a 1815-column view, and a few odd ones.
    const uint32_t zooms[] = {(length + kColumns - 1) / kColumns, kBucket + 13, 4 * kBucket + 13,
                              333};
    // 53 and 173 leave a remainder of 13 over the bucket time and 333 one of 13 too, so column
    // starts drift through the buckets: at zoom 53 column 1 starts 13 into its bucket, column 2
    // starts 26 into its own.
    for (uint32_t zoom : zooms) {
        // 7777 is 194 * 40 + 17, so with it even the first column starts inside a bucket.
        for (uint32_t timeOffset : {0u, 7777u}) {
            SCOPED_TRACE(testing::Message() << "offset " << timeOffset << " zoom " << zoom);
            dxColumnLevels replayed, summarised;
            Collect(timeOffset, zoom, 0, replayed, summarised);
            ASSERT_FALSE(HasFatalFailure());
            int flashes = 0;
            for (uint32_t i = 0; i < kRows; ++i) {
                for (int j = 0; j < kColumns; ++j) {
                    const dxColumnLevel& a = replayed.At(i, j);
                    const dxColumnLevel& b = summarised.At(i, j);
                    // Cells where the replay has no range, and columns that start past the show's
                    // end, are not compared. The start is computed in 64 bits so that a large zoom
                    // cannot wrap it back into the show.
                    if (a.low < 0 || timeOffset + uint64_t(j) * zoom > length) {
                        continue;
                    }
                    // A flash is a column that reaches 255 although its level and its end are both
                    // lower, so only the range can show it.
                    flashes += a.high == 255 && a.level < 255 && a.end < 255;
                    // Without the first condition a low of -1 would pass as lying below the
                    // replay's.
                    ASSERT_TRUE(b.low >= 0 && b.low <= a.low && b.high >= a.high)
                        << "row " << i << " column " << j << ": replay " << a.low << ".." << a.high
                        << ", summary " << b.low << ".." << b.high;
                }
            }
            // Columns of 300 ms and more hold flashes shorter than
            // themselves: they are covered.
            if (zoom >= 300) {
                EXPECT_GT(flashes, 0);
            }
        }
    }
}

// Rows picked by a row map: out of order, with gaps and a channel twice.
// Each row is the replay's for its own channel.
TEST_F(SummaryColumns, RowsFollowTheirChannelList) {
    const std::vector<uint32_t> channels = {40, 3, 47, 3, 0};
    // 200 is five buckets and the offset is 0, so the rows must match exactly and not just cover
    // the replay's range.
    const uint32_t timePerPixel = 5 * kBucket;
    dxShowFileChannelWalker walker(&m_show, dxShowFile::kChannels);
    dxColumnLevels replayed, summarised;
    dxCollectColumnLevels(walker, 0, timePerPixel, channels, kColumns, replayed);
    dxCollectSummaryColumnLevels(m_analysis, m_show.ShowLength(), 0, timePerPixel, channels,
                                 kColumns, summarised);
    // The loops run over this row count, so an empty table would otherwise pass without a single
    // comparison.
    ASSERT_EQ(summarised.Rows(), uint32_t(channels.size()));
    bool rowsDiffer = false;
    for (uint32_t i = 0; i < summarised.Rows(); ++i) {
        for (int j = 0; j < kColumns; ++j) {
            const dxColumnLevel& a = replayed.At(i, j);
            const dxColumnLevel& b = summarised.At(i, j);
            ASSERT_TRUE(a.level == b.level && a.end == b.end && a.low == b.low && a.high == b.high)
                << "row " << i << " (channel " << channels[i] << ") column " << j;
            // Compares with row 0, which is channel 40. If all rows were alike, a table that
            // ignored the channel list would pass too.
            rowsDiffer = rowsDiffer || b.level != summarised.At(0, j).level;
        }
    }
    EXPECT_TRUE(rowsDiffer) << "the channels chosen must not all trace alike";
}
