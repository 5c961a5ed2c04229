/*
 * Pins down the arithmetic behind the show view with worked numbers and without painting anything:
 * sizes to rows and columns, times to columns and back, scroll bars and offsets, marker handling,
 * and the texts for times, channels and levels. Most tests run a table of cases through one
 * function, with a trace that tells which case failed. The marker level tests also need a real
 * show, which a fixture writes to a temporary directory and loads before each of them. There a
 * channel walker is moved through the show and its position carries over from one call to the
 * next, so the order of the calls matters.
 */
#include <gtest/gtest.h>

#include <climits>

#include "TestSupport.h"
#include "dxShowFileChannelWalker.h"
#include "dxShowTimeParse.h"
#include "dxShowViewGeometry.h"

using namespace testing_support;

TEST(ViewGeometry, WorkedExampleOfAShowInA705By525Client) {
    // The first 105 pixels of the width hold no trace columns, so 705 leaves 600 columns, and 600
    // * 25 ms = 15000 ms.
    const uint32_t visibleTime = dxVisibleTime(705, 25);
    // Rows are 25 pixels high and the ruler takes the height of one: 525 / 25 = 21, less 1, gives
    // 20.
    const uint32_t visibleChannels = dxVisibleChannels(525);
    EXPECT_EQ(visibleTime, 15000u);
    EXPECT_EQ(visibleChannels, 20u);

    const dxScrollBarValues vertical = dxVerticalScrollBar(0, kChannelTotal, visibleChannels);
    EXPECT_EQ(vertical.position, 0u);
    // The thumb is a fifth of the 2048 channels, 409.6 cut to 409, not the 20 visible rows. The
    // range is the scroll limit plus the thumb: 2048 - 20 + 409 = 2437.
    EXPECT_EQ(vertical.thumb, 409u);
    EXPECT_EQ(vertical.range, 2437u);

    const dxScrollBarValues horizontal = dxHorizontalScrollBar(0, 600000, visibleTime);
    EXPECT_EQ(horizontal.position, 0u);
    // In this direction the thumb is a tenth of the show: 600000 / 10 = 60000, and the range is
    // 585000 + 60000 = 645000.
    EXPECT_EQ(horizontal.thumb, 60000u);
    EXPECT_EQ(horizontal.range, 645000u);
    // The bar's last position is the scroll limit.
    EXPECT_EQ(horizontal.range - horizontal.thumb, dxScrollLimit(600000, visibleTime));
    EXPECT_EQ(dxScrollLimit(600000, visibleTime), 585000u);

    // Without a show the bar spans 1000000 ms with a thumb of a tenth.
    const dxScrollBarValues empty = dxHorizontalScrollBar(0, kNoShowTimeRange, visibleTime);
    EXPECT_EQ(empty.thumb, 100000u);
    // The same sum as with a show: limit 1000000 - 15000 plus thumb 100000, which makes 1085000.
    EXPECT_EQ(empty.range, 1100000u - visibleTime);
}

TEST(ViewGeometry, VisibleAmountsNeverGoNegative) {
    const struct {
        int height;
        uint32_t rows;
    } heights[] = {{-40, 0}, {0, 0}, {24, 0}, {49, 0}, {50, 1}, {74, 1}, {75, 2}, {525, 20}};
    // The heights sit on both sides of each step: 49 holds one whole unit of 25, which the ruler
    // uses up, while 50 leaves room for the first row. A height below 25 would give -1 and, as an
    // unsigned count, a huge number of rows, so it has to be clamped to 0.
    for (const auto& c : heights) {
        SCOPED_TRACE(c.height);
        EXPECT_EQ(dxVisibleChannels(c.height), c.rows);
    }
    const struct {
        int width;
        int columns;
    } widths[] = {{-10, 0}, {0, 0}, {105, 0}, {106, 1}, {705, 600}};
    for (const auto& c : widths) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(dxTraceColumns(c.width), c.columns);
        // The visible time follows the clamped column count, so a client too narrow for traces
        // shows 0 ms and not a wrapped unsigned value.
        EXPECT_EQ(dxVisibleTime(c.width, 40), uint32_t(c.columns) * 40u);
    }
}

