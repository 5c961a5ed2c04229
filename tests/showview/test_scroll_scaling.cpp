// The scroll bars' values scaled into the toolkit's int range, and the way
// back from a bar position to an offset, for shows up to 2^32 - 1 ms.
#include <climits>

#include <gtest/gtest.h>

#include "dxShowViewGeometry.h"

namespace {

constexpr uint32_t kLongest = 4294967295u;

TEST(ScrollBarScale, SmallestPowerOfTwoBelowTheBarUnits) {
    const struct {
        uint32_t total, thumb, scale;
    } cases[] = {
        {0, 0, 1},
        {600000, 60000, 1},
        {1000000, 100000, 1},
        {uint32_t(kScrollBarUnits) - 1, 0, 1},
        {uint32_t(kScrollBarUnits) - 10, 10, 2},
        {uint32_t(kScrollBarUnits), 0, 2},
        {uint32_t(2 * kScrollBarUnits), 0, 4},
        {kLongest, 0, 4},
        // 4724464024 ms of range and thumb: 8 ms per bar unit.
        {kLongest, kLongest / 10, 8},
        {kLongest, kLongest, 8},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dxScrollBarScale(c.total, c.thumb), c.scale) << c.total << " + " << c.thumb;
    }
}

TEST(ScrollBarSetting, OrdinaryBarsCountUnscaled) {
    // The 600000 ms show in a 705 x 525 client area at 25 ms per column.
    const dxScrollBarSetting horizontal = dxHorizontalScrollBarSetting(0, 600000, 15000);
    EXPECT_EQ(horizontal.scale, 1u);
    EXPECT_EQ(horizontal.position, 0);
    EXPECT_EQ(horizontal.thumb, 60000);
    EXPECT_EQ(horizontal.range, 645000);
    const dxScrollBarSetting vertical = dxVerticalScrollBarSetting(7, 2048, 20);
    EXPECT_EQ(vertical.scale, 1u);
    EXPECT_EQ(vertical.position, 7);
    EXPECT_EQ(vertical.thumb, 409);
    EXPECT_EQ(vertical.range, 2437);
    // Everything fits: the range does not exceed the thumb, so the bar hides.
    const dxScrollBarSetting empty = dxHorizontalScrollBarSetting(0, 0, 15000);
    EXPECT_LE(empty.range, empty.thumb);
    const dxScrollBarSetting shortShow = dxHorizontalScrollBarSetting(0, 600000, 6000000);
    EXPECT_LE(shortShow.range, shortShow.thumb);
    const dxScrollBarSetting tallPanel = dxVerticalScrollBarSetting(0, 2048, 3000);
    EXPECT_LE(tallPanel.range, tallPanel.thumb);
}

// Over shows of every size, the bar's values fit an int, the bar stays
// shown, its last position stands for the scroll limit exactly and a thumb
// track there reaches the limit.
TEST(ScrollBarSetting, LastBarPositionIsTheScrollLimit) {
    const struct {
        uint32_t total, visible;
    } cases[] = {
        {600000, 15000},      {uint32_t(kScrollBarUnits), 15000},
        {3000000000u, 19875}, {kLongest, 15000},
        {kLongest, 19875},    {kLongest, 7950000},
        {kLongest, 1},        {kLongest - 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.total << " ms, " << c.visible << " visible");
        const uint32_t limit = dxScrollLimit(c.total, c.visible);
        const dxScrollBarSetting bar = dxHorizontalScrollBarSetting(limit, c.total, c.visible);
        EXPECT_GT(bar.thumb, 0);
        EXPECT_GT(bar.range, bar.thumb);
        EXPECT_LT(int64_t(bar.range), int64_t(kScrollBarUnits));
        const int last = bar.range - bar.thumb;
        EXPECT_EQ(bar.position, last) << "the offset at the limit shows the thumb at the end";
        EXPECT_GE(uint64_t(last) * bar.scale, limit);
        EXPECT_LT(uint64_t(last - 1) * bar.scale, limit);

        const auto track = [&](int position, uint32_t from) {
            return dxScaledScrollOffset(dxScrollKind::ThumbTrack, position, bar.scale, from, 25,
                                        c.visible, limit);
        };
        EXPECT_EQ(track(last, 0), limit);
        EXPECT_EQ(track(INT_MAX, 0), limit);
        EXPECT_EQ(track(0, limit), 0u);
        EXPECT_EQ(track(-5, limit), 0u);
        // Every other bar position lands on a whole bar unit before the limit.
        EXPECT_EQ(track(last - 1, 0), uint32_t(last - 1) * bar.scale);
    }
}

