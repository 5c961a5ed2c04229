// The trace pass and the channel area's bands with their rows split between
// the caller and threads of their own (also run under ThreadSanitizer),
// and the task thread beneath them.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>

#include "dxChannelBands.h"
#include "dxRaster.h"
#include "dxShowViewGeometry.h"
#include "dxTaskThread.h"
#include "dxUsableCores.h"

namespace {

// Rows of every kind of cell: steps, envelopes, gaps, a different mix in
// each row.
dxColumnLevels MixedTable(uint32_t rows, int columns) {
    dxColumnLevels levels;
    levels.Resize(rows, columns);
    uint32_t seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 16) % 256);
    };
    for (uint32_t i = 0; i < rows; ++i) {
        for (int j = 0; j < columns; ++j) {
            dxColumnLevel& cell = levels.At(i, j);
            if ((j + int(i)) % 17 == 5) {
                continue;  // a gap
            }
            cell.level = int16_t(next());
            cell.end = int16_t(next());
            if ((j + int(i)) % 3 != 0) {
                cell.low = int16_t(std::min({int(cell.level), int(cell.end), next()}));
                cell.high = int16_t(std::max({int(cell.level), int(cell.end), next()}));
            }
        }
    }
    return levels;
}

dxRaster Background(int width, int height) {
    dxRaster raster;
    raster.Resize(width, height);
    raster.Fill(0, 0, width, height, dxRgb(128, 128, 128));
    return raster;
}

bool SamePixels(const dxRaster& a, const dxRaster& b) {
    for (int y = 0; y < a.Height(); ++y) {
        for (int x = 0; x < a.Width(); ++x) {
            if (a.At(x, y) != b.At(x, y)) {
                ADD_FAILURE() << "differs first at (" << x << ", " << y << ")";
                return false;
            }
        }
    }
    return true;
}

}  // namespace

TEST(TraceRasterizer, SplitRowsDrawWhatOneThreadDraws) {
    for (const unsigned parts : {2u, 3u, 4u}) {
        dxTraceRasterizer rasterizer;
        rasterizer.Splitter().SetParts(parts);
        // Twice each: the second paint reuses the threads.
        for (int scale : {1, 2, 1, 2}) {
            for (const auto& [rows, columns] : {std::pair<uint32_t, int>{41, 1300}, {2, 20}}) {
                SCOPED_TRACE(std::to_string(parts) + " parts, scale " + std::to_string(scale) +
                             ", " + std::to_string(rows) + " rows");
                const dxColumnLevels levels = MixedTable(rows, columns);
                const dxTracePlacement placement{3, 5, 3, 3 + columns, scale};
                const int width = (columns + 6) * scale;
                const int height = (5 + kRowHeight * int(rows) + 2) * scale;
                dxRaster split = Background(width, height);
                dxRaster single = Background(width, height);
                rasterizer.Rasterize(levels, placement, split);
                dxRasterizeTraces(levels, placement, dxTraceStrokes(scale), single);
                EXPECT_TRUE(SamePixels(single, split));
                // Large pictures split, the caller drawing the last part;
                // small ones are not worth waking a thread for.
                EXPECT_EQ(rasterizer.RowsOnThread(), rows > 2 ? rows * (parts - 1) / parts : 0u);
            }
        }
    }
}

// Left to the machine, a large picture takes one part a core, up to four.
TEST(TraceRasterizer, ALargePictureTakesAPartACoreUpToFour) {
    const unsigned cores = dxUsableCores();
    const unsigned parts = std::max(1u, std::min(cores, dxRowSplitter::kMostParts));
    dxRowSplitter splitter;
    const auto nothing = [](uint32_t, uint32_t) {};
    splitter.Run(40, 1 << 20, nothing);
    EXPECT_EQ(splitter.RowsOnThread(), 40 * (parts - 1) / parts);
    splitter.SetSplitAllowed(false);
    splitter.Run(40, 1 << 20, nothing);
    EXPECT_EQ(splitter.RowsOnThread(), 0u);
}

