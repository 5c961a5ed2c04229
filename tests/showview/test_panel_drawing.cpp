// The panel picture painted into a bitmap. Lines are checked at their
// centres, never at edges or in text, since the DC may smooth both.
#include <algorithm>

#include <gtest/gtest.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <cstdlib>

#include "TestSupport.h"
#include "dxShowPanel.h"

using namespace testing_support;

namespace {

const wxColour kGrey(128, 128, 128);
const wxColour kDarkGrey(64, 64, 64);
const wxColour kBlack(0, 0, 0);
const wxColour kBlue(0, 0, 255);
const wxColour kYellow(255, 255, 0);
const wxColour kGreen(0, 255, 0);
// The trace area's background between the markers.
const wxColour kSelection(160, 160, 150);
// Filled in before painting: a colour the picture never uses.
const wxColour kUnpainted(255, 0, 255);

std::string Name(const wxColour& c) {
    return wxString::Format("(%d,%d,%d)", c.Red(), c.Green(), c.Blue()).ToStdString();
}

// Colours match within a small tolerance: a line's centre pixel may be
// blended a little where short segments meet.
bool Near(const wxColour& a, const wxColour& b) {
    const int tolerance = 8;
    return std::abs(a.Red() - b.Red()) <= tolerance &&
           std::abs(a.Green() - b.Green()) <= tolerance &&
           std::abs(a.Blue() - b.Blue()) <= tolerance;
}

class Picture {
public:
    Picture(const wxSize& size, dxShowViewState& state) : m_image(Paint(size, state)) {}

    wxColour At(int x, int y) const {
        return wxColour(m_image.GetRed(x, y), m_image.GetGreen(x, y), m_image.GetBlue(x, y));
    }
    // Whether any pixel of column x from y0 to y1 has the colour.
    bool ColumnHas(int x, int y0, int y1, const wxColour& colour) const {
        for (int y = y0; y <= y1; ++y) {
            if (Near(At(x, y), colour)) {
                return true;
            }
        }
        return false;
    }
    int Width() const { return m_image.GetWidth(); }
    int Height() const { return m_image.GetHeight(); }

private:
    static wxImage Paint(const wxSize& size, dxShowViewState& state) {
        wxBitmap bitmap(size.GetWidth(), size.GetHeight(), 24);
        {
            wxMemoryDC dc(bitmap);
            dc.SetBackground(wxBrush(kUnpainted));
            dc.Clear();
            dxDrawShowView(dc, size, state, dxShowViewFont());
        }
        return bitmap.ConvertToImage();
    }

    wxImage m_image;
};

#define EXPECT_PIXEL(picture, x, y, colour)                                                    \
    EXPECT_TRUE(Near((picture).At(x, y), colour))                                              \
        << "at (" << (x) << ", " << (y) << "): " << Name((picture).At(x, y)) << " instead of " \
        << Name(colour)

}  // namespace

TEST(PanelPicture, BackgroundRulerAndRowsWithoutAShow) {
    dxShowViewState state;
    state.markers.start = state.markers.end = 100000;  // off the right edge: no lines
    const Picture picture(wxSize(400, 290), state);
    for (int x = 0; x < picture.Width(); ++x) {
        ASSERT_FALSE(picture.ColumnHas(x, 0, picture.Height() - 1, kUnpainted)) << x;
    }

    // Ruler: the dark grey base line along y 24 over the whole width, black
    // ticks from x 100 on every 10 px, none over the label column.
    EXPECT_PIXEL(picture, 50, 24, kDarkGrey);
    EXPECT_PIXEL(picture, 395, 24, kDarkGrey);
    for (int x : {100, 110, 190, 200, 250, 390}) {
        EXPECT_PIXEL(picture, x, 22, kBlack);
    }
    EXPECT_PIXEL(picture, 105, 22, kGrey);
    EXPECT_PIXEL(picture, 50, 22, kGrey);

    // Separator at x 96 from the ruler down to the bottom.
    EXPECT_PIXEL(picture, 96, 30, kDarkGrey);
    EXPECT_PIXEL(picture, 96, 285, kDarkGrey);

    // Ten whole rows fit: blue row lines under each, none below.
    for (int i = 0; i < 10; ++i) {
        EXPECT_PIXEL(picture, 300, 50 + 25 * i, kBlue);
        EXPECT_PIXEL(picture, 10, 50 + 25 * i, kBlue);
        // No show: no trace, grey between the lines.
        EXPECT_PIXEL(picture, 300, 40 + 25 * i, kGrey);
    }
    EXPECT_PIXEL(picture, 300, 285, kGrey);
    EXPECT_PIXEL(picture, 30, 27, kGrey);  // label column above the text
    EXPECT_PIXEL(picture, 398, 110, kGrey);
}

