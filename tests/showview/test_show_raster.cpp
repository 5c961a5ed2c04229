// The panel's own raster: the fast trace pass against the plain reference
// of the same antialiasing rule, and what the rule gives for lines that lie
// on whole pixels.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

#include "dxRaster.h"
#include "dxShowViewGeometry.h"

namespace {

constexpr uint32_t kGrey = dxRgb(128, 128, 128);
constexpr uint32_t kBlack = dxRgb(0, 0, 0);

dxColumnLevels Table(uint32_t rows, int columns,
                     const std::function<dxColumnLevel(uint32_t, int)>& cell) {
    dxColumnLevels levels;
    levels.Resize(rows, columns);
    for (uint32_t i = 0; i < rows; ++i) {
        for (int j = 0; j < columns; ++j) {
            levels.At(i, j) = cell(i, j);
        }
    }
    return levels;
}

dxColumnLevel Flat(int level) {
    return {int16_t(level), int16_t(level), int16_t(level), int16_t(level)};
}

struct Shape {
    std::string name;
    dxColumnLevels levels;
    int top = 0;  // logical y of the first row's top
    int height = 0;
    int columns = 0;
};

std::vector<Shape> Shapes() {
    std::vector<Shape> shapes;
    shapes.push_back(
        {"flat", Table(2, 30, [](uint32_t i, int) { return Flat(i ? 255 : 0); }), 0, 50, 30});
    shapes.push_back({"steps",
                      Table(3, 40,
                            [](uint32_t i, int j) {
                                const int levels[] = {0, 255, 12, 128, 200, 11};
                                return Flat(levels[(j / 3 + int(i)) % 6]);
                            }),
                      0, 75, 40});
    shapes.push_back({"envelopes",
                      Table(2, 25,
                            [](uint32_t i, int j) {
                                dxColumnLevel cell = Flat(60 + 7 * j);
                                cell.end = int16_t(60 + 7 * (j + 1));
                                cell.low = int16_t(j % 3 == 0 ? 0 : cell.level);
                                cell.high = int16_t(j % 4 == 0 || i ? 255 : cell.end);
                                return cell;
                            }),
                      0, 50, 25});
    shapes.push_back(
        {"gaps",
         Table(1, 20,
               [](uint32_t, int j) { return j % 5 == 2 ? dxColumnLevel{} : Flat(j * 13 % 256); }),
         0, 25, 20});
    // Rows reaching past the picture's top and its bottom.
    shapes.push_back({"clipped top",
                      Table(3, 20, [](uint32_t, int j) { return Flat(j % 2 ? 255 : 0); }), -30, 40,
                      20});
    shapes.push_back({"clipped bottom",
                      Table(3, 20, [](uint32_t, int j) { return Flat(j * 40 % 256); }), 0, 37, 20});
    shapes.push_back({"one column",
                      Table(2, 1,
                            [](uint32_t, int) {
                                dxColumnLevel cell = Flat(100);
                                cell.low = 0;
                                cell.high = 255;
                                return cell;
                            }),
                      0, 50, 1});
    return shapes;
}

dxRaster Background(int width, int height) {
    dxRaster raster;
    raster.Resize(width, height);
    raster.Fill(0, 0, width, height, kGrey);
    return raster;
}

std::string FirstDifference(const dxRaster& a, const dxRaster& b) {
    for (int y = 0; y < a.Height(); ++y) {
        for (int x = 0; x < a.Width(); ++x) {
            if (a.At(x, y) != b.At(x, y)) {
                return "differs first at (" + std::to_string(x) + ", " + std::to_string(y) + ")";
            }
        }
    }
    return "";
}

}  // namespace

TEST(ShowRaster, FastTracesEqualTheReferenceForEveryShapeAndScale) {
    for (const Shape& shape : Shapes()) {
        for (int scale = 1; scale <= kLargestScale; ++scale) {
            // The whole trace area, as a full paint clips it (cutting the
            // first column's caps), and a few columns in the middle, as a
            // paint of the selection alone does.
            const std::pair<int, int> clips[] = {{0, shape.columns},
                                                 {shape.columns / 3, shape.columns / 3 + 4}};
            for (const auto& [clipFirst, clipEnd] : clips) {
                SCOPED_TRACE(shape.name + " at scale " + std::to_string(scale) + ", columns " +
                             std::to_string(clipFirst) + " to " + std::to_string(clipEnd));
                // Two columns of margin on the left and three on the right.
                dxTracePlacement placement;
                placement.left = 2;
                placement.top = shape.top;
                placement.clipLeft = 2 + clipFirst;
                placement.clipRight = 2 + std::min(clipEnd, shape.columns);
                placement.scale = scale;
                const int width = (shape.columns + 5) * scale;
                const int height = shape.height * scale;

                dxRaster fast = Background(width, height);
                dxRaster reference = Background(width, height);
                dxRasterizeTraces(shape.levels, placement, dxTraceStrokes(scale), fast);
                dxRasterizeTracesReference(shape.levels, placement, reference);
                EXPECT_EQ(FirstDifference(reference, fast), "");

                bool drewSomething = false;
                for (int y = 0; y < height && !drewSomething; ++y) {
                    for (int x = 0; x < width; ++x) {
                        drewSomething |= reference.At(x, y) != kGrey;
                    }
                }
                EXPECT_TRUE(drewSomething || shape.columns == 1);
            }
        }
    }
}

