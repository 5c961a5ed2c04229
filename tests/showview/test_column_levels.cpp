// The two stages of the trace pass without a display: the column levels a
// walker collects, and the raster that composites trace primitives into a
// picture of 32-bit pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "TestSupport.h"
#include "dxColumnLevels.h"
#include "dxRaster.h"
#include "dxShowFileChannelWalker.h"
#include "dxShowViewGeometry.h"

using namespace testing_support;

namespace {

struct Cell {
    int level, end, low, high;
};

void ExpectCell(const dxColumnLevels& levels, uint32_t row, int column, const Cell& expected) {
    const dxColumnLevel& cell = levels.At(row, column);
    EXPECT_EQ(cell.level, expected.level) << "row " << row << ", column " << column;
    EXPECT_EQ(cell.end, expected.end) << "row " << row << ", column " << column;
    EXPECT_EQ(cell.low, expected.low) << "row " << row << ", column " << column;
    EXPECT_EQ(cell.high, expected.high) << "row " << row << ", column " << column;
}

}  // namespace

TEST(ColumnLevels, EachColumnKeepsTheRangeOfItsSpan) {
    // Channel 0: 0, a spike to 200 and down to 30 within 100..200, 100 at
    // 250. Channel 1: first set within the last column's span, twice.
    // Channel 2: never set.
    LoadedShow loaded(dxShowBuilder()
                          .Compressed(0, 0, {{0, 0}})
                          .Compressed(150, 0, {{0, 200}})
                          .Compressed(10, 0, {{0, 30}})
                          .Compressed(90, 0, {{0, 100}})
                          .Compressed(170, 0, {{1, 50}})
                          .Compressed(10, 0, {{1, 60}})
                          .End(500)
                          .ShowLength(1000),
                      kCheckpointsOff);
    dxShowFileChannelWalker walker(&loaded.Show(), kChannelTotal);
    dxColumnLevels levels;
    const dxWalkerPosition position = dxCollectColumnLevels(walker, 0, 100, 0, 3, 5, levels);
    ASSERT_EQ(levels.Rows(), 3u);
    ASSERT_EQ(levels.Columns(), 5);
    const Cell channel0[] = {{0, 0, 0, 0},
                             {0, 30, 0, 200},
                             {30, 100, 30, 100},
                             {100, 100, 100, 100},
                             {100, 100, 100, 100}};
    const Cell channel1[] = {
        {-1, -1, -1, -1}, {-1, -1, -1, -1}, {-1, -1, -1, -1}, {-1, -1, -1, -1}, {-1, 60, 50, 60}};
    for (int j = 0; j < 5; ++j) {
        ExpectCell(levels, 0, j, channel0[j]);
        ExpectCell(levels, 1, j, channel1[j]);
        ExpectCell(levels, 2, j, {-1, -1, -1, -1});
    }
    // Rows of channels in any order, as a view of the channels in use gives.
    dxShowFileChannelWalker mapped(&loaded.Show(), kChannelTotal);
    dxColumnLevels byRow;
    dxCollectColumnLevels(mapped, 0, 100, std::vector<uint32_t>{1, 0}, 5, byRow);
    for (int j = 0; j < 5; ++j) {
        ExpectCell(byRow, 0, j, channel1[j]);
        ExpectCell(byRow, 1, j, channel0[j]);
    }
    // The last span was replayed on a copy: the walker stands where moving
    // to each column time left it, before channel 1's records.
    dxShowFileChannelWalker plain(&loaded.Show(), kChannelTotal);
    plain.GetTime(400);
    EXPECT_EQ(walker.EntryIndex(), plain.EntryIndex());
    EXPECT_EQ(walker.GetValue(1), -1);
    EXPECT_TRUE(position.moved);
    EXPECT_EQ(position.time, 400u);
}

TEST(ColumnLevels, SpansEndAtTheShowLength) {
    // A flash at 950 in a 1000 ms show; the record at 1100 lies past its end
    // and is never shown.
    LoadedShow loaded(dxShowBuilder()
                          .Compressed(0, 0, {{0, 100}})
                          .Compressed(950, 0, {{0, 255}})
                          .Compressed(150, 0, {{0, 7}})
                          .End(0)
                          .ShowLength(1000),
                      kCheckpointsOff);
    dxColumnLevels levels;
    {
        // The show's end within the last column's span.
        dxShowFileChannelWalker walker(&loaded.Show(), kChannelTotal);
        dxCollectColumnLevels(walker, 0, 300, 0, 1, 4, levels);
        ExpectCell(levels, 0, 2, {100, 100, 100, 100});
        ExpectCell(levels, 0, 3, {100, 255, 100, 255});
    }
    {
        // Within a middle column's span: the columns after it show the level
        // before it, as a walker moved past the show length keeps it.
        dxShowFileChannelWalker walker(&loaded.Show(), kChannelTotal);
        const dxWalkerPosition position = dxCollectColumnLevels(walker, 0, 400, 0, 1, 4, levels);
        ExpectCell(levels, 0, 2, {100, 255, 100, 255});
        ExpectCell(levels, 0, 3, {100, 100, 100, 100});
        EXPECT_EQ(walker.GetValue(0), 100);
        EXPECT_EQ(position.time, 800u);
    }
}

