// Wheel, keyboard and View-command arithmetic of the show view, and the
// pointer readout, without a display.
#include <gtest/gtest.h>

#include "dxShowViewGeometry.h"
#include "dxViewNavigationMath.h"

// Zoom position p, from 1 to 100, stands for p * p ms per column. The helpers tested here find the
// position nearest to a zoom, move from a zoom by a number of positions, and square a position,
// with results held to that range.
TEST(ViewZoom, SliderPositionsAndTheirSquares) {
    // Nearest square; squares of neighbours differ by an odd number, so no
    // integer zoom lies half-way.
    const std::pair<uint64_t, int> nearest[] = {
        {0, 1},
        {1, 1},
        {2, 1},
        {3, 2},
        {6, 2},
        {7, 3},
        {25, 5},
        {30, 5},
        {31, 6},
        {9900, 99},
        {9950, 100},
        {10000, 100},
        {4000000000ull, 100},
    };
    for (auto [msPerPixel, position] : nearest) {
        // For 6 the square 4 is 2 away and 9 is 3 away, so position 2 wins; for 7 the distances
        // are 3 and 2, so position 3 does.
        EXPECT_EQ(dxZoomPositionNearest(msPerPixel), position) << msPerPixel;
    }

    const struct {
        uint32_t msPerPixel;
        // A step counts from the nearest position, so 7 ms (nearest 9, position 3) goes down to 2.
        // Sums outside the range are held: 10 - 20 gives 1, and 2 + 150 gives 100.
        int steps, position;
    } steps[] = {
        {25, -1, 4}, {25, 1, 6},    {1, -1, 1},    {10000, 1, 100},
        {7, -1, 2},  {100, -20, 1}, {4, 150, 100},
    };
    for (const auto& c : steps) {
        EXPECT_EQ(dxZoomPositionStep(c.msPerPixel, c.steps), c.position)
            << c.msPerPixel << " by " << c.steps;
    }
    EXPECT_EQ(dxZoomTimePerPixel(0), 1u);
    EXPECT_EQ(dxZoomTimePerPixel(32), 1024u);
    // Positions out of range are held before squaring: 0 gives the zoom of 1, and 101 that of 100.
    EXPECT_EQ(dxZoomTimePerPixel(101), 10000u);
}

TEST(ViewZoom, FitTakesTheSmallestSquareThatHoldsTheSpan) {
    const struct {
        uint64_t span;
        int columns, position;
    } cases[] = {
        {0, 800, 1},
        {800, 800, 1},
        {801, 800, 2},
        // 27 * 27 = 729 is the nearer square to 754.7 ms per column, but at
        // 729 the last 20 seconds would not fit.
        {600000, 795, 28},
        {100000000, 800, 100},  // more than even 10 s per column holds
        {50, 0, 8},             // no columns: taken as one
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.span);
        const int position = dxZoomPositionToFit(c.span, c.columns);
        EXPECT_EQ(position, c.position);
        // The ends of the range are left out: at position 1 the next smaller square is 0, which
        // cannot be less than a span of 0, and at 100 the span may exceed what the view holds.
        if (position > 1 && position < 100) {
            const uint64_t columns = uint64_t(std::max(c.columns, 1));
            EXPECT_GE(uint64_t(position) * position * columns, c.span);
            EXPECT_LT(uint64_t(position - 1) * (position - 1) * columns, c.span);
        }
    }

    // Position 28 gives 784 * 795 = 623280 ms, enough for the 600000 ms span, while 27 gives only
    // 729 * 795 = 579555 ms.
    const dxZoomView fit = dxZoomToFit(600000, 795);
    EXPECT_EQ(fit.position, 28);
    EXPECT_EQ(fit.timePerPixel, 784u);
    EXPECT_EQ(fit.timeOffset, 0u);
    EXPECT_EQ(dxZoomToFit(0, 795).timePerPixel, 1u);
}

