// What the panel's picture means, read from the renderer's raster at content
// scale 1 and 2: flashes, labels, markers, the show's end and trace heights
// at the device pixels they must cover. Run under xvfb-run (texts are drawn
// by the toolkit); the ctest entry tests_panel_gui_scale2 runs them again
// with GDK_SCALE=2, as on a high-resolution screen.
#include <gtest/gtest.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>

#include <map>
#include <string>
#include <vector>

#include "PanelTestFixture.h"
#include "TestSupport.h"
#include "dxShowFileChannelWalker.h"
#include "dxShowLabelFit.h"
#include "dxShowSynth.h"
#include "dxShowViewRenderer.h"
#include "dxSummaryColumnLevels.h"

using namespace testing_support;

namespace {

int Red(uint32_t pixel) {
    return int(pixel >> 16) & 0xFF;
}
int Green(uint32_t pixel) {
    return int(pixel >> 8) & 0xFF;
}
int Blue(uint32_t pixel) {
    return int(pixel) & 0xFF;
}

// Whether every device pixel of the logical rectangle [x0, x1) x [y0, y1)
// has `colour`.
bool AllOf(const dxRaster& raster, int scale, int x0, int x1, int y0, int y1, uint32_t colour) {
    for (int y = y0 * scale; y < y1 * scale; ++y) {
        for (int x = x0 * scale; x < x1 * scale; ++x) {
            if (raster.At(x, y) != colour) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

class ScaledPicture : public ::testing::TestWithParam<int> {};

INSTANTIATE_TEST_SUITE_P(Scales, ScaledPicture, ::testing::Values(1, 2),
                         [](const auto& info) { return "scale" + std::to_string(info.param); });

// A two-hour show whose channels flash for one frame (25 ms) at scattered
// times: at whole-show zoom each column spans seconds, and every flash must
// still reach its full height in its column.
TEST_P(ScaledPicture, EveryFlashIsVisibleAtWholeShowZoom) {
    const int scale = GetParam();
    const uint32_t length = 2 * 60 * 60 * 1000;
    dxShowBuilder builder;
    std::map<uint32_t, uint8_t> dark;
    for (uint32_t c = 0; c < 8; ++c) {
        dark[c] = 0;
    }
    builder.Compressed(0, 0, dark);
    std::vector<std::pair<uint32_t, uint32_t>> flashes;  // time, channel
    uint32_t time = 0;
    uint32_t seed = 12345;
    for (int k = 0; k < 60; ++k) {
        seed = seed * 1103515245u + 12345u;
        const uint32_t at = 30000 + uint32_t(k) * 115000 + (seed >> 8) % 60000;
        const uint32_t channel = (seed >> 4) % 8;
        builder.Compressed(at - time, 0, {{channel, 255}}).Compressed(25, 0, {{channel, 0}});
        time = at + 25;
        flashes.push_back({at, channel});
    }
    builder.End(length - time).ShowLength(length);
    const LoadedShow loaded(builder);

    const wxSize size(1200, kRulerHeight + 8 * kRowHeight);
    dxShowViewState state;
    state.showFile = &loaded.Show();
    const int columns = dxTraceColumns(size.GetWidth());
    state.timePerPixel = (length + uint32_t(columns) - 1) / uint32_t(columns);
    state.markers.end = length;
    // Replayed, and read from the level summary of the show's analysis (as
    // the editor does once it is done), each band's rows by the thread that
    // draws it.
    // Buckets of a second or two: a column spans several.
    dxShowAnalysisOptions options;
    options.bucketTime = 1000;
    dxShowAnalysis analysis;
    ASSERT_TRUE(dxAnalyseShow(loaded.Show().Records(), loaded.Show().RecordAreaSize(), length,
                              options, nullptr, analysis));
    const dxShowAnalysis* const sources[] = {nullptr, &analysis};
    for (const dxShowAnalysis* from : sources) {
        state.analysis = from;
        ASSERT_EQ(dxSummaryServesView(from, 0, state.timePerPixel, columns), from != nullptr);
        dxShowViewRenderer renderer;
        const dxRaster& raster = renderer.Render(size, scale, state, dxShowViewFont());
        ASSERT_EQ(raster.Width(), size.GetWidth() * scale);

        for (const auto& [at, channel] : flashes) {
            SCOPED_TRACE("flash at " + std::to_string(at) + " ms on channel " +
                         std::to_string(channel) + (from ? " from the summary" : " replayed"));
            const int x = kTraceLeft + int(at / state.timePerPixel);
            // The top of a level 255 trace: 22 pixels above the row's base.
            const int top = kRulerHeight + kRowHeight * int(channel) + kRowHeight - 1 - 22;
            // The envelope's round end covers most of that pixel: dark.
            bool dark = false;
            for (int dx = 0; dx < scale; ++dx) {
                for (int dy = 0; dy < scale; ++dy) {
                    const uint32_t p = raster.At(x * scale + dx, top * scale + dy);
                    dark |= Red(p) < 64 && Green(p) < 64 && Blue(p) < 64;
                }
            }
            EXPECT_TRUE(dark);
        }
    }
}

// Each text of the label column keeps to its cell with clear pixels before
// the next one, in the device pixels it is drawn in.
TEST_P(ScaledPicture, LabelInkStaysInsideItsCell) {
    const int scale = GetParam();
    std::map<uint32_t, uint8_t> levels;
    for (uint32_t position = 490; position < 512; ++position) {
        levels[position] = uint8_t(200 + position % 56);
    }
    const LoadedShow loaded(dxShowBuilder().Compressed(0, 1, levels).End(1000).ShowLength(2000));
    dxShowViewState state;
    state.showFile = &loaded.Show();
    state.channelOffset = 512 + 490;  // 2.491 to 2.512
    state.markers.end = 2000;
    const wxSize size(400, kRulerHeight + 22 * kRowHeight);
    dxShowViewRenderer renderer;
    const dxRaster& raster = renderer.Render(size, scale, state, dxShowViewFont());

    // Cells in logical pixels: [left, right) that the ink must keep to, and
    // what its ink looks like over the background grey, faint edges too.
    struct Cell {
        const char* name;
        int left, right;
        bool (*ink)(uint32_t);
    };
    const Cell cells[] = {
        {"label", kLabelX, kStartLevelX - kLabelGap,
         [](uint32_t p) { return Red(p) < 120 && Red(p) == Green(p) && Green(p) == Blue(p); }},
        {"start level", kStartLevelX, kEndLevelX - kLabelGap,
         [](uint32_t p) { return Red(p) > 136 && Green(p) > 136 && Blue(p) < 120; }},
        {"end level", kEndLevelX, kSeparatorX - 1 - kLabelGap,
         [](uint32_t p) { return Green(p) > 136 && Red(p) < 120 && Blue(p) < 120; }},
    };
    for (int row = 0; row < 22; ++row) {
        SCOPED_TRACE("row " + std::to_string(row));
        const int y0 = (kRulerHeight + kRowHeight * row + 1) * scale;
        const int y1 = (kRulerHeight + kRowHeight * (row + 1)) * scale;
        for (const Cell& cell : cells) {
            int inkLeft = INT32_MAX, inkRight = -1;
            for (int y = y0; y < y1; ++y) {
                for (int x = 0; x < (kSeparatorX - 1) * scale; ++x) {
                    if (cell.ink(raster.At(x, y))) {
                        inkLeft = std::min(inkLeft, x);
                        inkRight = std::max(inkRight, x);
                    }
                }
            }
            ASSERT_GE(inkRight, 0) << cell.name << " has no ink";
            EXPECT_GE(inkLeft, cell.left * scale) << cell.name;
            EXPECT_LT(inkRight, cell.right * scale) << cell.name;
        }
    }
}

// Marker lines are three logical columns centred on the marker's column,
// from the ruler's tick band down, clear of its time labels; the selection between them and the
// shade past the show's end begin at the right device columns.
TEST_P(ScaledPicture, MarkersSelectionAndShowEndAtTheirDeviceColumns) {
    const int scale = GetParam();
    const LoadedShow loaded(
        dxShowBuilder().Compressed(0, 0, {{0, 100}}).End(9000).ShowLength(10000));
    dxShowViewState state;
    state.showFile = &loaded.Show();
    state.timePerPixel = 25;
    state.markers.start = 2500;  // column 100, x 200
    state.markers.end = 7525;    // column 301, x 401
    const wxSize size(600, kRulerHeight + 4 * kRowHeight);
    dxShowViewRenderer renderer;
    const dxRaster& raster = renderer.Render(size, scale, state, dxShowViewFont());
    const int height = size.GetHeight();

    EXPECT_TRUE(AllOf(raster, scale, 199, 202, kMarkerLineTop, height, kStartColour));
    EXPECT_TRUE(AllOf(raster, scale, 400, 403, kMarkerLineTop, height, kEndColour));
    EXPECT_FALSE(AllOf(raster, scale, 200, 201, 0, kMarkerLineTop, kStartColour));
    // Either side of the lines, in row 2 (y 75 to 99) away from row lines
    // and the trace of channel 0: the selection inside, the background
    // outside, the darker grey from the first column past the show's end
    // (column 401, x 501) to the last (x 594).
    EXPECT_TRUE(AllOf(raster, scale, 202, 400, 76, 99, kSelectionColour));
    EXPECT_TRUE(AllOf(raster, scale, 100, 199, 76, 99, kBackgroundColour));
    EXPECT_TRUE(AllOf(raster, scale, 403, 501, 76, 99, kBackgroundColour));
    EXPECT_TRUE(AllOf(raster, scale, 501, 595, 76, 99, kPastEndColour));
    EXPECT_TRUE(AllOf(raster, scale, 595, 600, 76, 99, kBackgroundColour));
}

// Between the markers the traces lie over the selection's shade: there the
// picture is the plain rule's traces of the same levels over that shade and
// the row lines, on a show whose columns hold joins and envelopes of every
// height.
TEST_P(ScaledPicture, TracesOverTheSelectionFollowThePlainRule) {
    const int scale = GetParam();
    dxSynthOptions options;
    options.seconds = 60;
    options.universes = 1;
    options.seed = 7;
    TempDir dir;
    WriteBytes(dir.File("synth.show"), dxSynthShowBytes(options));
    dxShowFile show;
    ASSERT_EQ(show.LoadShow(dir.File("synth.show")), 0);
    const int rows = 6;
    const wxSize size(600, kRulerHeight + rows * kRowHeight + 10);
    dxShowViewState state;
    state.showFile = &show;
    state.timePerPixel = 100;
    state.timeOffset = 3000;
    const int first = 120, last = 380;  // selected trace columns
    state.markers.start = state.timeOffset + uint32_t(first) * state.timePerPixel;
    state.markers.end = state.timeOffset + uint32_t(last) * state.timePerPixel;
    dxShowViewRenderer renderer;
    const dxRaster& raster = renderer.Render(size, scale, state, dxShowViewFont());

    std::vector<uint32_t> channels;
    for (uint32_t c = 0; c < uint32_t(rows); ++c) {
        channels.push_back(c);
    }
    const int columns = dxTraceColumns(size.GetWidth());
    dxColumnLevels levels;
    dxShowFileChannelWalker walker(&show, kChannelTotal);
    dxCollectColumnLevels(walker, state.timeOffset, state.timePerPixel, channels, columns, levels);
    dxRaster expected;
    expected.Resize(raster.Width(), raster.Height());
    expected.Fill(0, 0, expected.Width(), expected.Height(), kSelectionColour);
    for (int row = 0; row < rows; ++row) {
        dxFillLogical(expected, scale, 0, kRulerHeight + kRowHeight * (row + 1), size.GetWidth(), 1,
                      kRowLineColour);
    }
    dxTracePlacement placement;
    placement.left = kTraceLeft;
    placement.top = kRulerHeight;
    placement.clipLeft = kTraceLeft;
    placement.clipRight = kTraceLeft + columns;
    placement.scale = scale;
    dxRasterizeTracesReference(levels, placement, expected);

    // Inside the marker lines, which stand on the first and last columns
    // and one either side.
    int differences = 0;
    for (int y = kRulerHeight * scale; y < (kRulerHeight + rows * kRowHeight) * scale; ++y) {
        for (int x = (kTraceLeft + first + 2) * scale; x < (kTraceLeft + last - 1) * scale; ++x) {
            differences += raster.At(x, y) != expected.At(x, y);
        }
    }
    EXPECT_EQ(differences, 0);
    // Not the background's picture: the shade is there.
    EXPECT_EQ(raster.At((kTraceLeft + 200) * scale, kRulerHeight * scale), kSelectionColour);
}

// A paint that keeps the picture of the last one (a marker drag: the
// selection grows, shrinks, flips and leaves the view) equals a full paint of
// the same state at every scale.
TEST_P(ScaledPicture, MarkerMovesRepaintAsFullPaintsDo) {
    const int scale = GetParam();
    dxSynthOptions options;
    options.seconds = 30;
    options.universes = 1;
    options.seed = 3;
    TempDir dir;
    WriteBytes(dir.File("synth.show"), dxSynthShowBytes(options));
    dxShowFile show;
    ASSERT_EQ(show.LoadShow(dir.File("synth.show")), 0);
    const wxSize size(500, kRulerHeight + 5 * kRowHeight + 7);
    dxShowViewState state;
    state.showFile = &show;
    state.timePerPixel = 50;
    dxShowViewRenderer kept;
    const std::vector<std::pair<uint32_t, uint32_t>> markers = {
        {1000, 9000}, {1000, 12000},  {5000, 12000}, {5000, 5050}, {20000, 8000},
        {0, 30000},   {25000, 30000}, {1000, 1000},  {3000, 7000}};
    for (const auto& [start, end] : markers) {
        SCOPED_TRACE(std::to_string(start) + " to " + std::to_string(end));
        state.markers.start = start;
        state.markers.end = end;
        state.markers.Order();
        const dxRaster& repainted = kept.Render(size, scale, state, dxShowViewFont());
        dxShowViewRenderer fresh;
        const dxRaster& full = fresh.Render(size, scale, state, dxShowViewFont());
        ASSERT_EQ(repainted.Width(), full.Width());
        ASSERT_EQ(repainted.Height(), full.Height());
        int differences = 0;
        for (int y = 0; y < full.Height(); ++y) {
            for (int x = 0; x < full.Width(); ++x) {
                differences += repainted.At(x, y) != full.At(x, y);
            }
        }
        EXPECT_EQ(differences, 0);
    }
    EXPECT_EQ(kept.FullPaints(), 1u);
}

// A channel standing at level L traces a line of one logical pixel, s device
// rows at scale s, at (L x 23) / 256 above its row's base line.
TEST_P(ScaledPicture, ALevelDrawsItsTraceAtItsDeviceRow) {
    const int scale = GetParam();
    const int levels[] = {0, 11, 12, 100, 200, 255};
    std::map<uint32_t, uint8_t> frame;
    for (uint32_t c = 0; c < 6; ++c) {
        frame[c] = uint8_t(levels[c]);
    }
    const LoadedShow loaded(dxShowBuilder().Compressed(0, 0, frame).End(20000).ShowLength(20000));
    dxShowViewState state;
    state.showFile = &loaded.Show();
    state.markers.end = 0;  // no selection behind the traces
    const wxSize size(400, kRulerHeight + 6 * kRowHeight);
    dxShowViewRenderer renderer;
    const dxRaster& raster = renderer.Render(size, scale, state, dxShowViewFont());
    for (int row = 0; row < 6; ++row) {
        SCOPED_TRACE("level " + std::to_string(levels[row]));
        const int traceY =
            kRulerHeight + kRowHeight * row + kRowHeight - 1 - (levels[row] * 23) / 256;
        const int x = 250 * scale;
        // From below the row line above (or the ruler's base line).
        for (int y = (kRulerHeight + kRowHeight * row + 1) * scale;
             y < (kRulerHeight + kRowHeight * (row + 1)) * scale; ++y) {
            const bool onTrace = y / scale == traceY;
            EXPECT_EQ(raster.At(x, y), onTrace ? dxRgb(0, 0, 0) : kBackgroundColour)
                << "device row " << y;
        }
    }
}

// The panel paints at its window's scale: sharp at 2 when the toolkit runs
// at 2 (GDK_SCALE=2).
TEST_F(PanelInFrame, PaintsAtTheWindowsScale) {
    m_panel->Refresh();
    m_panel->Update();
    Settle();
    const int scale = int(m_panel->GetContentScaleFactor());
    EXPECT_EQ(m_panel->Renderer().Scale(), scale);
    const wxSize client = m_panel->GetClientSize();
    EXPECT_EQ(m_panel->Renderer().Raster().Width(), client.GetWidth() * scale);
    EXPECT_EQ(m_panel->Renderer().Raster().Height(), client.GetHeight() * scale);
}

// A blitter keeps one image for pictures of changing sizes (a scroll bar
// that comes and goes, a window dragged larger): each picture arrives whole
// and as it is, whether it fits the kept image or outgrows it.
TEST(RasterBlitter, PutsEachPictureWholeAsItsSizeComesAndGoes) {
    for (const int scale : {1, 2}) {
        dxRasterBlitter blitter;
        const std::vector<wxSize> sizes = {{40, 30}, {60, 50}, {50, 40}, {64, 54}, {20, 90}};
        for (size_t n = 0; n < sizes.size(); ++n) {
            const int width = sizes[n].GetWidth() * scale, height = sizes[n].GetHeight() * scale;
            dxRaster raster;
            raster.Resize(width, height);
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    raster.Row(y)[x] =
                        dxRgb((x * 3 + int(n)) & 0xFF, (y * 5) & 0xFF, int(40 * n) & 0xFF);
                }
            }
            wxBitmap bitmap;
            bitmap.CreateWithDIPSize(wxSize(100, 100), scale, 24);
            {
                wxMemoryDC dc(bitmap);
                blitter.Blit(dc, raster, scale);
            }
            const wxImage image = bitmap.ConvertToImage();
            ASSERT_GE(image.GetWidth(), width);
            ASSERT_GE(image.GetHeight(), height);
            int wrong = 0;
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    const uint32_t pixel = raster.Row(y)[x];
                    wrong += image.GetRed(x, y) != ((pixel >> 16) & 0xFF) ||
                             image.GetGreen(x, y) != ((pixel >> 8) & 0xFF) ||
                             image.GetBlue(x, y) != (pixel & 0xFF);
                }
            }
            EXPECT_EQ(wrong, 0) << "picture " << n << " at scale " << scale;
        }
    }
}
