// The label column at the fitted font size, its heading in the ruler band,
// and the trace area past the show's end, painted into a bitmap.
#include <functional>

#include <gtest/gtest.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/image.h>

#include "TestSupport.h"
#include "dxShowLabelFit.h"
#include "dxShowPanel.h"
#include "dxShowViewRenderer.h"
#include "dxTextBitmaps.h"

using namespace testing_support;

namespace {

const wxColour kGrey(128, 128, 128);

wxImage Paint(const wxSize& size, const dxShowViewState& state) {
    wxBitmap bitmap(size.GetWidth(), size.GetHeight(), 24);
    {
        wxMemoryDC dc(bitmap);
        dxDrawShowView(dc, size, state, dxShowViewFont());
    }
    return bitmap.ConvertToImage();
}

bool Dark(const wxImage& image, int x, int y) {
    return std::max({image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)}) < 80;
}
bool Yellow(const wxImage& image, int x, int y) {
    return image.GetRed(x, y) > 160 && image.GetGreen(x, y) > 160 && image.GetBlue(x, y) < 100;
}
bool Green(const wxImage& image, int x, int y) {
    return image.GetRed(x, y) < 100 && image.GetGreen(x, y) > 160 && image.GetBlue(x, y) < 100;
}
bool Is(const wxImage& image, int x, int y, const wxColour& colour) {
    return std::abs(image.GetRed(x, y) - colour.Red()) <= 8 &&
           std::abs(image.GetGreen(x, y) - colour.Green()) <= 8 &&
           std::abs(image.GetBlue(x, y) - colour.Blue()) <= 8;
}

// The columns from x0 to x1 that hold a pixel of `ink` within rows y0 to y1:
// first and last, or {-1, -1} for none.
std::pair<int, int> InkSpan(const wxImage& image, int x0, int x1, int y0, int y1,
                            const std::function<bool(const wxImage&, int, int)>& ink) {
    std::pair<int, int> span{-1, -1};
    for (int x = x0; x <= x1; ++x) {
        for (int y = y0; y <= y1; ++y) {
            if (ink(image, x, y)) {
                span.first = span.first < 0 ? x : span.first;
                span.second = x;
                break;
            }
        }
    }
    return span;
}

// Channels 2.497 to 2.512 at 156 from the start and 255 from 1000 ms.
dxShowBuilder HighChannels() {
    std::map<uint32_t, uint8_t> low, high;
    for (uint32_t position = 496; position < 512; ++position) {
        low[position] = 156;
        high[position] = 255;
    }
    dxShowBuilder show;
    show.Compressed(0, 1, low).Compressed(1000, 1, high).End(1000).ShowLength(2000);
    return show;
}

}  // namespace

// With the toolkit's fonts, labels and three-digit levels used to run into
// each other ("156255") and hide the last digit of "2.506".
TEST(LabelColumn, LabelsAndLevelsKeepApartAndReadRight) {
    TempDir dir;
    ASSERT_TRUE(HighChannels().WriteTo(dir.File("high.show")));
    dxShowFile show;
    ASSERT_EQ(show.LoadShow(dir.File("high.show")), 0);
    dxShowViewState state;
    state.showFile = &show;
    state.channelOffset = 1008;  // 2.497
    state.markers.start = 0;
    state.markers.end = 2000;
    const wxSize size(500, 25 + 17 * 25);
    const wxImage picture = Paint(size, state);

    // What the column must read: each text alone on the background, in the
    // fitted font, where the column puts it.
    wxBitmap bitmap(size.GetWidth(), size.GetHeight(), 24);
    {
        wxMemoryDC dc(bitmap);
        dc.SetBackground(wxBrush(kGrey));
        dc.Clear();
        dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
        const wxFont font = dxLabelFont(dc, dxShowViewFont());
        dc.SetFont(font);
        const dxLabelWidths widths = {dc.GetTextExtent("4.512").GetWidth(),
                                      dc.GetTextExtent("255").GetWidth()};
        EXPECT_TRUE(dxLabelWidthsFit(widths)) << widths.label << ", " << widths.level;
        EXPECT_LE(font.GetPointSize(), kLabelLargestPointSize);
        for (int row = 0; row < 17; ++row) {
            const int top = 25 + 25 * row + 5;
            const bool set = row < 16;
            dc.SetTextForeground(*wxBLACK);
            dc.DrawText(dxChannelLabel(1008 + row), kLabelX, top);
            dc.SetTextForeground(wxColour(255, 255, 0));
            dc.DrawText(set ? "156" : "-", kStartLevelX, top);
            dc.SetTextForeground(wxColour(0, 255, 0));
            dc.DrawText(set ? "255" : "-", kEndLevelX, top);
        }
    }
    const wxImage expected = bitmap.ConvertToImage();

    for (int row = 0; row < 17; ++row) {
        SCOPED_TRACE(dxChannelLabel(1008 + row).utf8_string());
        const int y0 = 25 + 25 * row + 1, y1 = y0 + 21;
        int differing = 0;
        for (int y = y0; y <= y1; ++y) {
            for (int x = 0; x < 94; ++x) {
                differing += Is(picture, x, y,
                                wxColour(expected.GetRed(x, y), expected.GetGreen(x, y),
                                         expected.GetBlue(x, y)))
                                 ? 0
                                 : 1;
            }
        }
        EXPECT_EQ(differing, 0) << "pixels unlike the texts drawn alone";

        // Each text keeps to its own columns, with a clear pixel before the
        // next.
        const auto label = InkSpan(picture, 0, 93, y0, y1, Dark);  // the separator from x 95
        const auto start = InkSpan(picture, 0, 93, y0, y1, Yellow);
        const auto end = InkSpan(picture, 0, 93, y0, y1, Green);
        EXPECT_GE(label.first, kLabelX);
        EXPECT_LT(label.second, kStartLevelX - 1);
        EXPECT_GE(start.first, kStartLevelX);
        EXPECT_LT(start.second, kEndLevelX - 1);
        EXPECT_GE(end.first, kEndLevelX);
        EXPECT_LT(end.second, kSeparatorX - 2);
    }
}