// A flat trace lies on whole logical pixels: at every scale it is opaque
// black on exactly the s device rows of its height and nothing else, so
// lines are as sharp at scale 2 as at 1.
TEST(ShowRaster, FlatTraceFillsExactlyItsDeviceRows) {
    for (int scale = 1; scale <= kLargestScale; ++scale) {
        for (int level : {0, 128, 255}) {
            SCOPED_TRACE("scale " + std::to_string(scale) + ", level " + std::to_string(level));
            const dxColumnLevels levels =
                Table(1, 10, [level](uint32_t, int) { return Flat(level); });
            dxTracePlacement placement{0, 0, 0, 10, scale};
            dxRaster raster = Background(10 * scale, kRowHeight * scale);
            dxRasterizeTraces(levels, placement, dxTraceStrokes(scale), raster);

            const int traceY = kRowHeight - 1 - dxLevelHeight(level);
            // The trace runs from the centre of column 0 to that of column 9
            // with round ends: the end columns are covered at least in
            // part, everything between is black.
            for (int y = 0; y < raster.Height(); ++y) {
                const bool onTrace = y / scale == traceY;
                for (int x = 0; x < raster.Width(); ++x) {
                    const bool end = x < scale || x >= raster.Width() - scale;
                    if (onTrace && end) {
                        ASSERT_NE(raster.At(x, y), kGrey) << "at device (" << x << ", " << y << ")";
                    } else {
                        ASSERT_EQ(raster.At(x, y), onTrace ? kBlack : kGrey)
                            << "at device (" << x << ", " << y << ")";
                    }
                }
            }
        }
    }
}

// Strokes never reach out of their row's band, nor past the clip.
TEST(ShowRaster, StrokesKeepToTheirBandAndClip) {
    const int scale = 2;
    const dxColumnLevels levels = Table(1, 12, [](uint32_t, int j) {
        dxColumnLevel cell = Flat(j % 2 ? 255 : 0);
        cell.low = 0;
        cell.high = 255;
        return cell;
    });
    dxTracePlacement placement{0, 1, 3, 9, scale};
    dxRaster raster = Background(12 * scale, 27 * scale);
    dxRasterizeTraces(levels, placement, dxTraceStrokes(scale), raster);
    for (int y = 0; y < raster.Height(); ++y) {
        for (int x = 0; x < raster.Width(); ++x) {
            const bool inBand = y >= 1 * scale && y < 26 * scale;
            const bool inClip = x >= 3 * scale && x < 9 * scale;
            if (!inBand || !inClip) {
                ASSERT_EQ(raster.At(x, y), kGrey) << "at device (" << x << ", " << y << ")";
            }
        }
    }
}

TEST(ShowRaster, CoverageRounding) {
    EXPECT_EQ(dxSampleAlpha(0), 0);
    EXPECT_EQ(dxSampleAlpha(kSamples), 255);
    EXPECT_EQ(dxSampleAlpha(kSamples / 2), 128);
    EXPECT_EQ(dxCoverBlack(dxRgb(255, 128, 0), 255), kBlack);
    EXPECT_EQ(dxCoverBlack(dxRgb(255, 128, 0), 0), dxRgb(255, 128, 0));
    EXPECT_EQ(dxCoverBlack(dxRgb(255, 128, 2), 128), dxRgb(127, 64, 1));
}

// A raster lent memory with rows longer than its own draws into it row by
// row, never into the rest of a row; leaves it when it no longer fits or
// is taken back; and a copy of it owns its pixels.
TEST(ShowRaster, LentMemoryHoldsThePixelsWhileTheRasterFitsIt) {
    constexpr int kStride = 12, kRows = 6;
    constexpr uint32_t kUntouched = 0xDEADBEEF;
    std::vector<uint32_t> memory(kStride * kRows, kUntouched);
    dxRaster raster;
    EXPECT_TRUE(raster.Lend(memory.data(), kStride, kRows, 10, 5));
    EXPECT_FALSE(raster.Lend(memory.data(), kStride, kRows, 10, 5));
    raster.Fill(0, 0, 10, 5, kGrey);
    for (int y = 0; y < kRows; ++y) {
        for (int x = 0; x < kStride; ++x) {
            EXPECT_EQ(memory[size_t(y * kStride + x)], x < 10 && y < 5 ? kGrey : kUntouched)
                << "at (" << x << ", " << y << ")";
        }
    }

    dxRaster copy = raster;
    copy.Fill(0, 0, 10, 5, kBlack);
    EXPECT_EQ(memory[0], kGrey);
    EXPECT_EQ(raster.At(9, 4), kGrey);

    // Smaller: still there; larger than the memory: its own.
    raster.Resize(4, 4);
    raster.Fill(0, 0, 4, 4, kBlack);
    EXPECT_EQ(memory[0], kBlack);
    raster.Resize(kStride + 1, 2);
    raster.Fill(0, 0, kStride + 1, 2, kGrey);
    EXPECT_EQ(memory[0], kBlack);
    EXPECT_FALSE(raster.Unlend());

    EXPECT_TRUE(raster.Lend(memory.data(), kStride, kRows, 3, 3));
    EXPECT_TRUE(raster.Unlend());
    EXPECT_FALSE(raster.Unlend());
    raster.Fill(0, 0, 3, 3, kGrey);
    EXPECT_EQ(memory[0], kBlack);
    EXPECT_EQ(raster.Width(), 3);
}