// Rows are cut to the channels left below the offset: at offset 2040 only 2048 - 2040 = 8 of 10
// fit. From 2048 on the result must be 0, since the unsigned subtraction would wrap at an offset
// such as 5000.
TEST(ViewGeometry, NoRowIsDrawnPastTheLastChannel) {
    EXPECT_EQ(dxDrawnRows(20, 0), 20u);
    EXPECT_EQ(dxDrawnRows(10, 2040), 8u);
    EXPECT_EQ(dxDrawnRows(10, 2038), 10u);
    EXPECT_EQ(dxDrawnRows(10, 2048), 0u);
    EXPECT_EQ(dxDrawnRows(10, 5000), 0u);
}

TEST(ViewGeometry, ColumnsAndTimes) {
    // Columns truncate: 1000 and 1024 ms share column 140, 1025 is 141.
    EXPECT_EQ(dxColumnOfTime(1000, 0, 25), 140);
    EXPECT_EQ(dxColumnOfTime(1024, 0, 25), 140);
    EXPECT_EQ(dxColumnOfTime(1025, 0, 25), 141);
    // A time equal to the offset lands on column 100, the left edge of the traces.
    EXPECT_EQ(dxColumnOfTime(5000, 5000, 25), 100);
    // At 1 ms per column the largest time lies beyond the 32-bit range once the 100 is added, so
    // both the result and the expected sum need 64 bits.
    EXPECT_EQ(dxColumnOfTime(4294967295u, 0, 1), 100 + int64_t(4294967295u));

    // The way back gives the first time of a column: (300 - 100) * 25 + 7000 = 12000. Times inside
    // a column are not recovered, as 1024 ms maps to column 140 and that column back to 1000 ms.
    EXPECT_EQ(dxTimeOfColumn(100, 7000, 25), 7000u);
    EXPECT_EQ(dxTimeOfColumn(300, 7000, 25), 12000u);
    EXPECT_EQ(dxTimeOfColumn(200, 0, 10000), 1000000u);

    const struct {
        uint32_t marker, offset;
        int width;
        bool drawn;
        int column;
    } lines[] = {
        {1000, 0, 400, true, 140},   {2500, 2500, 400, true, 100},
        {2499, 2500, 400, false, 0},  // scrolled off to the left
        {7475, 0, 400, true, 399},    // the last column of the client area
        {7500, 0, 400, false, 0},     // at the client width
    };
    // A line is drawn only from column 100 up to, but not including, the client width. With width
    // 400, 7475 / 25 + 100 = 399 is still inside and 7500 gives 400, just outside.
    for (const auto& c : lines) {
        SCOPED_TRACE(c.marker);
        int column = -1;
        EXPECT_EQ(dxMarkerLineColumn(c.marker, c.offset, 25, c.width, &column), c.drawn);
        // For a line that is not drawn only the return value counts; what the column then holds is
        // left unchecked.
        if (c.drawn) {
            EXPECT_EQ(column, c.column);
        }
    }
}

// Heights run from 0 to 22 pixels above the base line and are rounded down, so levels 0 to 11
// share the base line and 12 is the first to rise above it. Only the top of the scale reaches 22.
TEST(ViewGeometry, LevelHeights) {
    const std::pair<int, int> cases[] = {{0, 0}, {11, 0}, {12, 1}, {128, 11}, {200, 17}, {255, 22}};
    for (const auto& [level, height] : cases) {
        SCOPED_TRACE(level);
        EXPECT_EQ(dxLevelHeight(level), height);
    }
}

// The extent is the kept one as long as it is large enough, otherwise the needed one rounded up to
// a multiple of 128: 1080 becomes 9 * 128 = 1152, and 1153 becomes 1280. It is at least 1 even
// when nothing is needed, and near INT_MAX it stops there because rounding up would overflow.
TEST(ViewGeometry, KeptPicturesGrowInStepsAndNeverShrink) {
    struct Case {
        int kept, needed, extent;
    };
    const Case cases[] = {
        {0, 0, 1},          {0, -5, 1},         {0, 1, 128},        {0, 1080, 1152},
        {1152, 1080, 1152}, {1152, 1095, 1152}, {1152, 1153, 1280}, {1920, 1920, 1920},
        {1920, 40, 1920},   {1920, 1921, 2048}, {5, 0, 5},          {INT_MAX - 3, INT_MAX, INT_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kept << " " << c.needed);
        EXPECT_EQ(dxBackingExtent(c.kept, c.needed), c.extent);
    }
}