TEST(ViewZoom, SelectionIsCentredWithAMarginAndHeldByTheLimit) {
    const struct {
        const char* name;
        uint32_t start, end, range;
        int position;
        // The offset is the selection's middle less half the visible span, then held between 0 and
        // range less visible span. At 16 ms per column 12800 ms are visible: "at the start" gives
        // 5000 - 6400, held to 0, and "at the end" gives 595000 - 6400 = 588600, held to 587200. A
        // single moment gets position 1, so 5000 - 400 = 4600.
        uint32_t offset;
    } cases[] = {
        // 10 s plus 2 x 0.5 s margin in 800 columns: 13.75 ms, so 16 ms per
        // column; 12.8 s visible, 1.4 s on either side.
        {"middle", 10000, 20000, 600000, 4, 8600},
        {"markers the other way round", 20000, 10000, 600000, 4, 8600},
        {"at the start", 0, 10000, 600000, 4, 0},
        {"at the end", 590000, 600000, 600000, 4, 587200},
        {"one moment", 5000, 5000, 600000, 1, 4600},
        {"longer than the show at 10 s per column", 0, 4000000000u, 600000, 100, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const dxZoomView view = dxZoomToSelection(c.start, c.end, c.range, 800);
        EXPECT_EQ(view.position, c.position);
        EXPECT_EQ(view.timePerPixel, uint32_t(c.position * c.position));
        EXPECT_EQ(view.timeOffset, c.offset);
    }
    // Both markers lie inside the trace area with room to spare.
    const dxZoomView view = dxZoomToSelection(123456, 345678, 600000, 800);
    const uint64_t visible = 800ull * view.timePerPixel;
    // A twentieth of the selection is the margin asked for on each side; rounding the zoom up to a
    // square can only widen it.
    EXPECT_GE(123456u - view.timeOffset, (345678u - 123456u) / 20);
    EXPECT_GE(view.timeOffset + visible - 345678u, (345678u - 123456u) / 20);
}

TEST(ViewScrolling, NavigationLimitsAndSteps) {
    // The limit is the show's length less the visible span, the last offset at which the view
    // still ends with the show.
    EXPECT_EQ(dxNavigationLimit(600000, 15000), 585000u);
    EXPECT_EQ(dxNavigationLimit(600000, 600000), 0u);
    // Everything visible: pinned to 0, never a wrapped limit.
    EXPECT_EQ(dxNavigationLimit(600000, 6000000), 0u);
    EXPECT_EQ(dxClampOffset(-5, 100), 0u);
    EXPECT_EQ(dxClampOffset(101, 100), 100u);
    // The offset comes in as a signed 64-bit value, so sums below 0 or above the 32-bit range are
    // clamped instead of wrapping.
    EXPECT_EQ(dxClampOffset(int64_t(1) << 40, UINT32_MAX), UINT32_MAX);

    // A step is a tenth of the visible span, but at least one column's time.
    EXPECT_EQ(dxTimeStep(15000, 25), 1500u);
    EXPECT_EQ(dxTimeStep(0, 25), 25u) << "a panel without columns still moves";
}

TEST(ViewScrolling, WheelNotchesAndTheirFractions) {
    struct Turn {
        int rotation, steps;
    };
    const struct {
        const char* name;
        int stepsPerNotch;
        std::vector<Turn> turns;
    } cases[] = {
        {"notch of three rows", 3, {{120, 3}, {-120, -3}, {240, 6}}},
        {"touchpad thirds add up", 1, {{40, 0}, {40, 0}, {40, 1}, {40, 0}}},
        {"rows from thirds", 3, {{40, 1}, {40, 1}, {-40, -1}}},
        {"a turn back drops the rest", 1, {{100, 0}, {-100, 0}, {-20, -1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The unused part of a notch is carried from turn to turn within a case. In the last case
        // 100 is left over, the reversal drops it and leaves -100, and -20 more completes a notch
        // backwards.
        int remainder = 0;
        for (const Turn& turn : c.turns) {
            EXPECT_EQ(dxWheelSteps(remainder, turn.rotation, 120, c.stepsPerNotch), turn.steps)
                << "rotation " << turn.rotation;
        }
    }
    // A delta of 0 cannot be divided by: the call yields no steps and also clears the 50 left
    // over.
    int remainder = 50;
    EXPECT_EQ(dxWheelSteps(remainder, 120, 0, 1), 0) << "no wheel delta";
    EXPECT_EQ(remainder, 0);
}

TEST(ViewScrolling, ZoomKeepsTheAnchorTimeInItsColumn) {
    // 10000 ms in column 200; at 16 ms per column the offset is 6800.
    EXPECT_EQ(dxAnchoredTimeOffset(10000, 200, 16, 585000), 6800u);
    EXPECT_EQ(6800u + 200u * 16u, 10000u);
    // 1000 - 200 * 16 is negative, so the offset stops at 0 and the anchor time moves out of its
    // column.
    EXPECT_EQ(dxAnchoredTimeOffset(1000, 200, 16, 585000), 0u) << "floor";
    EXPECT_EQ(dxAnchoredTimeOffset(599000, 10, 16, 587200), 587200u) << "limit";

    const std::pair<int, int> anchors[] = {{50, 0}, {100, 0}, {350, 250}, {899, 799}, {950, 799}};
    for (auto [x, column] : anchors) {
        // The trace area starts at x 100, and pointers outside it anchor at its first or last
        // column: 950 - 100 = 850 becomes 799.
        EXPECT_EQ(dxZoomAnchorColumn(x, 800), column) << x;
    }
    EXPECT_EQ(dxZoomAnchorColumn(300, 0), 0);
}

TEST(ViewScrolling, MarkerStandsAQuarterIntoTheTraceArea) {
    // 800 columns at 25 ms: column 200 is 5000 ms in.
    EXPECT_EQ(dxMarkerViewOffset(60000, 800, 25, 580000), 55000u);
    EXPECT_EQ(dxMarkerViewOffset(1000, 800, 25, 580000), 0u);
    EXPECT_EQ(dxMarkerViewOffset(599000, 800, 25, 580000), 580000u);
    // Without columns the quarter is 0, so the view starts at the marker itself.
    EXPECT_EQ(dxMarkerViewOffset(3000, 0, 25, 580000), 3000u);
}

TEST(PointerReadout, TargetsAndTexts) {
    // A 905 x 530 client: 800 trace columns, 20 whole rows.
    const struct {
        const char* name;
        int x, y;
        uint32_t channelOffset;
        // A level of -1 means the channel has not been set yet and is shown as "-".
        int level;
        const char* text;
    } cases[] = {
        {"label column", 99, 60, 0, 7, ""},
        {"right margin", 900, 60, 0, 7, ""},
        {"below the panel", 300, 530, 0, 7, ""},
        {"ruler: the time alone", 100, 10, 0, 7, "0h00:10.0"},
        {"first row", 100, 25, 0, 128, "0h00:10.0  1.1 = 128"},
        {"second row, scrolled", 580, 53, 512, 0, "0h00:22.0  2.2 = 0"},
        {"no level yet", 899, 524, 0, -1, "0h00:29.9  1.20 = -"},
        {"part row below the last whole one", 300, 526, 0, 7, "0h00:15.0"},
        {"row past the last channel", 300, 300, 2040, 7, "0h00:15.0"},
        {"last channel", 300, 200, 2040, 255, "0h00:15.0  4.512 = 255"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Time is 10000 + (x - 100) * 25, so x 899 gives 29975 ms, cut to 29.9 s. Rows are 25 px
        // high from y 25, so y 53 is row 1, and with offset 512 that is channel 513, shown as 2.2.
        const dxPointerTarget target =
            dxPointerTargetAt(c.x, c.y, 905, 530, 10000, 25, c.channelOffset);
        EXPECT_EQ(dxPointerReadoutText(target, c.level), c.text);
    }
    // Past the show's end no level is read out, over a row or the ruler.
    for (int y : {60, 10}) {
        dxPointerTarget past = dxPointerTargetAt(300, y, 905, 530, 10000, 25, 0);
        // The target is worked out without the show's length, so the mark for a time past the end
        // is set on it separately.
        past.pastEnd = true;
        EXPECT_EQ(dxPointerReadoutText(past, 7), "0h00:15.0  past the end") << y;
    }
}
