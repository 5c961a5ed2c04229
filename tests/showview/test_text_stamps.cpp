// Panel texts stamped straight into the picture against the toolkit's own
// DrawText: the same panel pictures in every pixel (start view, scrolled,
// waiting level columns, only the channels in use, the kept traces under a
// marker drag), the same text under clips and origins, and the toolkit's
// text wherever a stamp cannot be written.
#include <gtest/gtest.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/dcsvg.h>
#include <wx/ffile.h>
#include <wx/image.h>

#include <functional>
#include <string>

#include "PictureCompare.h"
#include "ShowLabelFit.h"
#include "ShowSynth.h"
#include "TestSupport.h"
#include "dxPanelStamps.h"
#include "dxShowPanel.h"

using namespace testing_support;

namespace {

// Pixels of `colour` exactly within the rectangle.
int Count(const wxImage& image, const wxRect& rect, const wxColour& colour) {
    // The bottom and right edges of a wxRect are inclusive, so the loops use <=. Nothing is
    // clipped here: the rectangle must lie within the image.
    int count = 0;
    for (int y = rect.GetTop(); y <= rect.GetBottom(); ++y) {
        for (int x = rect.GetLeft(); x <= rect.GetRight(); ++x) {
            count += image.GetRed(x, y) == colour.Red() && image.GetGreen(x, y) == colour.Green() &&
                     image.GetBlue(x, y) == colour.Blue();
        }
    }
    return count;
}

// Paints the whole view with the given way of drawing. The mode is shared by all drawing, so it is
// set back afterwards, to Stamps and not to whatever it was before.
wxImage PaintView(const wxSize& size, const dxShowViewState& state, dxStampDrawing drawing) {
    dxSetStampDrawing(drawing);
    const wxImage image =
        PaintWith(size, [&](wxDC& dc) { dxDrawShowView(dc, size, state, dxShowViewFont()); });
    dxSetStampDrawing(dxStampDrawing::Stamps);
    return image;
}

// The text drawn once by the toolkit and once through the panel's text,
// after `prepare`; `stamped` tells whether the panel stamped it.
struct TextPair {
    wxImage toolkit, panel;
    // Set only by the panel's drawing. It tells a stamped text from one that the panel handed to
    // the toolkit, which the pixels alone cannot show.
    bool stamped = false;
};
// Paints two pictures of the same size with the same preparation, so that any difference between
// them comes from the way the text was drawn.
TextPair DrawBothWays(const wxString& text, const wxColour& colour,
                      const std::function<void(wxDC&)>& prepare, int x = 20, int y = 10) {
    const wxSize size(140, 50);
    TextPair pair;
    const auto draw = [&](wxDC& dc, bool panel) {
        dc.SetBackground(wxBrush(wxColour(128, 128, 128)));
        dc.Clear();
        dc.SetFont(dxShowViewFont());
        dc.SetTextForeground(colour);
        dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
        // Runs after the defaults are set, so a case can replace the font or background mode,
        // paint over the grey, or set a clip that does not restrict the clearing.
        prepare(dc);
        if (panel) {
            pair.stamped = dxDrawPanelText(dc, text, x, y);
        } else {
            dc.DrawText(text, x, y);
        }
    };
    pair.toolkit = PaintWith(size, [&](wxDC& dc) { draw(dc, false); });
    pair.panel = PaintWith(size, [&](wxDC& dc) { draw(dc, true); });
    return pair;
}

// Strokes drawn once by themselves and once through the panel's strokes,
// over a ramp of colours, after `prepare`.
TextPair StrokesBothWays(const wxString& name, const std::function<void(wxDC&, int, int)>& draw,
                         const wxRect& bounds, const std::function<void(wxDC&)>& prepare) {
    const wxSize size(140, 50);
    TextPair pair;
    const auto paint = [&](wxDC& dc, bool panel) {
        dc.SetPen(*wxTRANSPARENT_PEN);
        for (int x = 0; x < size.GetWidth(); ++x) {
            // One stripe for each column. Red runs from 0 at x 0 to 255 at x 139 and blue falls
            // from 255 to 116, so soft edges are blended over many different values, where a
            // rounding difference would show.
            dc.SetBrush(wxBrush(wxColour(x * 255 / 139, (x * 7) % 256, 255 - x)));
            dc.DrawRectangle(x, 0, 1, size.GetHeight());
        }
        // The ramp is painted first, so it fills the picture whatever clip or scale the case sets.
        prepare(dc);
        // At -20 the drawing is cut by the left edge; at 30 and 107 the bounds used with the test
        // ticks lie inside the 140 pixels.
        for (int x : {-20, 30, 107}) {
            if (panel) {
                // Each position overwrites the flag, so it reports how the last one, at 107, was
                // drawn.
                pair.stamped = dxDrawPanelStrokes(dc, name, *wxBLACK, bounds, x, 30, draw);
            } else {
                draw(dc, x, 30);
            }
        }
    };
    pair.toolkit = PaintWith(size, [&](wxDC& dc) { paint(dc, false); });
    pair.panel = PaintWith(size, [&](wxDC& dc) { paint(dc, true); });
    return pair;
}

// Supplies a loaded synthetic show and a view state on it. The way of drawing is shared beyond a
// single test, so TearDown sets it back even when a test ends early.
class TextStamps : public ::testing::Test {
protected:
    void SetUp() override {
        dxSynthOptions options;
        options.seconds = 90;
        options.universes = 2;
        options.seed = 17;
        WriteBytes(m_dir.File("show.show"), dxSynthShowBytes(options));
        ASSERT_EQ(m_show.LoadShow(m_dir.File("show.show")), 0);
    }
    void TearDown() override { dxSetStampDrawing(dxStampDrawing::Stamps); }

