/*
 * Fits the label font to its columns, draws the two level headings and shades the trace columns
 * past the show's end. The font is found by measuring sample texts on the DC at the point sizes
 * the fitting function tries, and the last answer is kept in a static. The shade relies on the
 * same count of columns within the show that callers can ask for, so both agree on where the show
 * ends.
 */
#include "dxShowLabelColumn.h"

#include <algorithm>

#include <wx/brush.h>
#include <wx/pen.h>

#include "ShowLabelFit.h"
#include "dxPanelStamps.h"

namespace {

const wxColour kPastEndGrey(96, 96, 96);
const wxColour kHeadingYellow(255, 255, 0);
const wxColour kHeadingGreen(0, 255, 0);
constexpr int kHeadingTop = 5;
const char* const kStartHeading = "S";
const char* const kEndHeading = "E";

// The widest of `texts` in the DC's font.
wxString Widest(wxDC& dc, std::initializer_list<const char*> texts) {
    wxString widest;
    // Starts below zero so that even a text measured as 0 wide is taken; on a tie the earlier text
    // stays.
    int widestWidth = -1;
    for (const char* text : texts) {
        const int width = dc.GetTextExtent(text).GetWidth();
        if (width > widestWidth) {
            widest = text;
            widestWidth = width;
        }
    }
    return widest;
}

dxLabelWidths MeasureLabelTexts(wxDC& dc, const wxFont& font) {
    dc.SetFont(font);
    // Made of the widest universe digit and the widest digits, these are at
    // least as wide as every label and every level in fonts whose glyphs keep
    // their widths side by side.
    const wxString digit = Widest(dc, {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"});
    const wxString universe = Widest(dc, {"1", "2", "3", "4"});
    const wxString hundreds = Widest(dc, {"1", "2"});
    dxLabelWidths widths;
    // The real label is measured as well, since kerning can make the composed sample come out
    // narrower than it.
    widths.label = std::max(dc.GetTextExtent(universe + "." + digit + digit + digit).GetWidth(),
                            dc.GetTextExtent("4.512").GetWidth());
    widths.level = std::max(dc.GetTextExtent(hundreds + digit + digit).GetWidth(),
                            dc.GetTextExtent("255").GetWidth());
    return widths;
}

}  // namespace

wxFont dxLabelFont(wxDC& dc, const wxFont& font) {
    struct Fitted {
        wxString description;
        wxSize ppi;
        double scale = 0;
        wxFont font;
    };
    // Holds one answer only, so alternating between two fonts or resolutions measures again at
    // each call. The empty font fails IsOk(), which makes the first call measure.
    static Fitted last;
    const wxString description = font.GetNativeFontInfoDesc();
    if (last.font.IsOk() && last.description == description && last.ppi == dc.GetPPI() &&
        last.scale == dc.GetContentScaleFactor()) {
        return last.font;
    }

    const wxFont previous = dc.GetFont();
    wxFont sized = font;
    const int size = dxFitLabelPointSize(kLabelLargestPointSize, kLabelSmallestPointSize,
                                         [&dc, &sized](int pointSize) {
                                             sized.SetPointSize(pointSize);
                                             return MeasureLabelTexts(dc, sized);
                                         });
    // The trials leave `sized` at whichever size was measured last, so the chosen size is set
    // again.
    sized.SetPointSize(size);
    dc.SetFont(previous.IsOk() ? previous : font);

    last = {description, dc.GetPPI(), dc.GetContentScaleFactor(), sized};
    return sized;
}

// The font is put back afterwards, but the text colour stays green.
void dxDrawLevelHeading(wxDC& dc, int top, const wxFont& labelFont) {
    const wxFont previous = dc.GetFont();
    dc.SetFont(labelFont);
    dc.SetTextForeground(kHeadingYellow);
    dxDrawPanelText(dc, kStartHeading, kStartLevelX, top + kHeadingTop);
    dc.SetTextForeground(kHeadingGreen);
    dxDrawPanelText(dc, kEndHeading, kEndLevelX, top + kHeadingTop);
    dc.SetFont(previous);
}

int dxTraceColumnsWithinShow(const wxRect& channelArea, const dxShowViewState& state) {
    const int columns = dxTraceColumns(channelArea.GetWidth());
    if (state.showFile == nullptr) {
        return columns;
    }
    const int64_t pastEnd =
        dxFirstColumnPastEnd(state.timeOffset, state.timePerPixel, state.showFile->ShowLength());
    // The minimum is taken in 64 bits before narrowing: with 800 columns and an end 5,000,000,000
    // columns away, the result is 800.
    return int(std::min<int64_t>(columns, pastEnd));
}

void dxDrawPastEndShade(wxDC& dc, const wxRect& channelArea, const dxShowViewState& state) {
    const int columns = dxTraceColumns(channelArea.GetWidth());
    const int within = dxTraceColumnsWithinShow(channelArea, state);
    if (within >= columns || channelArea.GetHeight() <= 0) {
        return;
    }
    // Without a pen the rectangle gets no outline. With 800 columns, 500 of them within the show,
    // it starts at kTraceLeft + 500 and is 300 wide. The pen is still transparent on return.
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(kPastEndGrey, wxBRUSHSTYLE_SOLID));
    dc.DrawRectangle(channelArea.GetLeft() + kTraceLeft + within, channelArea.GetTop(),
                     columns - within, channelArea.GetHeight());
    dc.SetBrush(wxNullBrush);
}
