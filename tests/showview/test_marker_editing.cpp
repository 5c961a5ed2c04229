// Rules of editing the markers, without a display: grabbing, dragging with
// the grab kept, scrolling at the edges, nudges, record times, and the exact
// time and zoom texts.
#include <algorithm>
#include <set>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "dxMarkerEditing.h"
#include "dxShowViewGeometry.h"
#include "dxViewNavigationMath.h"

using namespace testing_support;

TEST(MarkerGrab, WhereAPressGrabsAMarker) {
    const dxDragMode N = dxDragMode::None, S = dxDragMode::Start, E = dxDragMode::End;
    const struct {
        int x;
        uint32_t start, end, offset, msPerPixel;
        int width;
        dxDragMode grabbed;
    } cases[] = {
        // Start at 0 stands in column 100; its line's left pixel is x 99.
        {99, 0, 10000, 0, 25, 1000, S},
        {98, 0, 10000, 0, 25, 1000, N},
        {125, 0, 10000, 0, 25, 1000, S},
        {126, 0, 10000, 0, 25, 1000, N},
        // The nearer line wins; the start on a tie.
        {130, 30, 80, 0, 1, 2000, S},
        {160, 30, 80, 0, 1, 2000, E},
        {155, 30, 80, 0, 1, 2000, S},
        {100, 0, 0, 0, 25, 1000, S},
        // A line in the last columns, past the trace area's right edge
        // (columns 100..994 of a 1000 px panel), is still drawn and grabbed.
        {999, 0, 22475, 0, 25, 1000, E},
        {975, 0, 22475, 0, 25, 1000, E},
        {973, 0, 22475, 0, 25, 1000, N},
        // Not drawn: left of the view, or right of the client width.
        {100, 0, 25000, 1000, 25, 1000, N},
        {999, 0, 22500, 0, 25, 1000, N},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dxGrabMarkerAt(c.x, c.start, c.end, c.offset, c.msPerPixel, c.width), c.grabbed)
            << "x " << c.x << ", markers " << c.start << " and " << c.end;
    }
}

TEST(MarkerDrag, KeepsTheGrabAndStaysInTheShow) {
    // Grabbed 10 columns right of a line at 5000 ms (25 ms per column, view
    // from 0): the first column of motion moves it by one column, not onto
    // the pointer.
    const int64_t press = dxColumnTime(310, 0, 25);
    EXPECT_EQ(dxDraggedMarkerTime(5000, press, dxColumnTime(311, 0, 25), 60000), 5025u);
    EXPECT_EQ(dxDraggedMarkerTime(5000, press, dxColumnTime(310, 0, 25), 60000), 5000u);
    // A marker between columns keeps its milliseconds.
    EXPECT_EQ(dxDraggedMarkerTime(5013, press, dxColumnTime(300, 0, 25), 60000), 4763u);
    // The view scrolled by 2000 ms under a still pointer moves the marker too.
    EXPECT_EQ(dxDraggedMarkerTime(5000, press, dxColumnTime(310, 2000, 25), 60000), 7000u);
    // Held to the show, on both sides.
    EXPECT_EQ(dxDraggedMarkerTime(5000, press, dxColumnTime(0, 0, 25), 60000), 0u);
    EXPECT_EQ(dxDraggedMarkerTime(5000, press, dxColumnTime(4000, 0, 25), 60000), 60000u);
    EXPECT_EQ(dxDraggedMarkerTime(0, press, dxColumnTime(400, 0, 25), 0), 0u);
    // Column times left of the trace area are negative, not wrapped.
    EXPECT_EQ(dxColumnTime(99, 0, 25), -25);
    EXPECT_EQ(dxColumnTime(4000, UINT32_MAX, 10000), int64_t(UINT32_MAX) + 39000000);
}