    // The state holds a pointer to the fixture's show, so it must not outlive the fixture.
    dxShowViewState State() const {
        dxShowViewState state;
        state.showFile = &m_show;
        state.markers.start = 1500;
        state.markers.end = m_show.ShowLength();
        return state;
    }

    TempDir m_dir;
    dxShowFile m_show;
};

}  // namespace

TEST_F(TextStamps, PanelPicturesAreTheToolkitsInEveryPixel) {
    struct View {
        const char* what;
        std::function<void(dxShowViewState&)> set;
    };
    dxChannelSet inUse;
    // Single channels and neighbours, on both sides of the step from 511 to 512 and up to 1023, so
    // the rows shown skip many channels.
    for (uint32_t c : {0u, 3u, 4u, 97u, 511u, 512u, 600u, 1023u}) {
        inUse.set(c);
    }
    // The view below hands out a pointer to this map, so it has to live until the last picture is
    // painted.
    const dxRowMap someRows(inUse);
    const View views[] = {
        {"start view", [](dxShowViewState&) {}},
        {"scrolled in time and channels",
         [](dxShowViewState& s) {
             s.timeOffset = 61234;
             s.timePerPixel = 7;
             s.channelOffset = 1990;
             // Puts the start marker 40 pixels to the right of the view's time offset, at 61234 +
             // 280 = 61514.
             s.markers.start = 61234 + 40 * 7;
         }},
        {"level columns waiting for the replay",
         [](dxShowViewState& s) {
             s.analysisPending = true;
             s.markers.start = 5000;
             s.markers.end = 80000;  // past the view
         }},
        {"only the channels in use", [&](dxShowViewState& s) { s.rows = &someRows; }},
        {"no show", [](dxShowViewState& s) { s = dxShowViewState(); }},
    };
    const wxSize size(640, 420);
    for (const View& view : views) {
        SCOPED_TRACE(view.what);
        dxShowViewState state = State();
        // The case changes a state that already has a show and markers; "no show" replaces it
        // altogether.
        view.set(state);
        const wxImage toolkit = PaintView(size, state, dxStampDrawing::Toolkit);
        // The label column holds black label text, the ruler black times.
        EXPECT_GT(Count(toolkit, wxRect(kLabelX, kRulerHeight, 30, 100), *wxBLACK), 20);
        // Two pictures without any text would be equal as well, so the reference must be seen to
        // contain some.
        EXPECT_GT(Count(toolkit, wxRect(120, 0, 400, 18), *wxBLACK), 20);

        // Stamps outlive a single picture. Emptying the store for each view makes the next paint
        // measure its texts afresh.
        dxForgetTextStamps();
        const wxImage measuring = PaintView(size, state, dxStampDrawing::Stamps);
        // Shows that stamps really were made; a panel that left all text to the toolkit would
        // match the reference too.
        EXPECT_GT(dxTextStampCount(), 10u);
        EXPECT_EQ(Difference(toolkit, measuring), "");
        // The second paint finds the stamps kept by the first, so measuring and reusing are both
        // compared with the toolkit.
        EXPECT_EQ(Difference(toolkit, PaintView(size, state, dxStampDrawing::Stamps)), "");
    }
}