TEST(ViewGeometry, TimeTexts) {
    const std::pair<uint32_t, const char*> cases[] = {
        {0, "0h00:00.0"},     {99, "0h00:00.0"},
        {59999, "0h00:59.9"}, {3600000 + 2 * 60000 + 3456, "1h02:03.4"},
        {2500, "0h00:02.5"},  {4294967295u, "1193h02:47.2"},
    };
    for (const auto& [ms, text] : cases) {
        SCOPED_TRACE(ms);
        EXPECT_EQ(dxFormatShowTime(ms), text);
    }
}

// Channel indexes count from 0, labels from 1 in groups of 512: index 511 is the last of group 1
// and 512 the first of group 2. A level of -1 means that no value is known and shows as a dash,
// distinct from a real 0.
TEST(ViewGeometry, ChannelLabelsAndLevelTexts) {
    EXPECT_EQ(dxChannelLabel(0), "1.1");
    EXPECT_EQ(dxChannelLabel(511), "1.512");
    EXPECT_EQ(dxChannelLabel(512), "2.1");
    EXPECT_EQ(dxChannelLabel(2047), "4.512");
    EXPECT_EQ(dxLevelText(-1), "-");
    EXPECT_EQ(dxLevelText(0), "0");
    EXPECT_EQ(dxLevelText(255), "255");
}

TEST(ViewScrolling, StepsAndLimits) {
    const uint32_t hLimit = dxScrollLimit(600000, 15000);      // 585000
    const uint32_t vLimit = dxScrollLimit(kChannelTotal, 20);  // 2028
    // This limit must not come out as 0, which would pin the offset: the table expects a page down
    // from 0 to reach 6000000 here.
    const uint32_t noLimit = dxScrollLimit(600000, 6000000);   // visible span beyond the show
    const struct {
        const char* name;
        dxScrollKind kind;
        int barPosition;
        uint32_t offset, line, page, limit, expected;
    } cases[] = {
        {"line down to the limit", dxScrollKind::LineDown, 0, 584990, 25, 15000, hLimit, 585000},
        {"page down to the limit", dxScrollKind::PageDown, 0, 580000, 25, 15000, hLimit, 585000},
        {"page up to 0", dxScrollKind::PageUp, 0, 10000, 25, 15000, hLimit, 0},
        {"line up at 0", dxScrollKind::LineUp, 0, 0, 25, 15000, hLimit, 0},
        {"line down", dxScrollKind::LineDown, 999, 1000, 25, 15000, hLimit, 1025},
        {"line up", dxScrollKind::LineUp, 999, 1000, 25, 15000, hLimit, 975},
        {"page down", dxScrollKind::PageDown, 999, 1000, 25, 15000, hLimit, 16000},
        {"thumb track", dxScrollKind::ThumbTrack, 123456, 1000, 25, 15000, hLimit, 123456},
        {"thumb track past the limit", dxScrollKind::ThumbTrack, 590000, 0, 25, 15000, hLimit,
         585000},
        {"thumb track below 0", dxScrollKind::ThumbTrack, -5, 1000, 25, 15000, hLimit, 0},
        {"top keeps the offset", dxScrollKind::Top, 0, 4000, 25, 15000, hLimit, 4000},
        {"bottom keeps the offset", dxScrollKind::Bottom, 585000, 4000, 25, 15000, hLimit, 4000},
        {"release keeps the offset", dxScrollKind::ThumbRelease, 9, 4000, 25, 15000, hLimit, 4000},
        {"line up from beyond the limit", dxScrollKind::LineUp, 0, 590000, 25, 15000, hLimit,
         585000},
        {"no upper limit when all fits", dxScrollKind::PageDown, 0, 0, 10000, 6000000, noLimit,
         6000000},
        {"a limit of 0 pins", dxScrollKind::LineDown, 0, 0, 25, 15000, 0, 0},
        {"channel down to the limit", dxScrollKind::LineDown, 0, 2027, 1, 20, vLimit, 2028},
        {"channel page down", dxScrollKind::PageDown, 0, 2020, 1, 20, vLimit, 2028},
        {"channel page up", dxScrollKind::PageUp, 0, 15, 1, 20, vLimit, 0},
        {"channel line up", dxScrollKind::LineUp, 0, 15, 1, 20, vLimit, 14},
    };
    // Only a thumb track takes the bar position; the 999 in the line and page cases is there to
    // show that it is ignored. Steps are clamped at both ends without wrapping: 584990 + 25 stops
    // at 585000, and 10000 - 15000 stops at 0. An offset already beyond the limit is pulled back
    // even by a step up, 589975 to 585000.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(dxScrollOffset(c.kind, c.barPosition, c.offset, c.line, c.page, c.limit),
                  c.expected);
    }
}