TEST(MarkerDrag, EdgeScrollGrowsWithTheDistance) {
    // Trace columns 100..899.
    const std::pair<int, int> cases[] = {
        {100, 0},
        {899, 0},
        {500, 0},
        {99, -1},
        {96, -1},
        {95, -2},
        {900, 1},
        {904, 2},
        {940, 11},
        {-40, -35},
        {5000, kMaxEdgeScrollColumns},
        {-3000, -kMaxEdgeScrollColumns},
    };
    for (auto [x, columns] : cases) {
        EXPECT_EQ(dxEdgeScrollColumns(x, 800), columns) << "x " << x;
    }
}

TEST(MarkerNudge, OneColumnHeldToTheShow) {
    EXPECT_EQ(dxNudgeByColumn(5000, 1, 25, 6000), 5025u);
    EXPECT_EQ(dxNudgeByColumn(5013, -1, 25, 6000), 4988u);
    EXPECT_EQ(dxNudgeByColumn(10, -1, 25, 6000), 0u);
    EXPECT_EQ(dxNudgeByColumn(5990, 1, 25, 6000), 6000u);
    EXPECT_EQ(dxNudgeByColumn(0, 1, 10000, 0), 0u);
}

namespace {

// Record times found by reading every record header in turn.
std::vector<uint32_t> ScannedRecordTimes(const dxShowFile& show) {
    std::vector<uint32_t> times;
    uint32_t offset = 0, time = 0;
    while (uint64_t(offset) + dxShowFile::kRecordHeaderSize <= show.RecordAreaSize()) {
        const unsigned char* record = show.Records() + offset;
        if (dxReadU16(record + 6) == 0) {
            break;
        }
        time += dxReadU32(record);
        times.push_back(time);
        offset += dxShowFile::kRecordHeaderSize + dxReadU16(record + 4);
    }
    return times;
}

}  // namespace