TEST_F(TextStamps, AMarkerDragOverTheKeptTracesStampsTheSameLevels) {
    const wxSize size(560, 360);
    // One renderer serves all three paints, since what it keeps from one to the next is what this
    // test is about.
    dxShowViewRenderer renderer;
    dxShowViewState state = State();
    state.markers.drag = dxDragMode::End;
    wxBitmap bitmap(size.GetWidth(), size.GetHeight(), 24);
    const wxFont font = dxShowViewFont();
    // Only the end marker moves between paints, by a small step and then by a larger one.
    for (uint32_t end : {40000u, 41000u, 52000u}) {
        state.markers.end = end;
        {
            // The inner scope destroys the memory DC, which releases the bitmap before it is
            // converted to an image.
            wxMemoryDC dc(bitmap);
            renderer.Paint(dc, size, state, font);
        }
        SCOPED_TRACE(end);
        // The reference is painted from scratch by the toolkit for the same state, so a level left
        // over from the previous marker position would show as a difference.
        EXPECT_EQ(
            Difference(PaintView(size, state, dxStampDrawing::Toolkit), bitmap.ConvertToImage()),
            "");
    }
    // The first paint has nothing to reuse; the two after it do.
    EXPECT_EQ(renderer.ReusedPaints(), 2u);
}

