// The two stages of the trace pass without a display: the column levels a
// walker collects, and the raster that composites trace primitives into a
// picture of 32-bit pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "ColumnLevels.h"
#include "ShowViewGeometry.h"
#include "TestSupport.h"
#include "TracePixels.h"

using namespace testing_support;

namespace {

class LoadedShow {
public:
    explicit LoadedShow(const dxShowBuilder& builder, uint32_t checkpointSpacing = 0) {
        EXPECT_TRUE(builder.WriteTo(m_dir.File("show.show")));
        m_show.SetCheckpointSpacing(checkpointSpacing);
        EXPECT_EQ(m_show.LoadShow(m_dir.File("show.show")), 0);
    }
    const dxShowFile& Show() const { return m_show; }
    dxShowFile& Show() { return m_show; }

private:
    TempDir m_dir;
    dxShowFile m_show;
};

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
                          .ShowLength(1000));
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
                          .ShowLength(1000));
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
                          .ShowLength(1000));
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

TEST(TracePixels, CompositingRoundsAsTheToolkit) {
    // Values the toolkit's compositor gave for black over grey (measured),
    // where rounding with a bias of 128 would give one more.
    struct Case {
        uint8_t channel, alpha, result;
    };
    const Case cases[] = {{8, 239, 0}, {46, 97, 28}, {128, 239, 8}, {128, 0, 128}, {77, 255, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(dxCoverChannel(c.channel, c.alpha), c.result)
            << int(c.channel) << " under " << int(c.alpha);
    }
    // Alpha rises to the source's: an opaque pixel stays opaque, a
    // transparent one takes the coverage.
    EXPECT_EQ(dxCoverPixel(0xFF808080u, 128), 0xFF404040u);
    EXPECT_EQ(dxCoverPixel(0x00000000u, 100), 0x64000000u);
}

TEST(TracePixels, PrimitivesAreCompositedInOrderInsideTheClip) {
    // A made-up coverage: a join covers its left end fully and its right end
    // at 128; an envelope covers its column at 64 from low to high.
    dxTraceCoverage coverage;
    for (int a = 0; a < kTraceHeights; ++a) {
        for (int b = 0; b < kTraceHeights; ++b) {
            coverage.SetJoin(a, b, {{0, int8_t(-a), 255}, {1, int8_t(-b), 128}});
            std::vector<dxCoverageDot> dots;
            for (int h = a; h <= b; ++h) {
                dots.push_back({0, int8_t(-h), 64});
            }
            coverage.SetEnvelope(a, b, dots);
        }
    }
    ASSERT_TRUE(coverage.WithinRowBands());

    // Two rows, three columns: row 0 flat at 0, then a spike to 255 in
    // column 1 ending at 100; row 1 at 0 throughout, its base line clipped.
    dxColumnLevels levels;
    levels.Resize(2, 3);
    levels.At(0, 0) = {0, 0, 0, 0};
    levels.At(0, 1) = {0, 100, 0, 255};
    levels.At(0, 2) = {100, 100, 100, 100};
    for (int j = 0; j < 3; ++j) {
        levels.At(1, j) = {0, 0, 0, 0};
    }
    const int width = 20, height = 80;
    std::vector<uint32_t> pixels(size_t(width * height), 0xFF808080u);
    dxPixelTarget target;
    target.data = reinterpret_cast<unsigned char*>(pixels.data());
    target.stride = width * 4;
    target.width = width;
    target.height = height;
    target.originX = 1;  // the panel's (0, 0) at picture pixel (1, 2)
    target.originY = 2;
    target.clipX = 0;
    target.clipY = 0;
    target.clipWidth = width;
    target.clipHeight = 2 + 3 + 25 + 24;  // down to row 1's base line, excluded
    dxTraceGeometry geometry;
    geometry.left = 5;
    geometry.top = 3;
    dxRasterizeColumnLevels(levels, geometry, coverage, target);

    const auto at = [&](int x, int y) { return pixels[size_t(y * width + x)]; };
    // Row 0's base line is at picture y 2 + 3 + 24 = 29; column j at x 6 + j.
    const uint32_t grey = 0xFF808080u;
    EXPECT_EQ(at(6, 29), 0xFF000000u);  // column 0 to 1: left end
    // Column 1: the join from column 0 ends here (128), then the envelope
    // over 0..22 (64), then the join to column 2 starts here (255).
    EXPECT_EQ(at(7, 29), 0xFF000000u);
    EXPECT_EQ(at(7, 29 - 22), dxCoverPixel(grey, 64));
    EXPECT_EQ(at(7, 29 - 10), dxCoverPixel(grey, 64));
    EXPECT_EQ(at(7, 29 - 8), dxCoverPixel(grey, 64));
    // Column 2: the join ends at height 8 with 128.
    EXPECT_EQ(at(8, 29 - 8), dxCoverPixel(grey, 128));
    EXPECT_EQ(at(8, 29), grey);
    // Nothing left of the trace area, nothing in column 3.
    EXPECT_EQ(at(5, 29), grey);
    EXPECT_EQ(at(9, 29), grey);
    // Row 1's base line (54) is clipped, and nothing below the clip is written.
    for (int y = 54; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            ASSERT_EQ(at(x, y), grey) << x << ", " << y;
        }
    }
}