TEST(ViewMarkers, ReachOfAPress) {
    // 25 ms per column, the visible span 15000 ms (600 columns).
    const struct {
        const char* name;
        int x;
        uint32_t time, offset;
        bool grabs;
    } cases[] = {
        {"25 left of column 200", 275, 5000, 0, true},
        {"25 right of column 200", 325, 5000, 0, true},
        {"26 left of column 200", 274, 5000, 0, false},
        {"26 right of column 200", 326, 5000, 0, false},
        {"marker at 0, press at 100", 100, 0, 0, true},
        {"marker at 0, press at 125", 125, 0, 0, true},
        {"marker at 0, press at 126", 126, 0, 0, false},
        {"label column never", 99, 0, 0, false},
        {"left of the panel never", -5, 0, 0, false},
        {"column 10, press at 100", 100, 250, 0, true},
        {"column 10, press at 135", 135, 250, 0, true},
        {"exactly at the visible end", 700, 15000, 0, true},
        {"beyond the visible end", 700, 15001, 0, false},
        {"scrolled, at the offset", 100, 1000, 1000, true},
        {"earlier than the offset", 100, 999, 1000, false},
    };
    // A press grabs a marker up to 25 pixels to either side of its column, both ends included.
    // Time 5000 is at x = 100 + 200 = 300, so 275 and 325 grab while 274 and 326 do not. The label
    // column is excluded even within reach: 99 is one pixel from a marker at 100. The marker's
    // time must also lie between the offset and the offset plus the visible span, both included.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(dxCheckTimePosition(c.x, c.time, c.offset, 15000, 25), c.grabs);
    }
}

// When the markers trade places, the drag mode changes sides with them, so the mouse keeps hold of
// the same time: a start marker dragged from below 1000 to 5000 becomes the end marker and is
// dragged on as such.
TEST(ViewMarkers, OrderSwapsTheMarkersAndTheDragTogether) {
    const struct {
        dxMarkers before;
        bool swapped;
        dxMarkers after;
    } cases[] = {
        {{1000, 5000, dxDragMode::Start}, false, {1000, 5000, dxDragMode::Start}},
        // Equal markers are in order: a press on both keeps the start marker.
        {{2500, 2500, dxDragMode::Start}, false, {2500, 2500, dxDragMode::Start}},
        {{5000, 1000, dxDragMode::Start}, true, {1000, 5000, dxDragMode::End}},
        {{5000, 1000, dxDragMode::End}, true, {1000, 5000, dxDragMode::Start}},
        {{5000, 1000, dxDragMode::None}, true, {1000, 5000, dxDragMode::None}},
        {{UINT32_MAX, 0, dxDragMode::End}, true, {0, UINT32_MAX, dxDragMode::Start}},
    };
    for (const auto& c : cases) {
        // Order() changes the markers in place, so each case works on a copy and keeps its input
        // for the trace.
        dxMarkers markers = c.before;
        SCOPED_TRACE(testing::Message() << c.before.start << " " << c.before.end);
        EXPECT_EQ(markers.Order(), c.swapped);
        EXPECT_EQ(markers.start, c.after.start);
        EXPECT_EQ(markers.end, c.after.end);
        EXPECT_EQ(markers.drag, c.after.drag);
    }
}

namespace {

// Channel 0 is 10 from 0 ms, 200 from 500 ms and 50 from 900 ms; the show
// ends at 1000 ms.
class MarkerLevelShow : public ::testing::Test {
protected:
    void SetUp() override {
        dxShowBuilder builder;
        // The first argument is the time since the record before, not a time in the show: 500 +
        // 400 puts the third record at 900 ms, and the End of 100 closes the show at 1000 ms.
        builder.Compressed(0, 0, {{0, 10}})
            .Compressed(500, 0, {{0, 200}})
            .Compressed(400, 0, {{0, 50}})
            .End(100)
            .ShowLength(1000);
        ASSERT_TRUE(builder.WriteTo(m_dir.File("levels.show")));
        // A failed assertion in SetUp keeps the test body from running, so the tests can rely on a
        // loaded show.
        ASSERT_EQ(m_show.LoadShow(m_dir.File("levels.show")), 0);
    }

    TempDir m_dir;
    dxShowFile m_show;
};

}  // namespace