TEST(ColumnLevels, CheckpointsNeverSkipARecordOfASpan) {
    // Two thousand records of level 0, 10 ms apart, with a 5 ms flash in the
    // middle; checkpoints every few records, filled by a first replay.
    dxShowBuilder builder;
    builder.Compressed(0, 0, {{0, 0}});
    for (int k = 1; k < 2000; ++k) {
        builder.Compressed(k == 1000 ? 5 : (k == 1001 ? 5 : 10), 0, {{0, k == 1000 ? 255 : 0}});
    }
    builder.End(10).ShowLength(20000);
    LoadedShow loaded(builder, 128);
    {
        dxShowFileChannelWalker warm(&loaded.Show(), kChannelTotal, &loaded.Show().Checkpoints());
        warm.GetTime(20000);
    }
    ASSERT_GT(loaded.Show().Checkpoints().Count(), 10u);
    dxShowFileChannelWalker walker(&loaded.Show(), kChannelTotal);
    dxColumnLevels levels;
    dxCollectColumnLevels(walker, 0, 7000, 0, 1, 3, levels);
    ExpectCell(levels, 0, 1, {0, 0, 0, 255});
    ExpectCell(levels, 0, 0, {0, 0, 0, 0});
}

TEST(ColumnLevels, ColumnTimesWrappingPast32BitsKeepNoRangeBeforeTheWrap) {
    LoadedShow loaded(dxShowBuilder()
                          .Compressed(0, 0, {{0, 10}})
                          .Compressed(50, 0, {{0, 200}})
                          .Compressed(10, 0, {{0, 20}})
                          .End(0)
                          .ShowLength(1000),
                      kCheckpointsOff);
    dxShowFileChannelWalker walker(&loaded.Show(), kChannelTotal);
    dxColumnLevels levels;
    // Column times 4294967196, then 4, 104: the first is past the show.
    dxCollectColumnLevels(walker, 4294967196u, 100, 0, 1, 3, levels);
    ExpectCell(levels, 0, 0, {10, 10, 10, 10});
    ExpectCell(levels, 0, 1, {10, 20, 10, 200});
    ExpectCell(levels, 0, 2, {20, 20, 20, 20});
}

TEST(TracePrimitives, JoinsAndEnvelopesFollowTheTable) {
    // Heights: level 0 -> 0, 100 -> 8, 200 -> 17, 255 -> 22, 5 -> 0.
    struct Case {
        const char* what;
        bool hasPrevious;
        dxColumnLevel previous, cell;
        dxCellPrimitives expected;
    };
    const Case cases[] = {
        {"first column", false, {}, {100, 100, 100, 100}, {}},
        {"steady", true, {100, 100, 100, 100}, {100, 100, 100, 100}, {true, 8, 8}},
        {"one record in the span: its range is the join's",
         true,
         {0, 100, 0, 100},
         {100, 200, 100, 200},
         {true, 0, 8}},
        {"a spike above both ends", true, {0, 0, 0, 0}, {0, 0, 0, 255}, {true, 0, 0, true, 0, 22}},
        {"a dip below both ends",
         true,
         {200, 200, 200, 200},
         {200, 255, 0, 255},
         {true, 17, 17, true, 0, 22}},
        {"no level before: no join", true, {-1, -1, -1, -1}, {100, 100, 100, 100}, {}},
        {"first set within the span, twice",
         true,
         {-1, -1, -1, -1},
         {-1, 200, 100, 200},
         {false, 0, 0, true, 8, 17}},
        {"first set within the span, once", true, {-1, -1, -1, -1}, {-1, 200, 200, 200}, {}},
        {"a range within one height", true, {0, 0, 0, 0}, {0, 0, 0, 5}, {true, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const dxCellPrimitives p = dxPrimitivesOf(c.hasPrevious ? &c.previous : nullptr, c.cell);
        EXPECT_EQ(p.join, c.expected.join);
        if (p.join) {
            EXPECT_EQ(p.joinFrom, c.expected.joinFrom);
            EXPECT_EQ(p.joinTo, c.expected.joinTo);
        }
        EXPECT_EQ(p.envelope, c.expected.envelope);
        if (p.envelope) {
            EXPECT_EQ(p.envelopeLow, c.expected.envelopeLow);
            EXPECT_EQ(p.envelopeHigh, c.expected.envelopeHigh);
        }
    }
}