TEST(TraceRasterizer, SplitBandsDrawWhatOneThreadDraws) {
    // A selection, the show ending before the last column, and a last row
    // cut off by the picture's bottom.
    const int scale = 2;
    dxChannelArea area;
    area.width = 700;
    area.height = kRulerHeight + kRowHeight * 30 + 12;
    area.scale = scale;
    area.rows = 31;
    area.columnsWithinShow = 520;
    area.shadeLeft = (kTraceLeft + 40) * scale;
    area.shadeRight = (kTraceLeft + 300) * scale;
    area.shadeTop = kRulerHeight * scale;
    area.shadeBottom = (kRulerHeight + kRowHeight * 20) * scale;
    const dxColumnLevels levels = MixedTable(area.rows, area.columnsWithinShow);
    const dxTraceStrokes strokes(scale);
    const int from = (kRulerHeight + 1) * scale;

    dxRaster split, single;
    for (dxRaster* raster : {&split, &single}) {
        raster->Resize(area.width * scale, area.height * scale);
        raster->Fill(0, 0, raster->Width(), raster->Height(), dxRgb(1, 2, 3));
    }
    // Three parts whatever the machine's cores: 10 rows, 10 rows, 11 rows.
    dxRowSplitter splitter;
    splitter.SetParts(3);
    dxDrawChannelBands(split, area, levels, strokes, from, splitter);
    EXPECT_EQ(splitter.RowsOnThread(), 20u);
    dxRowSplitter oneThread;
    oneThread.SetSplitAllowed(false);
    dxDrawChannelBands(single, area, levels, strokes, from, oneThread);
    EXPECT_EQ(oneThread.RowsOnThread(), 0u);
    EXPECT_TRUE(SamePixels(single, split));
    // Every line from `from` down was drawn, none above it.
    for (int y = 0; y < split.Height(); ++y) {
        EXPECT_EQ(split.At(area.width * scale - 1, y) != dxRgb(1, 2, 3), y >= from)
            << "at device line " << y;
    }

    // A table filled band by band, by the thread that draws each band, as
    // the level summary's rows are: each row once, before its band.
    dxColumnLevels filled;
    filled.Resize(area.rows, area.columnsWithinShow);
    std::vector<int> fills(area.rows, 0);
    const auto fillRows = [&](uint32_t first, uint32_t end) {
        for (uint32_t i = first; i < end; ++i) {
            ++fills[i];
            for (int j = 0; j < levels.Columns(); ++j) {
                filled.At(i, j) = levels.At(i, j);
            }
        }
    };
    dxRaster byBands;
    byBands.Resize(area.width * scale, area.height * scale);
    byBands.Fill(0, 0, byBands.Width(), byBands.Height(), dxRgb(1, 2, 3));
    dxDrawChannelBands(byBands, area, filled, strokes, from, splitter, fillRows);
    EXPECT_EQ(splitter.RowsOnThread(), 20u);
    EXPECT_EQ(fills, std::vector<int>(area.rows, 1));
    EXPECT_TRUE(SamePixels(single, byBands));
}

// A part that throws, on a thread of the splitter's or on the caller's: the
// failure comes back from Run once every other part has run to its end, and
// the splitter splits again after it.
TEST(RowSplitter, AFailedPartComesBackOnceTheOthersAreDone) {
    for (const uint32_t failing : {0u, 10u, 30u}) {
        SCOPED_TRACE("the part from row " + std::to_string(failing) + " throws");
        dxRowSplitter splitter;
        splitter.SetParts(4);
        std::atomic<uint32_t> drawn{0};
        const auto draw = [&](uint32_t first, uint32_t end) {
            if (first == failing) {
                throw std::runtime_error("part failed");
            }
            drawn += end - first;
        };
        EXPECT_THROW(splitter.Run(40, 1 << 20, draw), std::runtime_error);
        EXPECT_EQ(drawn.load(), 30u);
        drawn = 0;
        const auto count = [&](uint32_t first, uint32_t end) { drawn += end - first; };
        splitter.Run(40, 1 << 20, count);
        EXPECT_EQ(drawn.load(), 40u);
        EXPECT_EQ(splitter.RowsOnThread(), 30u);
    }
}

TEST(TaskThread, RunsEachTaskAndHandsBackWhatItThrew) {
    dxTaskThread thread;
    int runs = 0;
    const auto count = [](void* context) { ++*static_cast<int*>(context); };
    const auto fail = [](void*) { throw std::runtime_error("task failed"); };
    ASSERT_TRUE(thread.Start(count, &runs));
    thread.Wait();
    EXPECT_EQ(runs, 1);
    ASSERT_TRUE(thread.Start(fail, nullptr));
    try {
        thread.Wait();
        ADD_FAILURE() << "the task's exception was not handed back";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "task failed");
    }
    // The thread goes on after a failed task, and the failure is handed
    // back once only.
    ASSERT_TRUE(thread.Start(count, &runs));
    thread.Wait();
    EXPECT_EQ(runs, 2);
}
