// Rows split between the calling thread and the helper thread: every row
// done once, the helper taking part, and the raster and the table from the
// level summary giving what one thread gives while both threads share the
// table, the picture and the baked coverage. Built a second time with
// ThreadSanitizer (scripts/test.sh), which sees the sharing here.
#include <atomic>
#include <chrono>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "RowSplit.h"
#include "ShowSynth.h"
#include "ShowViewGeometry.h"
#include "SummaryColumnLevels.h"
#include "TestSupport.h"
#include "TracePixels.h"

using namespace testing_support;

namespace {

// Which thread did each row, and how often.
struct RowLog {
    explicit RowLog(uint32_t rows) : calls(rows), threads(rows) {}
    void Record(int thread, uint32_t first, uint32_t end) {
        for (uint32_t row = first; row < end; ++row) {
            calls[row].fetch_add(1);
            threads[row] = thread;
        }
    }
    std::vector<std::atomic<int>> calls;
    std::vector<int> threads;
};

// A coverage shaped like the toolkit's: joins cover both their columns
// between their heights, envelopes their column opaque between theirs.
dxTraceCoverage MadeUpCoverage(uint8_t alpha) {
    dxTraceCoverage coverage;
    for (int a = 0; a < kTraceHeights; ++a) {
        for (int b = 0; b < kTraceHeights; ++b) {
            std::vector<dxCoverageDot> join;
            for (int h = std::min(a, b) - 1; h <= std::max(a, b) + 1; ++h) {
                if (h >= -1 && h <= 23) {
                    join.push_back({0, int8_t(-h), alpha});
                    join.push_back({1, int8_t(-h), uint8_t(alpha / 2 + 1)});
                }
            }
            coverage.SetJoin(a, b, join);
            if (a < b) {
                std::vector<dxCoverageDot> envelope;
                for (int h = a - 1; h <= b + 1; ++h) {
                    envelope.push_back({0, int8_t(-h), h > a && h < b ? uint8_t(255) : alpha});
                }
                coverage.SetEnvelope(a, b, envelope);
            }
        }
    }
    return coverage;
}

}  // namespace

TEST(RowSplit, EveryRowOnceAndTheHelperTakesPart) {
    const uint32_t rows = 64;
    bool helperTookPart = false;
    for (int run = 0; run < 200 && !helperTookPart; ++run) {
        RowLog log(rows);
        const auto work = [&](int thread, uint32_t first, uint32_t end) {
            log.Record(thread, first, end);
            // Long enough rows for the helper to wake before they run out.
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        };
        dxSplitRows(rows, true, work);
        for (uint32_t row = 0; row < rows; ++row) {
            ASSERT_EQ(log.calls[row].load(), 1) << "row " << row << ", run " << run;
            helperTookPart = helperTookPart || log.threads[row] == 1;
        }
    }
    EXPECT_TRUE(helperTookPart);
}

TEST(RowSplit, UnsplitWorkIsOneCallOnTheCaller) {
    int calls = 0;
    const auto work = [&](int thread, uint32_t first, uint32_t end) {
        ++calls;
        EXPECT_EQ(thread, 0);
        EXPECT_EQ(first, 0u);
        EXPECT_EQ(end, 9u);
    };
    dxSplitRows(9, false, work);
    EXPECT_EQ(calls, 1);
    dxSplitRows(0, true, work);
    EXPECT_EQ(calls, 1);
}

// A split started from within a split's rows, or by a second thread while
// the helper is busy, runs on its own caller: never a wait for itself. A
// caller whose rows the helper took waits for those alone, not for the job
// another caller handed over since.
TEST(RowSplit, ASplitWhileTheHelperIsBusyRunsOnItsCaller) {
    const uint32_t rows = 16;
    RowLog outer(rows);
    std::vector<RowLog> inner;
    inner.reserve(rows);
    for (uint32_t row = 0; row < rows; ++row) {
        inner.emplace_back(rows);
    }
    const auto work = [&](int thread, uint32_t first, uint32_t end) {
        outer.Record(thread, first, end);
        for (uint32_t row = first; row < end; ++row) {
            const auto nested = [&](int t, uint32_t f, uint32_t e) { inner[row].Record(t, f, e); };
            dxSplitRows(rows, true, nested);
        }
    };
    std::thread other([&] {
        RowLog log(rows);
        for (int run = 0; run < 50; ++run) {
            const auto work = [&](int thread, uint32_t first, uint32_t end) {
                log.Record(thread, first, end);
            };
            dxSplitRows(rows, true, work);
        }
        for (uint32_t row = 0; row < rows; ++row) {
            EXPECT_EQ(log.calls[row].load(), 50);
        }
    });
    dxSplitRows(rows, true, work);
    other.join();
    for (uint32_t row = 0; row < rows; ++row) {
        EXPECT_EQ(outer.calls[row].load(), 1);
        for (uint32_t k = 0; k < rows; ++k) {
            EXPECT_EQ(inner[row].calls[k].load(), 1);
        }
    }
}