TEST(TracePixels, WholePixelsDarkenAsEachChannelDoes) {
    // Every coverage over every channel value, in each of the four places.
    for (int alpha = 0; alpha < 256; ++alpha) {
        for (int value = 0; value < 256; ++value) {
            const uint8_t darkened = dxCoverChannel(uint8_t(value), uint8_t(alpha));
            for (int place = 0; place < 4; ++place) {
                // The other channels stay at 0x5A.
                const uint32_t others = 0x5A5A5A5Au & ~(0xFFu << (8 * place));
                const uint32_t pixel = others | uint32_t(value) << (8 * place);
                const uint32_t other = dxCoverChannel(0x5A, uint8_t(alpha));
                uint32_t expected = 0;
                for (int k = 0; k < 4; ++k) {
                    uint32_t channel = k == place ? darkened : other;
                    if (k == 3) {
                        channel += uint32_t(alpha);  // OVER raises alpha by the coverage
                    }
                    expected |= channel << (8 * k);
                }
                ASSERT_EQ(dxCoverPixel(pixel, uint8_t(alpha)), expected)
                    << "value " << value << " in place " << place << " under " << alpha;
            }
        }
    }
}

// Every dot of every primitive composited one by one, in order, each channel
// as dxCoverChannel gives it: what the raster must equal.
static void ReferenceRaster(const dxColumnLevels& levels, const dxTraceGeometry& geometry,
                            const dxTraceCoverage& coverage, const dxPixelTarget& target) {
    const int left = std::max(0, target.clipX), top = std::max(0, target.clipY);
    const int right = std::min(target.width, target.clipX + target.clipWidth);
    const int bottom = std::min(target.height, target.clipY + target.clipHeight);
    const auto draw = [&](const dxCoverageDot* dot, const dxCoverageDot* end, int x, int y) {
        for (; dot != end; ++dot) {
            const int px = x + dot->dx, py = y + dot->dy;
            if (px < left || px >= right || py < top || py >= bottom) {
                continue;
            }
            unsigned char* at = target.data + py * target.stride + px * 4;
            uint32_t pixel;
            std::memcpy(&pixel, at, 4);
            uint32_t result = 0;
            for (int k = 0; k < 4; ++k) {
                uint32_t channel = dxCoverChannel(uint8_t(pixel >> (8 * k)), dot->alpha);
                result |= (k == 3 ? channel + dot->alpha : channel) << (8 * k);
            }
            std::memcpy(at, &result, 4);
        }
    };
    for (uint32_t i = 0; i < levels.Rows(); ++i) {
        const int base = target.originY + geometry.top + kRowHeight * int(i) + kRowHeight - 1;
        const dxColumnLevel* row = levels.Row(i);
        for (int j = 0; j < levels.Columns(); ++j) {
            const dxCellPrimitives p = dxPrimitivesOf(j > 0 ? &row[j - 1] : nullptr, row[j]);
            const int x = target.originX + geometry.left + j;
            if (p.join) {
                draw(coverage.JoinBegin(p.joinFrom, p.joinTo),
                     coverage.JoinEnd(p.joinFrom, p.joinTo), x - 1, base);
            }
            if (p.envelope) {
                draw(coverage.EnvelopeBegin(p.envelopeLow, p.envelopeHigh),
                     coverage.EnvelopeEnd(p.envelopeLow, p.envelopeHigh), x, base);
            }
        }
    }
}

