// Trace pixels written straight into the picture against the toolkit's own
// lines: the same picture in every pixel, over generated shows at zooms from
// a millisecond to whole shows per column, scrolled, with envelopes and
// without; at zooms of at most one record per column, the very picture of
// one line per column; and every short flash visible when a long show is
// fitted into the view.
#include <gtest/gtest.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/image.h>

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "PictureCompare.h"
#include "ShowSynth.h"
#include "TestSupport.h"
#include "dxShowPanel.h"
#include "dxTracePainter.h"

using namespace testing_support;

namespace {

// The whole panel picture with traces drawn one way.
wxImage PaintView(const wxSize& size, dxShowViewState state, dxTraceDrawing drawing) {
    dxSetTraceDrawing(drawing);
    const wxImage image =
        PaintWith(size, [&](wxDC& dc) { dxDrawShowView(dc, size, state, dxShowViewFont()); });
    dxSetTraceDrawing(dxTraceDrawing::Pixels);
    return image;
}

// The traces as the panel drew them before envelopes: one line per column
// from the previous column's level, over a grey trace area.
wxImage PaintJoinsOnly(const wxSize& size, const dxShowViewState& state) {
    return PaintWith(size, [&](wxDC& dc) {
        dc.SetBackground(wxBrush(wxColour(128, 128, 128)));
        dc.Clear();
        dc.SetPen(wxPen(*wxBLACK, 1, wxPENSTYLE_SOLID));
        dxShowFileChannelWalker walker(state.showFile, kChannelTotal);
        const uint32_t rows = dxDrawnRows(dxVisibleChannels(size.GetHeight()), state.channelOffset);
        std::array<int, kChannelTotal> previous;
        previous.fill(-1);
        for (int j = 0; j < dxTraceColumns(size.GetWidth()); ++j) {
            walker.GetTime(state.timeOffset + uint32_t(j) * state.timePerPixel);
            for (uint32_t i = 0; i < rows; ++i) {
                const uint32_t c = state.channelOffset + i;
                const int level = walker.GetValue(c);
                const int h = level < 0 ? -1 : dxLevelHeight(level);
                const int base = kRulerHeight + kRowHeight * int(i) + kRowHeight - 1;
                if (h >= 0 && previous[c] >= 0) {
                    dc.DrawLine(kTraceLeft - 1 + j, base - previous[c], kTraceLeft + j, base - h);
                }
                previous[c] = h;
            }
        }
    });
}

// The pixels traces may cover: in every row the 23 lines from 22 above its
// base line down to it, in every trace column; stacked row on row.
wxImage TraceBands(const wxImage& picture) {
    const int columns = dxTraceColumns(picture.GetWidth());
    const int rows = int(dxVisibleChannels(picture.GetHeight()));
    wxImage bands(columns, rows * kTraceHeights);
    for (int i = 0; i < rows; ++i) {
        const int base = kRulerHeight + kRowHeight * i + kRowHeight - 1;
        bands.Paste(picture.GetSubImage(
                        wxRect(kTraceLeft, base - (kTraceHeights - 1), columns, kTraceHeights)),
                    0, i * kTraceHeights);
    }
    return bands;
}

class TracePixels : public ::testing::Test {
protected:
    void Load(const std::vector<uint8_t>& bytes) {
        WriteBytes(m_dir.File("show.show"), bytes);
        ASSERT_EQ(m_show.LoadShow(m_dir.File("show.show")), 0);
    }
    void Load(const dxShowBuilder& builder) { Load(builder.Bytes()); }

    TempDir m_dir;
    dxShowFile m_show;
};

std::vector<uint8_t> Synth(uint32_t seconds, uint32_t fps, uint64_t seed, uint32_t rawEvery,
                           uint32_t universes = 4) {
    dxSynthOptions options;
    options.universes = universes;
    options.seconds = seconds;
    options.fps = fps;
    options.seed = seed;
    options.rawEvery = rawEvery;
    return dxSynthShowBytes(options);
}

}  // namespace

TEST_F(TracePixels, TheToolkitsCoverageIsMeasured) {
    const dxTraceCoverage* coverage = dxToolkitTraceCoverage();
    ASSERT_NE(coverage, nullptr);
    // A flat join covers its row along the base line and nothing two rows
    // away; a full-height envelope reaches from the base line to 22 above.
    const auto covers = [](const dxCoverageDot* dot, const dxCoverageDot* end, int dx, int dy) {
        for (; dot != end; ++dot) {
            if (dot->dx == dx && dot->dy == dy) {
                return int(dot->alpha);
            }
        }
        return 0;
    };
    EXPECT_GT(covers(coverage->JoinBegin(0, 0), coverage->JoinEnd(0, 0), 0, 0), 128);
    EXPECT_EQ(covers(coverage->JoinBegin(0, 0), coverage->JoinEnd(0, 0), 0, -2), 0);
    EXPECT_GT(covers(coverage->EnvelopeBegin(0, 22), coverage->EnvelopeEnd(0, 22), 0, -22), 128);
    EXPECT_GT(covers(coverage->EnvelopeBegin(0, 22), coverage->EnvelopeEnd(0, 22), 0, -11), 128);
    EXPECT_TRUE(coverage->WithinRowBands());
}