// Pictures of many rows and wide enough to split, drawn again and again
// with the coverage changing between calls (the caller bakes it anew while
// the helper last read the old one), clipped and not.
TEST(RowSplit, TheSplitRasterGivesTheOneThreadPicture) {
    std::mt19937 random(11);
    const int columns = 500;
    const uint32_t rows = 24;
    dxColumnLevels levels;
    levels.Resize(rows, columns);
    for (uint32_t i = 0; i < rows; ++i) {
        for (int j = 0; j < columns; ++j) {
            const int16_t level = int16_t(random() % 256);
            const int16_t end = int16_t(random() % 256);
            if (i % 3 == 0) {
                levels.At(i, j) = {level, level, level, level};
            } else if (random() % 9 == 0) {
                levels.At(i, j) = {};
            } else {
                const int16_t low = int16_t(random() % (std::min(level, end) + 1));
                levels.At(i, j) = {level, end, low, int16_t(std::max(level, end))};
            }
        }
    }
    const dxTraceCoverage coverages[] = {MadeUpCoverage(120), MadeUpCoverage(200)};
    ASSERT_TRUE(coverages[0].WithinRowBands() && coverages[1].WithinRowBands());
    const int width = columns + 20, height = int(rows) * kRowHeight + 10;
    std::vector<uint32_t> background(size_t(width) * size_t(height));
    for (uint32_t& pixel : background) {
        pixel = uint32_t(random());
    }
    dxTraceGeometry geometry;
    geometry.left = 5;
    geometry.top = 3;
    for (int run = 0; run < 16; ++run) {
        SCOPED_TRACE(testing::Message() << "run " << run);
        const dxTraceCoverage& coverage = coverages[run % 2];
        dxPixelTarget target;
        target.stride = width * 4;
        target.width = target.clipWidth = width;
        target.height = target.clipHeight = height;
        if (run % 4 >= 2) {
            target.clipX = 40;
            target.clipY = 37;
            target.clipWidth = width - 90;
            target.clipHeight = height - 100;
        }
        std::vector<uint32_t> single = background, split = background;
        target.data = reinterpret_cast<unsigned char*>(single.data());
        dxRasterizeColumnLevels(levels, geometry, coverage, target, UINT64_MAX);
        target.data = reinterpret_cast<unsigned char*>(split.data());
        dxRasterizeColumnLevels(levels, geometry, coverage, target, 0);
        ASSERT_NE(single, background);
        ASSERT_TRUE(single == split);
    }
}

TEST(RowSplit, TheSplitSummaryTableIsTheOneThreadTable) {
    TempDir dir;
    dxSynthOptions synth;
    synth.seconds = 60;
    synth.universes = 1;
    WriteBytes(dir.File("show.show"), dxSynthShowBytes(synth));
    dxShowFile show;
    ASSERT_EQ(show.LoadShow(dir.File("show.show")), 0);
    dxShowAnalysisOptions options;
    options.bucketTime = 40;
    options.minSummaryBytes = 64 << 20;
    dxShowAnalysis analysis;
    ASSERT_TRUE(dxAnalyseShow(show.Records(), show.RecordAreaSize(), show.ShowLength(), options,
                              nullptr, analysis));
    const int columns = 400;
    const uint32_t rows = 40;
    for (int run = 0; run < 40; ++run) {
        const uint32_t timePerPixel = 40 * uint32_t(1 + run % 5) + uint32_t(run % 3);
        const uint32_t timeOffset = uint32_t(run) * 997;
        dxColumnLevels single, split;
        dxCollectSummaryColumnLevels(analysis, show.ShowLength(), timeOffset, timePerPixel,
                                     uint32_t(run), rows, columns, single, UINT64_MAX);
        dxCollectSummaryColumnLevels(analysis, show.ShowLength(), timeOffset, timePerPixel,
                                     uint32_t(run), rows, columns, split, 0);
        ASSERT_EQ(std::memcmp(single.Row(0), split.Row(0),
                              sizeof(dxColumnLevel) * size_t(rows) * size_t(columns)),
                  0)
            << "run " << run;
    }
}