TEST(TracePixels, TheRasterEqualsCompositingEveryDotInOrder) {
    // A made-up coverage shaped like the toolkit's, with opaque dots where it
    // has none too: a join covers both its columns between its heights and
    // a little past them, opaque in its middle when steep; an envelope covers
    // its column opaque between its heights, its ends and its neighbours
    // partly, reaching from one line below the base line to 23 above.
    std::mt19937 random(7);
    const auto alpha = [&] { return uint8_t(1 + random() % 254); };
    dxTraceCoverage coverage;
    for (int a = 0; a < kTraceHeights; ++a) {
        for (int b = 0; b < kTraceHeights; ++b) {
            std::vector<dxCoverageDot> join;
            for (int dx = -1; dx <= 2; ++dx) {
                const int from = dx <= 0 ? a : b, to = dx <= 0 ? (a + b) / 2 : b;
                for (int h = std::min(from, to) - 1; h <= std::max(from, to) + 1; ++h) {
                    if (h >= -1 && h <= 23 && (dx == 0 || dx == 1 || random() % 3 == 0)) {
                        const bool middle = std::abs(a - b) > 4 && h == (a + b) / 2;
                        join.push_back({int8_t(dx), int8_t(-h), middle ? uint8_t(255) : alpha()});
                    }
                }
            }
            coverage.SetJoin(a, b, join);
            if (a < b) {
                std::vector<dxCoverageDot> envelope;
                for (int h = a - 1; h <= b + 1; ++h) {
                    const bool inner = h > a && h < b;
                    envelope.push_back({0, int8_t(-h), inner ? uint8_t(255) : alpha()});
                    if (random() % 4 == 0) {
                        envelope.push_back({int8_t(random() % 2 ? 1 : -1), int8_t(-h), alpha()});
                    }
                }
                coverage.SetEnvelope(a, b, envelope);
            }
        }
    }
    ASSERT_TRUE(coverage.WithinRowBands());

    // Rows of dense envelopes beside joins, of envelopes over the whole
    // height range and at its top and bottom, flat stretches and gaps.
    const int columns = 150;
    dxColumnLevels levels;
    levels.Resize(6, columns);
    for (uint32_t i = 0; i < levels.Rows(); ++i) {
        for (int j = 0; j < columns; ++j) {
            dxColumnLevel& cell = levels.At(i, j);
            const int kind = int(random() % 8);
            const int16_t level = int16_t(random() % 256);
            const int16_t end = int16_t(random() % 256);
            if (i == 5 && kind == 0) {
                cell = {};  // no level
            } else if (i == 1) {
                cell = {level, end, 0, 255};  // the whole height range
            } else if (i == 2) {
                cell = {255, 255, int16_t(200 + random() % 56), 255};  // at the top
            } else if (i == 3) {
                cell = {0, 0, 0, int16_t(random() % 40)};  // at the bottom
            } else if (kind < 3) {
                cell = {level, level, level, level};  // flat
            } else {
                const int16_t low = int16_t(random() % (std::min(level, end) + 1));
                const int16_t high = int16_t(std::max(level, end) + random() % 10);
                cell = {level, end, low, std::min<int16_t>(high, 255)};
            }
        }
    }

    // A background of every colour and alpha, and black opaque pixels.
    const int width = 200, height = 190;
    std::vector<uint32_t> background(size_t(width * height));
    for (uint32_t& pixel : background) {
        pixel = random() % 5 == 0 ? 0xFF000000u : uint32_t(random());
    }
    struct View {
        const char* what;
        int originX, originY, clipX, clipY, clipWidth, clipHeight;
    };
    const View views[] = {
        {"all inside", 20, 5, 0, 0, width, height},
        {"clipped above and below, through rows", 20, 5, 0, 40, width, 97},
        {"clipped left and right", 20, 5, 45, 0, 120, height},
        {"left and top off the picture", -30, -20, 0, 0, width, height},
        {"bottom row cut by the picture", 20, 50, 0, 0, width, height},
    };
    for (const View& view : views) {
        SCOPED_TRACE(view.what);
        std::vector<uint32_t> expected = background, actual = background;
        dxPixelTarget target;
        target.stride = width * 4;
        target.width = width;
        target.height = height;
        target.originX = view.originX;
        target.originY = view.originY;
        target.clipX = view.clipX;
        target.clipY = view.clipY;
        target.clipWidth = view.clipWidth;
        target.clipHeight = view.clipHeight;
        dxTraceGeometry geometry;
        geometry.left = 3;
        geometry.top = 2;
        target.data = reinterpret_cast<unsigned char*>(expected.data());
        ReferenceRaster(levels, geometry, coverage, target);
        ASSERT_NE(expected, background);
        // On the calling thread alone, and rows split with the helper thread.
        for (uint64_t splitCells : {UINT64_MAX, uint64_t(0)}) {
            SCOPED_TRACE(splitCells ? "one thread" : "rows split");
            actual = background;
            target.data = reinterpret_cast<unsigned char*>(actual.data());
            dxRasterizeColumnLevels(levels, geometry, coverage, target, splitCells);
            int differing = 0;
            for (size_t k = 0; k < expected.size(); ++k) {
                if (expected[k] != actual[k] && differing++ < 3) {
                    ADD_FAILURE() << "pixel (" << k % width << ", " << k / width
                                  << "): " << std::hex << actual[k] << " for " << expected[k];
                }
            }
            EXPECT_EQ(differing, 0);
        }
    }
}