TEST(RecordTimes, SmallShowAroundEveryRecord) {
    TempDir dir;
    // Records at 0, 1000, 1000, 2500 and 4000; the show ends at 3000.
    dxShowBuilder builder;
    builder.Compressed(0, 0, {{0, 1}})
        .Compressed(1000, 1, {{0, 2}})
        .Compressed(0, 2, {{0, 3}})
        .Compressed(1500, 0, {{0, 4}})
        .Compressed(1500, 0, {{0, 5}})
        .End()
        .ShowLength(3000);
    ASSERT_TRUE(builder.WriteTo(dir.File("small.show")));
    dxShowFile show;
    ASSERT_EQ(show.LoadShow(dir.File("small.show")), 0);

    const struct {
        uint32_t time;
        bool hasPrevious;
        uint32_t previous;
        bool hasNext;
        uint32_t next;
        uint32_t nearest;
    } cases[] = {
        {0, false, 0, true, 1000, 0},
        {1, true, 0, true, 1000, 0},
        {999, true, 0, true, 1000, 1000},
        {1000, true, 0, true, 2500, 1000},
        {1001, true, 1000, true, 2500, 1000},
        {1750, true, 1000, true, 2500, 1000},
        {1751, true, 1000, true, 2500, 2500},
        // 4000 lies past the show's end: no record after 2500.
        {2500, true, 1000, false, 0, 2500},
        {3000, true, 2500, false, 0, 2500},
        {UINT32_MAX, true, 2500, false, 0, 2500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        uint32_t found = 12345;
        ASSERT_EQ(dxPreviousRecordTime(show, c.time, found), c.hasPrevious);
        if (c.hasPrevious) {
            EXPECT_EQ(found, c.previous);
        }
        ASSERT_EQ(dxNextRecordTime(show, c.time, found), c.hasNext);
        if (c.hasNext) {
            EXPECT_EQ(found, c.next);
        }
        ASSERT_TRUE(dxNearestRecordTime(show, c.time, found));
        EXPECT_EQ(found, c.nearest);
    }

    dxShowFile empty;
    uint32_t found = 0;
    EXPECT_FALSE(dxPreviousRecordTime(empty, 100, found));
    EXPECT_FALSE(dxNextRecordTime(empty, 0, found));
    EXPECT_FALSE(dxNearestRecordTime(empty, 0, found));
}

TEST(RecordTimes, AgreeWithAScanOfALongShowWithCheckpoints) {
    TempDir dir;
    dxShowBuilder builder;
    uint32_t seed = 7;
    for (int i = 0; i < 3000; ++i) {
        seed = seed * 1103515245u + 12345u;
        builder.Compressed(i == 0 ? 0 : (seed >> 16) % 90, uint8_t(i % 4), {{i % 512u, 1}});
    }
    builder.End().ShowLength(builder.LastTime() + 10);
    ASSERT_TRUE(builder.WriteTo(dir.File("long.show")));
    dxShowFile show;
    show.SetCheckpointSpacing(512);
    ASSERT_EQ(show.LoadShow(dir.File("long.show")), 0);
    FillCheckpoints(show);
    ASSERT_GT(show.Checkpoints().Count(), 10u);

    const std::vector<uint32_t> times = ScannedRecordTimes(show);
    for (uint32_t t = 0; t <= show.ShowLength(); t += 37) {
        SCOPED_TRACE(t);
        auto after = std::upper_bound(times.begin(), times.end(), t);
        auto before = std::lower_bound(times.begin(), times.end(), t);
        uint32_t found = 0;
        ASSERT_EQ(dxNextRecordTime(show, t, found), after != times.end());
        if (after != times.end()) {
            EXPECT_EQ(found, *after);
        }
        ASSERT_EQ(dxPreviousRecordTime(show, t, found), before != times.begin());
        if (before != times.begin()) {
            EXPECT_EQ(found, *(before - 1));
        }
    }
}

TEST(MarkerTexts, ExactTimesAndZoomLabels) {
    const std::pair<uint32_t, const char*> times[] = {
        {0, "0h00:00.0"},
        {65300, "0h01:05.3"},
        {65325, "0h01:05.3 (65 325 ms)"},
        {7, "0h00:00.0 (7 ms)"},
        {999, "0h00:00.9 (999 ms)"},
        {3723456, "1h02:03.4 (3 723 456 ms)"},
        {UINT32_MAX, "1193h02:47.2 (4 294 967 295 ms)"},
    };
    for (auto [ms, text] : times) {
        EXPECT_EQ(dxExactShowTime(ms), text);
    }
    const std::pair<uint32_t, const char*> zooms[] = {
        {1, "1 ms/px"},     {25, "25 ms/px"},   {961, "961 ms/px"}, {1024, "1.0 s/px"},
        {1225, "1.2 s/px"}, {1950, "2.0 s/px"}, {9801, "9.8 s/px"}, {10000, "10.0 s/px"},
    };
    for (auto [ms, text] : zooms) {
        EXPECT_EQ(dxZoomLabel(ms), text);
    }
}

TEST(MarkerTexts, EveryZoomTextOnceAndTheWidestOfThem) {
    const std::vector<wxString> texts = dxZoomLabels();
    // Every position's text, none twice.
    for (int position = kZoomFirstPosition; position <= kZoomLastPosition; ++position) {
        const wxString text = dxZoomLabel(dxZoomTimePerPixel(position));
        EXPECT_NE(std::find(texts.begin(), texts.end(), text), texts.end()) << text;
    }
    EXPECT_EQ(std::set<wxString>(texts.begin(), texts.end()).size(), texts.size());
    EXPECT_EQ(texts.front(), "1 ms/px");
    EXPECT_EQ(texts.back(), "10.0 s/px");
    EXPECT_NE(std::find(texts.begin(), texts.end(), "961 ms/px"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "576 ms/px"), texts.end());

    // Widths of a font where digits are narrow and '.' narrower still.
    const auto width = [](const wxString& text) {
        int sum = 0;
        for (wxUniChar c : text) {
            sum += c == '.' ? 2 : (c >= '0' && c <= '9') ? 6 : 9;
        }
        return sum;
    };
    // "961 ms/px" is as wide; the first of equal ones wins.
    EXPECT_EQ(dxWidestText(texts, width), "100 ms/px");
    EXPECT_EQ(dxWidestText({"a", "bb", "cc", "d"},
                           [](const wxString& text) { return int(text.length()); }),
              "bb");
    EXPECT_EQ(dxWidestText({}, width), "");
}