TEST(TextStampDrawing, ClipsAndOriginsAreHonoured) {
    struct Case {
        const char* what;
        std::function<void(wxDC&)> prepare;
    };
    const Case cases[] = {
        {"plain", [](wxDC&) {}},
        {"clipped through the text", [](wxDC& dc) { dc.SetClippingRegion(24, 13, 20, 7); }},
        {"clipped away", [](wxDC& dc) { dc.SetClippingRegion(100, 40, 10, 5); }},
        {"device origin", [](wxDC& dc) { dc.SetDeviceOrigin(-13, 9); }},
        {"over a ramp of colours: partial coverage rounds as the toolkit's",
         [](wxDC& dc) {
             dc.SetPen(*wxTRANSPARENT_PEN);
             for (int x = 0; x < 140; ++x) {
                 dc.SetBrush(wxBrush(wxColour(x * 255 / 139, (x * 7) % 256, 255 - x)));
                 dc.DrawRectangle(x, 0, 1, 50);
             }
         }},
        {"logical origin and clip",
         [](wxDC& dc) {
             // The logical origin is subtracted, so text at (20, 10) lands on device pixel (16,
             // 13). The clip is set afterwards and is in logical units too: its corner (10, 5)
             // lands on (6, 8).
             dc.SetLogicalOrigin(4, -3);
             dc.SetClippingRegion(10, 5, 40, 12);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const wxColour& colour : {*wxBLACK, wxColour(255, 255, 0), wxColour(0, 255, 0)}) {
            // The text ends in an ellipsis, so a character outside ASCII is measured and stamped
            // as well.
            const TextPair pair = DrawBothWays(L"0h01:40.0 4.512 \u2026", colour, c.prepare);
            // This holds for the clip that hides the text too: having nothing left to write still
            // counts as stamped.
            EXPECT_TRUE(pair.stamped);
            EXPECT_EQ(Difference(pair.toolkit, pair.panel), "");
        }
    }
    // A stamp reaching past the picture's edges is cut there.
    for (const wxPoint& at : {wxPoint(-30, -6), wxPoint(120, 42)}) {
        // In the 140 x 50 picture the first position starts beyond the top left corner, and the
        // second leaves 20 columns and 8 rows for the text.
        const TextPair pair = DrawBothWays(
            "2.497", *wxBLACK, [](wxDC&) {}, at.x, at.y);
        EXPECT_TRUE(pair.stamped);
        EXPECT_EQ(Difference(pair.toolkit, pair.panel), "");
    }
}

// The ruler's times are new at every scroll step: such a text is drawn by the
// toolkit the first time and stamped from its second drawing on; asking for
// its extent alone neither measures it nor counts as a drawing.
TEST_F(TextStamps, ATextAskedForWhenRepeatedIsStampedFromItsSecondDrawingOn) {
    // Stamps and the memory of earlier drawings are shared between tests, and this one counts from
    // nothing.
    dxForgetTextStamps();
    const wxString time = "0h07:13.9";
    const wxSize size(140, 50);
    const auto prepare = [](wxDC& dc) {
        dc.SetBackground(wxBrush(wxColour(128, 128, 128)));
        dc.Clear();
        dc.SetFont(dxShowViewFont());
        dc.SetTextForeground(*wxBLACK);
        dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    };
    const wxImage toolkit = PaintWith(size, [&](wxDC& dc) {
        prepare(dc);
        dc.DrawText(time, 20, 10);
    });
    wxSize extent;
    // The picture is thrown away: asking for the extent only needs a DC with the font selected.
    PaintWith(size, [&](wxDC& dc) {
        prepare(dc);
        extent = dxPanelTextExtent(dc, time, dxStampWhen::Repeated);
    });
    EXPECT_EQ(dxTextStampCount(), 0u);
    // The first drawing is the toolkit's, the second measures and stamps, and the third uses what
    // was kept.
    for (const bool expectStamped : {false, true, true}) {
        // Starts as the opposite of what is expected, so the check fails if the drawing never sets
        // it.
        bool stamped = !expectStamped;
        const wxImage panel = PaintWith(size, [&](wxDC& dc) {
            prepare(dc);
            // The extent must not change once a stamp exists, or text placed by it would shift
            // between the first drawing and the second. Asking before each drawing also shows that
            // these questions are not counted.
            EXPECT_EQ(dxPanelTextExtent(dc, time, dxStampWhen::Repeated), extent);
            stamped = dxDrawPanelText(dc, time, 20, 10, dxStampWhen::Repeated);
        });
        EXPECT_EQ(stamped, expectStamped);
        EXPECT_EQ(Difference(toolkit, panel), "");
    }
    // Three drawings of the same text leave a single stamp.
    EXPECT_EQ(dxTextStampCount(), 1u);
}

TEST(TextStampDrawing, TheToolkitDrawsWhereNoStampCanBeWritten) {
    struct Case {
        const char* what;
        std::function<void(wxDC&)> prepare;
    };
    const Case cases[] = {
        {"user scale", [](wxDC& dc) { dc.SetUserScale(2, 2); }},
        {"solid text background",
         [](wxDC& dc) {
             // A solid background fills the box behind the text as well, which a stamp made only
             // of the text's own pixels does not do.
             dc.SetBackgroundMode(wxBRUSHSTYLE_SOLID);
             dc.SetTextBackground(*wxBLUE);
         }},
        {"two clip rectangles",
         [](wxDC& dc) {
             // The gap from x 30 to 39 lies inside the text's range, and no single rectangle can
             // describe this clip.
             wxRegion region(wxRect(0, 0, 30, 50));
             region.Union(wxRect(40, 0, 60, 50));
             dc.SetDeviceClippingRegion(region);
         }},
        {"stamps switched off", [](wxDC&) { dxSetStampDrawing(dxStampDrawing::Toolkit); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TextPair pair = DrawBothWays("4.512", *wxBLACK, c.prepare);
        // The last case turns stamps off inside its preparation. Without this line they would stay
        // off for the checks that follow.
        dxSetStampDrawing(dxStampDrawing::Stamps);
        EXPECT_FALSE(pair.stamped);
        // The panel's own picture must contain black text, since two empty pictures would be equal
        // as well.
        EXPECT_GT(Count(pair.panel, wxRect(0, 0, 140, 50), *wxBLACK), 20);
        EXPECT_EQ(Difference(pair.toolkit, pair.panel), "");
    }
    // The same text in the same font, underlined: a stamp of its own.
    wxImage plainAndUnderlined[2];
    // Plain comes back after underlined to show that the underlined stamp did not take the place
    // of the plain one.
    for (bool underlined : {false, true, false}) {
        const TextPair pair = DrawBothWays("4.512", *wxBLACK, [&](wxDC& dc) {
            wxFont font = dxShowViewFont();
            font.SetUnderlined(underlined);
            dc.SetFont(font);
        });
        EXPECT_TRUE(pair.stamped);
        EXPECT_EQ(Difference(pair.toolkit, pair.panel), "") << underlined;
        // The bool is the index: 0 holds the plain picture, 1 the underlined one.
        plainAndUnderlined[underlined] = pair.toolkit;
    }
    // If underlining changed no pixel, the loop above could not notice one stamp serving both
    // fonts.
    EXPECT_NE(Difference(plainAndUnderlined[0], plainAndUnderlined[1]), "");

    // Two lines: the toolkit splits them.
    const TextPair lines = DrawBothWays("1.1\n1.2", *wxBLACK, [](wxDC&) {});
    EXPECT_FALSE(lines.stamped);
    EXPECT_EQ(Difference(lines.toolkit, lines.panel), "");

    // A picture with alpha draws with the toolkit, and does not keep the
    // text from being stamped into pictures without.
    wxImage withAlpha[2];
    // Starts as true so that only a refusal by the panel's drawing can make the check below pass.
    bool stampedWithAlpha = true;
    for (int panel = 0; panel < 2; ++panel) {
        // A depth of 32 gives the bitmap an alpha channel, unlike the 24 used for the renderer's
        // bitmap above.
        wxBitmap bitmap(140, 50, 32);
        {
            wxMemoryDC dc(bitmap);
            dc.SetBackground(wxBrush(wxColour(128, 128, 128)));
            dc.Clear();
            dc.SetFont(dxShowViewFont());
            dc.SetTextForeground(*wxBLACK);
            dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
            if (panel) {
                stampedWithAlpha = dxDrawPanelText(dc, "3.77", 20, 10);
            } else {
                dc.DrawText("3.77", 20, 10);
            }
        }
        withAlpha[panel] = bitmap.ConvertToImage();
    }
    EXPECT_FALSE(stampedWithAlpha);
    EXPECT_EQ(Difference(withAlpha[0], withAlpha[1]), "");
    EXPECT_GT(Count(withAlpha[1], wxRect(0, 0, 140, 50), *wxBLACK), 10);
    // The same text in an ordinary picture is stamped right after the refusal, so the refusal
    // belonged to the picture and was not remembered for the text.
    EXPECT_TRUE(DrawBothWays("3.77", *wxBLACK, [](wxDC&) {}).stamped);

    // A DC with no picture in memory at all.
    TempDir dir;
    const wxString file = dir.File("text.svg");
    {
        // The file is complete only once the DC is destroyed, so the scope ends before it is read.
        wxSVGFileDC svg(file, 200, 60);
        svg.SetFont(dxShowViewFont());
        svg.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
        EXPECT_FALSE(dxDrawPanelText(svg, "4.512", 10, 10));
    }
    wxString written;
    ASSERT_TRUE(wxFFile(file).ReadAll(&written));
    // Finding the characters in the file shows that the toolkit drew the text after the stamp was
    // refused.
    EXPECT_NE(written.Find("4.512"), wxNOT_FOUND);
}

TEST(TextStampDrawing, StrokesAreStampedAsTheToolkitDrawsThem) {
    // Thick and thin lines with round caps: partial coverage all round.
    const auto ticks = [](wxDC& dc, int x, int y) {
        dc.SetPen(wxPen(*wxBLACK, 3, wxPENSTYLE_SOLID));
        dc.DrawLine(x, y, x, y - 4);
        dc.SetPen(wxPen(*wxBLACK, 1, wxPENSTYLE_SOLID));
        dc.DrawLine(x + 10, y, x + 10, y - 4);
        dc.DrawLine(x + 20, y, x + 27, y - 9);
    };
    // Relative to the same point. The lines run from 0 to 27 across and from -9 to 0 down, so each
    // side has about three pixels to spare for pen width, caps and soft edges.
    const wxRect bounds(-3, -12, 34, 16);
    const TextPair plain = StrokesBothWays("test ticks", ticks, bounds, [](wxDC&) {});
    EXPECT_TRUE(plain.stamped);
    EXPECT_EQ(Difference(plain.toolkit, plain.panel), "");
    // The clip spans x 35 to 46. Of the strokes drawn at 30 it keeps the thin line at 40 and cuts
    // off the thick one at 30 and the slanted one from 50 to 57.
    const TextPair clipped = StrokesBothWays(
        "test ticks", ticks, bounds, [](wxDC& dc) { dc.SetClippingRegion(35, 20, 12, 30); });
    EXPECT_TRUE(clipped.stamped);
    EXPECT_EQ(Difference(clipped.toolkit, clipped.panel), "");
    // Shows that the clip took something away, so the clipped comparison was not just the plain
    // one again.
    EXPECT_NE(Difference(plain.panel, clipped.panel), "");

    const TextPair scaled =
        StrokesBothWays("test ticks", ticks, bounds, [](wxDC& dc) { dc.SetUserScale(1.5, 1.5); });
    // A stamp is made of device pixels and cannot be stretched, so under a scale the strokes are
    // drawn directly.
    EXPECT_FALSE(scaled.stamped);
    EXPECT_EQ(Difference(scaled.toolkit, scaled.panel), "");
    // Bounds too small for what is drawn: measured, refused, drawn.
    const TextPair cramped =
        StrokesBothWays("cramped ticks", ticks, wxRect(0, -4, 2, 4), [](wxDC&) {});
    // The bounds are 2 wide while the strokes reach 27 to the right. Stamping them would lose the
    // rest, so the answer is false and the picture still shows them whole.
    EXPECT_FALSE(cramped.stamped);
    EXPECT_EQ(Difference(cramped.toolkit, cramped.panel), "");
}