// The raster keeps what it derives from a coverage between calls: a coverage
// changed since, or another one with the same picture stride, must not be
// drawn with the old one's dots.
TEST(TracePixels, AChangedOrOtherCoverageIsNotDrawnWithTheLastOnesDots) {
    const auto coverageOf = [](uint8_t alpha, int8_t dy) {
        dxTraceCoverage coverage;
        for (int a = 0; a < kTraceHeights; ++a) {
            for (int b = 0; b < kTraceHeights; ++b) {
                coverage.SetJoin(a, b, {{0, int8_t(-a), alpha}, {1, int8_t(dy - b), alpha}});
            }
        }
        return coverage;
    };
    dxColumnLevels levels;
    levels.Resize(1, 4);
    for (int j = 0; j < 4; ++j) {
        levels.At(0, j) = {int16_t(60 * j), int16_t(60 * j), int16_t(60 * j), int16_t(60 * j)};
    }
    const int width = 16, height = 30;
    dxPixelTarget target;
    target.stride = width * 4;
    target.width = target.clipWidth = width;
    target.height = target.clipHeight = height;
    dxTraceGeometry geometry;
    geometry.left = 4;
    const auto picture = [&](const dxTraceCoverage& coverage, bool reference) {
        std::vector<uint32_t> pixels(size_t(width * height), 0xFFFFFFFFu);
        target.data = reinterpret_cast<unsigned char*>(pixels.data());
        reference ? ReferenceRaster(levels, geometry, coverage, target)
                  : dxRasterizeColumnLevels(levels, geometry, coverage, target);
        return pixels;
    };
    dxTraceCoverage first = coverageOf(90, 0);
    const dxTraceCoverage second = coverageOf(200, -1);
    EXPECT_EQ(picture(first, false), picture(first, true));
    EXPECT_EQ(picture(second, false), picture(second, true));
    first.SetJoin(0, 5, {{0, -3, 255}});
    first.SetJoin(5, 10, {{1, -8, 255}});
    EXPECT_EQ(picture(first, false), picture(first, true));
    EXPECT_NE(picture(first, true), picture(second, true));
}