TEST_F(TracePixels, DirectPixelsMatchTheLinesEverywhere) {
    struct Show {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    const Show shows[] = {
        {"40 fps, raw frames now and then", Synth(30, 40, 3, 100)},
        {"200 fps, compressed only", Synth(8, 200, 4, 0)},
        {"a late universe, 1 fps", Synth(120, 1, 5, 7)},
    };
    struct View {
        uint32_t timePerPixel, timeOffset, channelOffset;
        wxSize size;
    };
    const View views[] = {
        {1, 0, 0, wxSize(420, 260)},           {5, 1234, 3, wxSize(420, 260)},
        {25, 0, 0, wxSize(560, 330)},          {40, 4000, 500, wxSize(560, 330)},
        {200, 0, 1530, wxSize(300, 700)},      {1000, 333, 0, wxSize(700, 200)},
        {30000, 0, 7, wxSize(420, 260)},       {25, 0, 2040, wxSize(420, 330)},
        {7, 4294967000u, 0, wxSize(420, 130)},  // column times wrap past 2^32 ms
    };
    for (const Show& show : shows) {
        SCOPED_TRACE(show.what);
        Load(show.bytes);
        for (const View& view : views) {
            SCOPED_TRACE(std::to_string(view.timePerPixel) + " ms per column from " +
                         std::to_string(view.timeOffset) + ", channel " +
                         std::to_string(view.channelOffset));
            dxShowViewState state;
            state.showFile = &m_show;
            state.timePerPixel = view.timePerPixel;
            state.timeOffset = view.timeOffset;
            state.channelOffset = view.channelOffset;
            state.markers.start = view.timeOffset + 30 * view.timePerPixel;
            state.markers.end = m_show.ShowLength();
            const wxImage lines = PaintView(view.size, state, dxTraceDrawing::Lines);
            const wxImage pixels = PaintView(view.size, state, dxTraceDrawing::Pixels);
            EXPECT_EQ(Difference(lines, pixels), "");
        }
    }
}

TEST_F(TracePixels, AtOneRecordPerColumnOrLessThePictureIsOneLinePerColumn) {
    // One universe at 20 fps: one record per 50 ms, so every column of 50 ms
    // or less spans at most one.
    Load(Synth(40, 20, 9, 50, 1));  // every view below lies within it
    for (uint32_t timePerPixel : {1u, 13u, 50u}) {
        SCOPED_TRACE(timePerPixel);
        dxShowViewState state;
        state.showFile = &m_show;
        state.timePerPixel = timePerPixel;
        state.timeOffset = 2000;
        state.markers.end = 100000000;  // off the view: no marker line
        state.markers.start = 100000000;
        const wxSize size(600, 400);
        EXPECT_EQ(Difference(TraceBands(PaintJoinsOnly(size, state)),
                             TraceBands(PaintView(size, state, dxTraceDrawing::Pixels))),
                  "");
    }
}

TEST_F(TracePixels, EveryShortFlashShowsWhenTheWholeShowIsFitted) {
    // Half an hour of one universe sending a frame every 100 ms: eight
    // channels at 0 and slowly changing channels above them; 40 flashes of
    // 200 ms to full on the eight channels at random times.
    const uint32_t length = 30 * 60 * 1000;
    std::mt19937 random(11);
    std::vector<std::pair<uint32_t, uint32_t>> flashes;  // time, channel
    for (int k = 0; k < 40; ++k) {
        flashes.push_back({1000 + random() % (length - 2000) / 100 * 100, random() % 8});
    }
    std::sort(flashes.begin(), flashes.end());
    dxShowBuilder builder;
    builder.Compressed(0, 0, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}});
    std::map<uint32_t, uint32_t> offAt;  // channel, time it goes dark again
    size_t next = 0;
    for (uint32_t t = 100; t < length; t += 100) {
        std::map<uint32_t, uint8_t> frame{{8, uint8_t(t / 1000 % 256)}, {9, uint8_t(t / 700)}};
        for (auto it = offAt.begin(); it != offAt.end();) {
            if (it->second == t) {
                frame[it->first] = 0;
                it = offAt.erase(it);
            } else {
                ++it;
            }
        }
        for (; next < flashes.size() && flashes[next].first == t; ++next) {
            frame[flashes[next].second] = 255;
            offAt[flashes[next].second] = t + 200;
        }
        builder.Compressed(100, 0, frame);
    }
    builder.End(100).ShowLength(length);
    Load(builder);

    const wxSize size(900, 300);
    dxShowViewState state;
    state.showFile = &m_show;
    const int columns = dxTraceColumns(size.GetWidth());
    state.timePerPixel = (length + uint32_t(columns) - 1) / uint32_t(columns);
    state.markers.start = state.markers.end = length * 2;  // no marker lines
    const wxImage picture = PaintView(size, state, dxTraceDrawing::Pixels);
    for (const auto& [time, channel] : flashes) {
        // The column whose span holds the flash's first record shows it, or,
        // when the flash is still on at the next column's time, the join up
        // to that column does.
        const int column = int(time / state.timePerPixel);
        const int top = kRulerHeight + kRowHeight * int(channel) + kRowHeight - 1 - 22;
        EXPECT_TRUE(picture.GetRed(kTraceLeft + column, top) < 64 ||
                    picture.GetRed(kTraceLeft + column + 1, top) < 64)
            << "flash at " << time << " ms on channel " << channel << ", column " << column;
    }
    // Between flashes the rows stay flat on their base lines: the top of
    // each row is dark only in flash columns.
    int darkTops = 0;
    for (int j = 0; j < columns; ++j) {
        for (uint32_t channel = 0; channel < 8; ++channel) {
            const int top = kRulerHeight + kRowHeight * int(channel) + kRowHeight - 1 - 22;
            darkTops += picture.GetRed(kTraceLeft + j, top) < 64;
        }
    }
    EXPECT_LE(darkTops, int(flashes.size()) * 3);
    EXPECT_EQ(Difference(PaintView(size, state, dxTraceDrawing::Lines), picture), "");
}