TEST(LabelColumn, HeadingOverTheLevelColumns) {
    dxShowViewState state;
    state.markers.start = state.markers.end = 100000;  // no marker lines
    for (uint32_t timeOffset : {0u, 3600000u * 99}) {
        SCOPED_TRACE(timeOffset);
        state.timeOffset = timeOffset;
        const wxImage picture = Paint(wxSize(500, 100), state);
        // "S" in yellow over the start levels, "E" in green over the end
        // levels, nothing of either colour elsewhere in the band.
        const auto s = InkSpan(picture, 0, 99, 0, 21, Yellow);
        const auto e = InkSpan(picture, 0, 99, 0, 21, Green);
        EXPECT_GE(s.first, kStartLevelX);
        EXPECT_LT(s.second, kEndLevelX - 1);
        EXPECT_GE(e.first, kEndLevelX);
        EXPECT_LT(e.second, kEndLevelX + 16);
        // The ruler's first time label begins right of the "E".
        const auto ruler = InkSpan(picture, kStartLevelX, 160, 0, 19, Dark);
        ASSERT_GE(ruler.first, 0) << "no ruler label";
        EXPECT_GT(ruler.first, e.second + 1);
    }
}

TEST(ShowEndShade, DarkerPastTheEndAndTracesStopThere) {
    TempDir dir;
    dxShowBuilder builder;
    builder.Compressed(0, 0, {{0, 255}}).End(0).ShowLength(1000);
    ASSERT_TRUE(builder.WriteTo(dir.File("short.show")));
    dxShowFile show;
    ASSERT_EQ(show.LoadShow(dir.File("short.show")), 0);
    dxShowViewState state;
    state.showFile = &show;
    state.markers.start = state.markers.end = 0;  // their lines at x 99 to 101
    const wxImage picture = Paint(wxSize(400, 100), state);

    // Column 40 (x 140) shows 1000 ms, the show's last moment; x 141 on lies
    // past it, up to the trace area's right end at x 394.
    const wxColour shade(96, 96, 96);
    const int middle = 25 + 15;  // below the trace of channel 1.1, above its row line
    EXPECT_TRUE(Is(picture, 120, middle, kGrey));
    EXPECT_TRUE(Is(picture, 139, middle, kGrey));
    for (int x : {143, 200, 394}) {
        SCOPED_TRACE(x);
        EXPECT_TRUE(Is(picture, x, middle, shade));
        EXPECT_TRUE(Is(picture, x, 50, wxColour(0, 0, 255))) << "row lines cross the shade";
        EXPECT_TRUE(Is(picture, x, 10, kGrey) || Dark(picture, x, 10))
            << "the ruler keeps its grey";
    }
    EXPECT_TRUE(Is(picture, 397, middle, kGrey)) << "the right margin is no trace area";

    // The trace of 1.1 at 255 runs 22 pixels above its row's base (y 49) up
    // to the end, not beyond.
    EXPECT_TRUE(Dark(picture, 120, 27));
    EXPECT_TRUE(Dark(picture, 140, 27));
    EXPECT_FALSE(Dark(picture, 150, 27));
    EXPECT_FALSE(Dark(picture, 250, 27));
}

// A level too wide for its column (a font the label fit could not shrink
// enough) is cut at the column's right edge: its ink never reaches the next
// column, whose texts the panel keeps while only this one changes.
TEST(LabelColumn, ATextTooWideIsCutAtItsColumnsEdge) {
    const wxFont wide = wxFont(wxFontInfo(28).Family(wxFONTFAMILY_SWISS).Bold());
    const uint32_t background = 0x404040;
    // The first and last device columns with ink, or {-1, -1}.
    const auto inkSpan = [&](const dxRaster& raster) {
        std::pair<int, int> span{-1, -1};
        for (int y = 0; y < raster.Height(); ++y) {
            for (int x = 0; x < raster.Width(); ++x) {
                if (raster.At(x, y) != background) {
                    span.first = span.first < 0 ? x : std::min(span.first, x);
                    span.second = std::max(span.second, x);
                }
            }
        }
        return span;
    };
    for (int scale : {1, 2}) {
        SCOPED_TRACE(scale);
        dxTextBitmaps texts;
        dxRaster whole, cut;
        for (dxRaster* raster : {&whole, &cut}) {
            raster->Resize(kTraceLeft * scale, 40 * scale);
            raster->Fill(0, 0, raster->Width(), raster->Height(), background);
        }
        texts.Draw(whole, scale, "255", wide, 0xFFFF00, kStartLevelX, 0);
        texts.Draw(cut, scale, "255", wide, 0xFFFF00, kStartLevelX, 0, kEndLevelX);
        ASSERT_GE(inkSpan(whole).second, kEndLevelX * scale) << "the text fits: no case";
        const auto span = inkSpan(cut);
        EXPECT_EQ(span.first, inkSpan(whole).first);
        EXPECT_GE(span.second, (kEndLevelX - 6) * scale) << "cut short of the edge";
        EXPECT_LT(span.second, kEndLevelX * scale);
    }
}