TEST(PanelPicture, AtStartUpBothMarkersShowOneGreenLineAt100) {
    dxShowViewState state;
    const Picture picture(wxSize(400, 120), state);
    EXPECT_PIXEL(picture, 100, 22, kGreen);
    EXPECT_PIXEL(picture, 100, 80, kGreen);
    EXPECT_PIXEL(picture, 100, 119, kGreen);
    EXPECT_PIXEL(picture, 103, 80, kGrey);
    for (int x = kSeparatorX + 2; x < picture.Width(); ++x) {
        ASSERT_FALSE(picture.ColumnHas(x, 0, 119, kYellow)) << x;
    }
}

TEST(PanelPicture, Traces) {
    // Channel 0 stands at 200 throughout; channel 1 jumps from 0 to 255 at
    // 2500 ms, so between the columns of 2500 and 2525 ms (x 200 and 201).
    LoadedShow loaded(dxShowBuilder()
                          .Compressed(0, 0, {{0, 200}, {1, 0}})
                          .Compressed(2500, 0, {{1, 255}})
                          .End(57500)
                          .ShowLength(60000));
    dxShowViewState state;
    state.showFile = &loaded.Show();
    state.markers.end = 60000;
    const Picture picture(wxSize(400, 100), state);

    // Row 0: base at y 49, level 200 is 17 px above it.
    for (int x : {102, 200, 300, 393}) {
        EXPECT_PIXEL(picture, x, 32, kBlack);
    }
    // The whole show is selected.
    EXPECT_PIXEL(picture, 300, 31, kSelection);
    EXPECT_PIXEL(picture, 300, 33, kSelection);
    EXPECT_PIXEL(picture, 300, 49, kSelection);
    // The last five columns stay empty.
    EXPECT_PIXEL(picture, 397, 32, kGrey);

    // Row 1: base at y 74, on it up to x 200, 22 px above it from x 201.
    EXPECT_PIXEL(picture, 150, 74, kBlack);
    EXPECT_PIXEL(picture, 150, 52, kSelection);
    EXPECT_PIXEL(picture, 250, 52, kBlack);
    EXPECT_PIXEL(picture, 250, 74, kSelection);
    EXPECT_PIXEL(picture, 250, 75, kBlue);
    EXPECT_TRUE(picture.ColumnHas(200, 53, 73, kBlack) || picture.ColumnHas(201, 53, 73, kBlack));
}

TEST(PanelPicture, ATraceBeginsWhereTheChannelIsFirstSet) {
    // Channel 512 (row 0 at this offset) is first set at 2500 ms.
    LoadedShow loaded(dxShowBuilder()
                          .Compressed(0, 0, {{0, 1}})
                          .Compressed(2500, 1, {{0, 255}})
                          .End(7500)
                          .ShowLength(10000));
    dxShowViewState state;
    state.showFile = &loaded.Show();
    state.channelOffset = 512;
    state.markers.end = 10000;
    const Picture picture(wxSize(400, 60), state);
    EXPECT_FALSE(picture.ColumnHas(150, 26, 49, kBlack));
    EXPECT_PIXEL(picture, 250, 27, kBlack);
}

