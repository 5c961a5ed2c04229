// The rules behind the rows of channels in use, the label column's font and
// the show's end: no display needed.
#include <gtest/gtest.h>

#include "dxRowMap.h"
#include "dxShowLabelFit.h"

namespace {

dxChannelSet Channels(std::initializer_list<uint32_t> channels) {
    dxChannelSet set;
    for (uint32_t c : channels) {
        set.set(c);
    }
    return set;
}

}  // namespace

TEST(RowMap, EveryChannelOrOnlyThoseInUse) {
    const dxRowMap all;
    EXPECT_TRUE(all.ShowsAll());
    EXPECT_EQ(all.Rows(), 2048u);
    EXPECT_EQ(all.Channel(517), 517u);
    EXPECT_EQ(all.RowAtOrAfter(517), 517u);
    EXPECT_EQ(all.RowAtOrAfter(5000), 2048u);

    const dxRowMap used(Channels({2047, 3, 700, 512}));
    EXPECT_FALSE(used.ShowsAll());
    ASSERT_EQ(used.Rows(), 4u);
    EXPECT_EQ(used.Channel(0), 3u);
    EXPECT_EQ(used.Channel(1), 512u);
    EXPECT_EQ(used.Channel(2), 700u);
    EXPECT_EQ(used.Channel(3), 2047u);
    const struct {
        uint32_t channel, row;
        bool shown;
    } cases[] = {{0, 0, false},  {3, 0, true},    {4, 1, false},
                 {700, 2, true}, {701, 3, false}, {2047, 3, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.channel);
        EXPECT_EQ(used.RowAtOrAfter(c.channel), c.row);
        EXPECT_EQ(used.Shows(c.channel), c.shown);
    }
    EXPECT_NE(used, all);
    EXPECT_EQ(used, dxRowMap(Channels({3, 512, 700, 2047})));

    const dxRowMap none{dxChannelSet()};
    EXPECT_EQ(none.Rows(), 0u);
    EXPECT_EQ(none.RowAtOrAfter(0), 0u);
    EXPECT_FALSE(none.Shows(0));
    EXPECT_NE(none, all);
}

TEST(RowMap, DrawnRowsStopAtTheLastRow) {
    const dxRowMap used(Channels({1, 2, 3, 4, 5}));
    EXPECT_EQ(dxDrawnRowsOf(&used, 27, 0), 5u);
    EXPECT_EQ(dxDrawnRowsOf(&used, 27, 3), 2u);
    EXPECT_EQ(dxDrawnRowsOf(&used, 27, 5), 0u);
    EXPECT_EQ(dxDrawnRowsOf(&used, 2, 1), 2u);
    EXPECT_EQ(dxDrawnRowsOf(nullptr, 27, 2040), 8u);
    EXPECT_EQ(dxChannelOfRow(&used, 4), 5u);
    EXPECT_EQ(dxChannelOfRow(nullptr, 4), 4u);
    EXPECT_EQ(dxChannelsInUseText(Channels({1, 2, 3, 4, 5})), "5 of 2048 channels in use");
}

TEST(LabelFit, TextsStayClearOfTheNextColumn) {
    // Label from x 5 up to the start levels at 40, levels 25 pixels apart,
    // the separator's line from x 95; four clear pixels before each.
    const struct {
        int label, level;
        bool fits;
    } cases[] = {{31, 21, true}, {32, 21, false}, {31, 22, false}, {0, 0, true}, {20, 40, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.label << ", " << c.level);
        EXPECT_EQ(dxLabelWidthsFit({c.label, c.level}), c.fits);
    }
}

TEST(LabelFit, LargestSizeThatFits) {
    // Widths that grow with the size, like a font's: 4 px a point for the
    // label, 3 for the level, so 7 pt is the largest that fits.
    std::vector<int> asked;
    const auto measure = [&asked](int size) {
        asked.push_back(size);
        return dxLabelWidths{4 * size, 3 * size - 1};
    };
    EXPECT_EQ(dxFitLabelPointSize(10, 5, measure), 7);
    EXPECT_EQ(asked, (std::vector<int>{10, 9, 8, 7}));

    EXPECT_EQ(dxFitLabelPointSize(10, 5, [](int) { return dxLabelWidths{10, 10}; }), 10);
    // Nothing fits: the smallest size, which is not measured.
    asked.clear();
    EXPECT_EQ(dxFitLabelPointSize(10, 5,
                                  [&asked](int size) {
                                      asked.push_back(size);
                                      return dxLabelWidths{100, 100};
                                  }),
              5);
    EXPECT_EQ(asked, (std::vector<int>{10, 9, 8, 7, 6}));
}

TEST(ShowEnd, FirstColumnPastTheEnd) {
    const struct {
        uint32_t timeOffset, timePerPixel, showLength;
        int64_t column;
    } cases[] = {
        {0, 25, 1000, 41},                // column 40 shows 1000 ms, the show's last moment
        {0, 25, 1024, 41},                // column 40 shows 1000, 41 shows 1025
        {0, 25, 0, 1},                    // a show of length 0 has column 0
        {975, 25, 1000, 2},               // scrolled
        {1001, 25, 1000, 0},              // the view starts past the end
        {0, 1, 4294967295u, 4294967296},  // no column time wraps back into the show
        {4294967000u, 10000, 4294967295u, 1},
        {500, 0, 1000, INT64_MAX},  // every column at 500 ms
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.timeOffset << " + n * " << c.timePerPixel << " past " << c.showLength);
        EXPECT_EQ(dxFirstColumnPastEnd(c.timeOffset, c.timePerPixel, c.showLength), c.column);
    }
}