TEST_F(MarkerLevelShow, LevelsAtTheMarkers) {
    dxShowFileChannelWalker walker(&m_show, kChannelTotal);
    dxMarkerLevels levels;
    // The end marker is 1 ms past the record at 900, so that record's level of 50 is in effect.
    dxComputeMarkerLevels(walker, 0, 901, m_show.ShowLength(), levels);
    EXPECT_EQ(levels.start[0], 10);
    EXPECT_EQ(levels.end[0], 50);
    // Channels that no record has set report -1 rather than 0.
    EXPECT_EQ(levels.start[1], -1);
    EXPECT_EQ(levels.end[2047], -1);

    // Equal markers show the same values in both columns.
    dxComputeMarkerLevels(walker, 600, 600, m_show.ShowLength(), levels);
    // The call before left the walker at the later marker, so this also checks that it can go back
    // to an earlier time.
    EXPECT_EQ(levels.start[0], 200);
    EXPECT_EQ(levels.end[0], 200);
}

TEST_F(MarkerLevelShow, AMarkerPastTheEndShowsTheLevelsAtTheEnd) {
    // As after the traces of a view that ends at 700 ms: the walker stands at
    // the level 200 there.
    dxShowFileChannelWalker walker(&m_show, kChannelTotal);
    walker.GetTime(700);
    // Makes sure that the walker does not stand at the last level yet; otherwise the 50 expected
    // below could simply be left over.
    ASSERT_EQ(walker.GetValue(0), 200);

    dxMarkerLevels levels;
    dxComputeMarkerLevels(walker, 5000, 6000, m_show.ShowLength(), levels);
    EXPECT_EQ(levels.start[0], 50);
    EXPECT_EQ(levels.end[0], 50);

    // Puts the walker back in the middle of the show. The start marker at 600 then lies before it
    // and the end marker far past the show, so one call has to move it both ways.
    walker.GetTime(700);
    dxComputeMarkerLevels(walker, 600, 4294967295u, m_show.ShowLength(), levels);
    EXPECT_EQ(levels.start[0], 200);
    EXPECT_EQ(levels.end[0], 50);
}

// A walker without a show is valid and leaves all channels at -1. The assertions end the test at
// the first wrong channel instead of reporting thousands.
TEST(ViewMarkers, NoShowHasNoLevels) {
    dxShowFileChannelWalker walker(nullptr, kChannelTotal);
    dxMarkerLevels levels;
    dxComputeMarkerLevels(walker, 0, 1000, 0, levels);
    for (uint32_t c = 0; c < kChannelTotal; ++c) {
        ASSERT_EQ(levels.start[c], -1);
        ASSERT_EQ(levels.end[c], -1);
    }
}

// The time text the view shows is one the editor's dialogs and the tool read.
TEST(ShowTimeParse, ReadsBackTheEditorsTimeText) {
    // For instance 3723456 ms is shown as 1h02:03.4 and read back as 3723400. The largest 32-bit
    // time checks that the parser copes with four-digit hours without overflowing.
    for (const uint32_t ms : {0u, 99u, 59999u, 3723456u, 65300u, 4294967295u}) {
        const std::string text(dxFormatShowTime(ms).utf8_str());
        SCOPED_TRACE(text);
        uint32_t parsed = 0;
        std::string error;
        ASSERT_TRUE(dxParseShowTime(text, parsed, error)) << error;
        EXPECT_EQ(parsed, ms - ms % 100) << "the text holds tenths";
    }
}

// The left edge is the largest of three values: the tick less half the width, the previous label's
// right edge plus 6, and 106. For tick 200, width 70 and previous right edge 174 these are 165,
// 180 and 106, so the label starts at 180. Half of an odd width is rounded down: 300 - 61 / 2 =
// 270.
TEST(ViewGeometry, RulerLabelsBeginClearOfTheCornerAndOfEachOther) {
    const struct {
        int tickX, width, previousRight, left;
    } cases[] = {
        {100, 60, 0, 106},    // the first label begins right of the trace area's edge
        {100, 200, 0, 106},   // whatever its width
        {200, 60, 164, 170},  // centred on its tick when there is room
        {200, 70, 174, 180},  // pushed right, clear of the label before it
        {300, 61, 230, 270},  // an odd width: its extra column on the right
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dxRulerLabelLeft(c.tickX, c.width, c.previousRight), c.left)
            << c.tickX << " " << c.width << " " << c.previousRight;
    }
}