TEST(PanelPicture, RowsPastTheLastChannelStayEmpty) {
    dxShowViewState state;
    state.channelOffset = 2040;
    state.markers.end = 100000;
    const Picture picture(wxSize(400, 300), state);  // 11 rows fit, 8 channels remain
    EXPECT_PIXEL(picture, 300, 225, kBlue);          // under 4.512
    EXPECT_PIXEL(picture, 300, 250, kGrey);
    EXPECT_PIXEL(picture, 20, 250, kGrey);
    EXPECT_PIXEL(picture, 300, 275, kGrey);
    EXPECT_FALSE(picture.ColumnHas(20, 226, 299, kBlack));
    EXPECT_FALSE(picture.ColumnHas(300, 226, 299, kBlue));
}

TEST(PanelPicture, MarkerLinesFollowTheColumnRule) {
    dxShowViewState state;
    state.markers.start = 1024;  // column 140
    state.markers.end = 1025;    // column 141: the green line covers part of the yellow one
    {
        const Picture picture(wxSize(400, 120), state);
        EXPECT_PIXEL(picture, 139, 80, kYellow);
        EXPECT_PIXEL(picture, 140, 80, kGreen);
        EXPECT_PIXEL(picture, 142, 80, kGreen);
        EXPECT_PIXEL(picture, 143, 80, kGrey);
        EXPECT_PIXEL(picture, 138, 80, kGrey);
    }
    state.markers.start = 1000;
    state.markers.end = 5000;
    {
        const Picture picture(wxSize(400, 120), state);
        EXPECT_PIXEL(picture, 140, 80, kYellow);
        EXPECT_PIXEL(picture, 140, 22, kYellow);  // crosses the ruler's ticks
        EXPECT_PIXEL(picture, 300, 80, kGreen);
    }
}

TEST(PanelPicture, EqualMarkersShowOneGreenLine) {
    dxShowViewState state;
    state.markers.start = 2500;
    state.markers.end = 2500;
    const Picture picture(wxSize(400, 120), state);
    EXPECT_PIXEL(picture, 200, 80, kGreen);
    // Right of the separator: the level texts left of it are yellow and green.
    for (int x = kSeparatorX + 2; x < picture.Width(); ++x) {
        ASSERT_FALSE(picture.ColumnHas(x, 0, 119, kYellow)) << x;
    }
}

TEST(PanelPicture, MarkersOutsideTheViewDrawNoLine) {
    dxShowViewState state;
    state.timeOffset = 2500;
    state.markers.start = 2499;           // left of the view
    state.markers.end = 2500 + 25 * 300;  // column 400 = the client width
    const Picture picture(wxSize(400, 120), state);
    for (int x = kSeparatorX + 2; x < picture.Width(); ++x) {
        ASSERT_FALSE(picture.ColumnHas(x, 0, 119, kYellow)) << x;
        ASSERT_FALSE(picture.ColumnHas(x, 0, 119, kGreen)) << x;
    }
}

TEST(PanelPicture, MarkersInReverseOrderAreSwappedWithTheDrag) {
    dxShowViewState state;
    state.markers.start = 5000;
    state.markers.end = 1000;
    state.markers.drag = dxDragMode::Start;
    // Ordered before painting, as the panel does.
    EXPECT_TRUE(state.markers.Order());
    const Picture picture(wxSize(400, 120), state);
    EXPECT_EQ(state.markers.start, 1000u);
    EXPECT_EQ(state.markers.end, 5000u);
    EXPECT_EQ(state.markers.drag, dxDragMode::End);  // the drag follows the time it was moving
    EXPECT_PIXEL(picture, 140, 80, kYellow);
    EXPECT_PIXEL(picture, 300, 80, kGreen);

    // In order already: nothing changes.
    state.markers.drag = dxDragMode::Start;
    EXPECT_FALSE(state.markers.Order());
    EXPECT_EQ(state.markers.start, 1000u);
    EXPECT_EQ(state.markers.drag, dxDragMode::Start);
}