// The show of 2^32 - 1 ms, whose range wrapped past 2^32 before the bar
// was scaled and hid the bar.
TEST(ScrollBarSetting, LongestShow) {
    const dxScrollBarSetting bar = dxHorizontalScrollBarSetting(0, kLongest, 19875);
    EXPECT_EQ(bar.scale, 8u);
    EXPECT_EQ(bar.position, 0);
    EXPECT_EQ(bar.thumb, 53687091);              // 429496729 / 8
    EXPECT_EQ(bar.range, 536868428 + 53687091);  // ceil(4294947420 / 8) + thumb
    EXPECT_EQ(dxHorizontalScrollBarSetting(1, kLongest, 19875).position, 1);
    EXPECT_EQ(dxHorizontalScrollBarSetting(8, kLongest, 19875).position, 1);
    EXPECT_EQ(dxHorizontalScrollBarSetting(9, kLongest, 19875).position, 2);
    EXPECT_EQ(dxHorizontalScrollBarSetting(kLongest, kLongest, 19875).position, 536870912);
}

TEST(ScrollBarSetting, PositionsOfScaledOffsets) {
    const struct {
        uint32_t offset, scale;
        int position;
    } cases[] = {
        {0, 1, 0},
        {kLongest, 1, INT_MAX},
        {0x80000000u, 1, INT_MAX},
        {0x7FFFFFFFu, 1, INT_MAX},
        {16, 8, 2},
        {17, 8, 3},
        {kLongest, 8, 536870912},
        {kLongest, 2, 2147483647},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dxScrollBarPosition(c.offset, c.scale), c.position)
            << c.offset << " / " << c.scale;
    }
}

// Line and page steps count in ms whatever the scale; only a thumb track
// reads the bar.
TEST(ScaledScrollOffset, StepsIgnoreTheScale) {
    const uint32_t limit = kLongest - 19875;
    const struct {
        dxScrollKind kind;
        uint32_t from, to;
    } cases[] = {
        {dxScrollKind::LineDown, 1000, 1025},
        {dxScrollKind::LineUp, 1000, 975},
        {dxScrollKind::LineUp, 10, 0},
        {dxScrollKind::PageDown, limit - 100, limit},
        {dxScrollKind::PageUp, limit, limit - 19875},
        {dxScrollKind::LineDown, limit, limit},
        {dxScrollKind::Bottom, 1000, 1000},
        {dxScrollKind::Top, limit, limit},
        {dxScrollKind::ThumbRelease, 1234, 1234},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dxScaledScrollOffset(c.kind, 999, 8, c.from, 25, 19875, limit), c.to)
            << int(c.kind) << " from " << c.from;
    }
}

// A column past 2^32 ms shows a wrapped time on the ruler.
TEST(ColumnTime, WrapsPastTheLongestShow) {
    const uint32_t offset = kLongest - 19875;  // the limit at 25 ms over 795 columns
    EXPECT_EQ(dxTimeOfColumn(100 + 795, offset, 25), kLongest);
    EXPECT_EQ(dxTimeOfColumn(900, offset, 25), 124u);
    EXPECT_EQ(dxFormatShowTime(dxTimeOfColumn(900, offset, 25)), "0h00:00.1");
    EXPECT_EQ(dxFormatShowTime(dxTimeOfColumn(100, offset, 25)), "1193h02:27.4");
}

}  // namespace