TEST(PanelPicture, TinyClientAreas) {
    dxShowViewState state;
    // Lower than the ruler: background only (the base line at y 24 is cut
    // off), and no separator reaching up into the ruler.
    const Picture low(wxSize(300, 20), state);
    EXPECT_PIXEL(low, 96, 19, kGrey);
    EXPECT_PIXEL(low, 50, 19, kGrey);
    // 100 px wide: only the base line, no ticks.
    const Picture narrow(wxSize(100, 60), state);
    EXPECT_PIXEL(narrow, 50, 24, kDarkGrey);
    EXPECT_FALSE(narrow.ColumnHas(98, 20, 23, kBlack));
}

// The ruler's corner at scale 1: the "S" and "E" headings, the first time
// label and the marker lines each keep their own pixels. The ink of the
// ruler's top band (any pixel not the background grey) left of the trace
// area is the headings', right of it the time labels'; marker lines enter
// the ruler only below that band, at the ticks.
TEST(PanelPicture, TheRulersCornerKeepsHeadingsLabelsAndMarkerLinesApart) {
    dxShowViewState state;
    // Offset 0: the start marker's line stands on the first label's tick,
    // the end marker's on the second label's.
    state.markers.start = 0;
    state.markers.end = 2500;
    const Picture picture(wxSize(400, 120), state);
    auto ink = [&](int x, int y) { return !Near(picture.At(x, y), kGrey); };
    // The thick ticks' round caps reach 1.5 px above the ticks.
    const int labelBandBottom = kMarkerLineTop - 3;

    int headingLeft = picture.Width(), headingRight = -1;
    int labelLeft = picture.Width();
    for (int y = 0; y < kMarkerLineTop; ++y) {
        for (int x = 0; x < 200 && y < labelBandBottom; ++x) {
            if (!ink(x, y)) {
                continue;
            }
            if (x < kTraceLeft - 1) {
                headingLeft = std::min(headingLeft, x);
                headingRight = std::max(headingRight, x);
            } else {
                labelLeft = std::min(labelLeft, x);
            }
        }
        for (int x = kTraceLeft - 1; x < picture.Width(); ++x) {
            ASSERT_FALSE(Near(picture.At(x, y), kYellow) || Near(picture.At(x, y), kGreen))
                << "a marker line crosses the time labels at (" << x << ", " << y << ")";
        }
    }
    ASSERT_LE(headingLeft, headingRight) << "no heading drawn";
    ASSERT_LT(labelLeft, 200) << "no first time label drawn";
    EXPECT_GE(labelLeft, kTraceLeft + 2) << "the first label reaches the start marker's line";
    EXPECT_GT(labelLeft - headingRight - 1, kRulerLabelClearance)
        << "heading ends at " << headingRight << ", label begins at " << labelLeft;
    // The second label, centred on x 200, has its own ink, and the widest
    // run of clear columns before it (wider than any between two glyphs)
    // parts it from the first.
    auto inkColumn = [&](int x) {
        for (int y = 0; y < labelBandBottom; ++y) {
            if (ink(x, y)) {
                return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(inkColumn(199) || inkColumn(200) || inkColumn(201)) << "no second label";
    int widestClearRun = 0;
    int run = 0;
    for (int x = labelLeft; x < 200; ++x) {
        run = inkColumn(x) ? 0 : run + 1;
        widestClearRun = std::max(widestClearRun, run);
    }
    EXPECT_GE(widestClearRun, kRulerLabelClearance);

    // Below the labels both lines run down through the ticks.
    EXPECT_PIXEL(picture, 100, kMarkerLineTop + 1, kYellow);
    EXPECT_PIXEL(picture, 200, kMarkerLineTop + 1, kGreen);
}
