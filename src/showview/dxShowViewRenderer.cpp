#include "dxShowViewRenderer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <optional>
#include <utility>

#include <cairo.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/graphics.h>

#include "dxShowFileChannelWalker.h"
#include "dxShowLabelFit.h"
#include "dxSummaryColumnLevels.h"

namespace {

constexpr int kRulerBaseY = kRulerHeight - 1;
constexpr int kMajorTickSpacing = 100;
constexpr int kMinorTickSpacing = 10;
constexpr int kThickLine = 3;
constexpr int kTextInset = 5;
constexpr int kHeadingTop = 5;
const char* const kStartHeading = "S";
const char* const kEndHeading = "E";

int RowTop(uint32_t row) {
    return kRulerHeight + kRowHeight * int(row);
}

uint32_t DrawnRows(const wxSize& size, const dxShowViewState& state) {
    const uint32_t visibleRows =
        uint32_t(std::max(0, (size.GetHeight() - kRulerHeight) / kRowHeight));
    return dxDrawnRowsOf(state.rows, visibleRows, state.channelOffset);
}

// How many trace columns show times within the show: all of them without a
// show.
int ColumnsWithinShow(int width, const dxShowViewState& state) {
    const int columns = dxTraceColumns(width);
    if (state.showFile == nullptr) {
        return columns;
    }
    const int64_t pastEnd =
        dxFirstColumnPastEnd(state.timeOffset, state.timePerPixel, state.showFile->ShowLength());
    return int(std::min<int64_t>(columns, pastEnd));
}

// The levels at the markers as dxComputeMarkerLevels gives them, except
// that the levels at the show's end come from the analysis when it is done,
// and that while it runs a marker past the view's last column is left out
// (ready false): reaching it could replay most of the show.
void ComputeViewMarkerLevels(dxShowFileChannelWalker& walker, const dxShowViewState& state,
                             int columns, dxMarkerLevels& levels, bool ready[2]) {
    const uint32_t showLength = state.showFile ? state.showFile->ShowLength() : 0;
    const bool endFromAnalysis = state.analysis && state.markers.end >= showLength;
    ready[0] = ready[1] = true;
    if (!state.analysisPending && !endFromAnalysis) {
        dxComputeMarkerLevels(walker, state.markers.start, state.markers.end, showLength, levels);
        return;
    }
    const uint64_t lastColumn =
        uint64_t(state.timeOffset) + uint64_t(std::max(columns - 1, 0)) * state.timePerPixel;
    auto reached = [&](uint32_t marker) {
        return !state.analysisPending || std::min(marker, showLength) <= lastColumn;
    };
    const uint32_t markers[2] = {state.markers.start, state.markers.end};
    std::array<int, kChannelTotal>* columnsOut[2] = {&levels.start, &levels.end};
    for (int m = 0; m < 2; ++m) {
        if (m == 1 && endFromAnalysis) {
            std::copy(state.analysis->endLevels.begin(), state.analysis->endLevels.end(),
                      levels.end.begin());
            continue;
        }
        ready[m] = reached(markers[m]);
        if (ready[m]) {
            walker.GetTime(std::min(markers[m], showLength));
            for (uint32_t c = 0; c < kChannelTotal; ++c) {
                (*columnsOut[m])[c] = walker.GetValue(c);
            }
        }
    }
}

// The widest of `texts` as `width` measures them.
wxString Widest(const std::function<int(const wxString&)>& width,
                std::initializer_list<const char*> texts) {
    wxString widest;
    int widestWidth = -1;
    for (const char* text : texts) {
        const int w = width(text);
        if (w > widestWidth) {
            widest = text;
            widestWidth = w;
        }
    }
    return widest;
}

// The label font fitted with `width` measuring a text in a font, in logical
// pixels.
wxFont FitLabelFont(const wxFont& font,
                    const std::function<int(const wxFont&, const wxString&)>& width) {
    wxFont sized = font;
    const int size =
        dxFitLabelPointSize(kLabelLargestPointSize, kLabelSmallestPointSize, [&](int pointSize) {
            sized.SetPointSize(pointSize);
            const auto measure = [&](const wxString& text) { return width(sized, text); };
            // Made of the widest universe digit and the widest digits, these
            // are at least as wide as every label and every level in fonts
            // whose glyphs keep their widths side by side.
            const wxString digit =
                Widest(measure, {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"});
            const wxString universe = Widest(measure, {"1", "2", "3", "4"});
            const wxString hundreds = Widest(measure, {"1", "2"});
            dxLabelWidths widths;
            widths.label =
                std::max(measure(universe + "." + digit + digit + digit), measure("4.512"));
            widths.level = std::max(measure(hundreds + digit + digit), measure("255"));
            return widths;
        });
    sized.SetPointSize(size);
    return sized;
}

}  // namespace

wxFont dxShowViewFont() {
    return wxFont(wxFontInfo(10).Family(wxFONTFAMILY_SWISS).Bold().AntiAliased(false));
}

wxFont dxLabelFont(wxDC& dc, const wxFont& font) {
    const wxFont previous = dc.GetFont();
    const wxFont fitted = FitLabelFont(font, [&dc](const wxFont& f, const wxString& text) {
        dc.SetFont(f);
        return dc.GetTextExtent(text).GetWidth();
    });
    dc.SetFont(previous.IsOk() ? previous : font);
    return fitted;
}

bool dxShowViewRenderer::View::operator==(const View& other) const {
    return size == other.size && timePerPixel == other.timePerPixel &&
           timeOffset == other.timeOffset && channelOffset == other.channelOffset &&
           showFile == other.showFile && showGeneration == other.showGeneration &&
           analysis == other.analysis && analysisPending == other.analysisPending &&
           scale == other.scale && font == other.font && rows == other.rows;
}

dxShowViewRenderer::View dxShowViewRenderer::ViewOf(const wxSize& size,
                                                    const dxShowViewState& state,
                                                    const wxFont& font) const {
    View view;
    view.size = size;
    view.scale = m_scale;
    view.font = font;
    view.timePerPixel = state.timePerPixel;
    view.timeOffset = state.timeOffset;
    view.channelOffset = state.channelOffset;
    view.showFile = state.showFile;
    view.showGeneration = state.showGeneration;
    view.analysis = state.analysis;
    view.analysisPending = state.analysisPending;
    view.rows = state.rows ? *state.rows : dxRowMap();
    return view;
}

void dxShowViewRenderer::SetCacheEnabled(bool enabled) {
    m_cacheEnabled = enabled;
    m_kept = m_kept && enabled;
}

void dxShowViewRenderer::FitLabelFont(const wxFont& font, int scale) {
    if (m_labelFont.IsOk() && m_fittedScale == scale && m_fittedFrom.IsSameAs(font)) {
        return;
    }
    wxMemoryDC dc;
    // Measured in the device pixels the texts are drawn in, so that they fit
    // at every scale.
    m_labelFont = ::FitLabelFont(font, [&dc, scale](const wxFont& f, const wxString& text) {
        dc.SetFont(scale == 1 ? f : f.Scaled(float(scale)));
        return (dc.GetTextExtent(text).GetWidth() + scale - 1) / scale;
    });
    m_fittedFrom = font;
    m_fittedScale = scale;
}

const dxRaster& dxShowViewRenderer::Render(const wxSize& size, int scale,
                                           const dxShowViewState& state, const wxFont& font) {
    m_scale = std::clamp(scale, 1, kLargestScale);
    const int width = std::max(size.GetWidth(), 0);
    const int height = std::max(size.GetHeight(), 0);
    m_lastPaintReused = false;
    if (width == 0 || height == 0) {
        m_raster.Resize(width * m_scale, height * m_scale);
        m_kept = false;
        ++m_fullPaints;
        return m_raster;
    }
    FitLabelFont(font, m_scale);

    // A picture whose view is the one drawn last starts from the kept
    // picture of everything the markers leave alone. Its level columns read
    // a walker standing where the trace pass left its own, since which
    // levels a marker at the time of the last record applied shows depends
    // on that.
    std::optional<dxShowFileChannelWalker> walker;
    walker.emplace(state.showFile, kChannelTotal, state.checkpoints);
    const View view = ViewOf(size, state, font);
    bool reuse = m_cacheEnabled && m_kept && m_view == view;
    if (reuse) {
        if (m_walkerPosition.moved) {
            walker->GetTime(m_walkerPosition.time);
        }
        reuse = walker->EntryIndex() == m_walkerEntry && walker->Time() == m_walkerTime;
        if (!reuse) {
            walker.emplace(state.showFile, kChannelTotal, state.checkpoints);
        }
    }
    if (reuse) {
        m_lastPaintReused = true;
        ++m_reusedPaints;
    } else {
        CollectTraces(size, state, *walker);
        m_view = view;
        m_kept = m_cacheEnabled;
        ++m_fullPaints;
        DrawWhole(m_base, size, font);
    }
    // The selection's columns are drawn again over a copy of the kept
    // picture, so that a marker drag redraws only them.
    m_raster.Resize(m_base.Width(), m_base.Height());
    std::copy(m_base.Row(0), m_base.Row(0) + size_t(m_base.Width()) * size_t(m_base.Height()),
              m_raster.Row(0));
    int first = 0, last = -1;
    if (SelectedColumns(size, state, first, last)) {
        FillSelection(m_raster, size, first, last);
        DrawChannelArea(m_raster, size, false, first, last + 1);
    }
    DrawLevelColumns(size, state, *walker);
    DrawMarkerLines(size, state);
    return m_raster;
}

void dxShowViewRenderer::CollectTraces(const wxSize& size, const dxShowViewState& state,
                                       dxShowFileChannelWalker& walker) {
    const uint32_t drawnRows = DrawnRows(size, state);
    m_channels.clear();
    for (uint32_t i = 0; i < drawnRows; ++i) {
        m_channels.push_back(dxChannelOfRow(state.rows, state.channelOffset + i));
    }
    // Traces stop at the show's end.
    m_columnsWithinShow = ColumnsWithinShow(size.GetWidth(), state);
    dxWalkerPosition position;
    if (dxSummaryServesView(state.analysis, state.timeOffset, state.timePerPixel,
                            m_columnsWithinShow)) {
        // The walker stays at the first record: the summary replaces the
        // replay of the whole span of the view.
        dxCollectSummaryColumnLevels(*state.analysis, state.showFile->ShowLength(),
                                     state.timeOffset, state.timePerPixel, m_channels,
                                     m_columnsWithinShow, m_levels);
    } else {
        position = dxCollectColumnLevels(walker, state.timeOffset, state.timePerPixel, m_channels,
                                         m_columnsWithinShow, m_levels);
    }
    m_walkerPosition = position;
    m_walkerEntry = walker.EntryIndex();
    m_walkerTime = walker.Time();
}

void dxShowViewRenderer::DrawRuler(dxRaster& raster, int width, uint32_t timeOffset,
                                   uint32_t timePerPixel, const wxFont& font) {
    const int s = m_scale;
    // The base line is 3 pixels thick about the ruler's last line.
    dxFillLogical(raster, s, 0, kRulerBaseY - 1, width, kThickLine, kDarkGreyColour);
    const int tickTop = kRulerBaseY - kRulerTickLength;
    for (int x = kTraceLeft; x < width; x += kMajorTickSpacing) {
        dxFillLogical(raster, s, x - 1, tickTop, kThickLine, kRulerTickLength + 1, kTextColour);
        for (int m = kMinorTickSpacing; m < kMajorTickSpacing; m += kMinorTickSpacing) {
            dxFillLogical(raster, s, x + m, tickTop, 1, kRulerTickLength + 1, kTextColour);
        }
    }

    m_texts.Draw(raster, s, kStartHeading, m_labelFont, kStartColour, kStartLevelX, kHeadingTop);
    m_texts.Draw(raster, s, kEndHeading, m_labelFont, kEndColour, kEndLevelX, kHeadingTop);
    int previousLabelRight = 0;
    for (int x = kTraceLeft; x < width; x += kMajorTickSpacing) {
        const wxString label = dxFormatShowTime(dxTimeOfColumn(x, timeOffset, timePerPixel));
        const int labelWidth = m_texts.Extent(label, font, s).GetWidth();
        const int labelLeft = dxRulerLabelLeft(x, labelWidth, previousLabelRight);
        previousLabelRight = labelLeft + labelWidth;
        m_texts.Draw(raster, s, label, font, kTextColour, labelLeft, kRulerLabelTop);
    }
}

void dxShowViewRenderer::DrawChannelArea(dxRaster& raster, const wxSize& size, bool whole,
                                         int firstColumn, int endColumn) {
    const int s = m_scale;
    const int width = size.GetWidth();
    const int areaHeight = size.GetHeight() - kRulerHeight;
    if (areaHeight <= 0) {
        return;
    }
    const int within = m_columnsWithinShow;
    const uint32_t drawnRows = uint32_t(m_channels.size());
    if (whole) {
        dxFillLogical(raster, s, kTraceLeft + within, kRulerHeight, dxTraceColumns(width) - within,
                      areaHeight, kPastEndColour);
        dxFillLogical(raster, s, kSeparatorX - 1, kRulerHeight, kThickLine, areaHeight,
                      kDarkGreyColour);
    }
    for (uint32_t i = 0; i < drawnRows; ++i) {
        if (whole) {
            dxFillLogical(raster, s, 0, RowTop(i) + kRowHeight, width, 1, kRowLineColour);
            m_texts.Draw(raster, s, dxChannelLabel(m_channels[i]), m_labelFont, kTextColour,
                         kLabelX, RowTop(i) + kTextInset);
        } else {
            dxFillLogical(raster, s, kTraceLeft + firstColumn, RowTop(i) + kRowHeight,
                          endColumn - firstColumn, 1, kRowLineColour);
        }
    }

    dxTracePlacement placement;
    placement.left = kTraceLeft;
    placement.top = kRulerHeight;
    placement.clipLeft = kTraceLeft + std::max(firstColumn, 0);
    placement.clipRight = kTraceLeft + std::min(endColumn, within);
    placement.scale = s;
    std::unique_ptr<dxTraceStrokes>& strokes = m_strokes[size_t(s - 1)];
    if (!strokes) {
        strokes = std::make_unique<dxTraceStrokes>(s);
    }
    dxRasterizeTraces(m_levels, placement, *strokes, m_band, raster);
}

void dxShowViewRenderer::DrawWhole(dxRaster& raster, const wxSize& size, const wxFont& font) {
    const int width = size.GetWidth();
    raster.Resize(width * m_scale, size.GetHeight() * m_scale);
    raster.Fill(0, 0, raster.Width(), raster.Height(), kBackgroundColour);
    DrawRuler(raster, width, m_view.timeOffset, m_view.timePerPixel, font);
    DrawChannelArea(raster, size, true, 0, dxTraceColumns(width));
}

bool dxShowViewRenderer::SelectedColumns(const wxSize& size, const dxShowViewState& state,
                                         int& first, int& last) const {
    // The columns from the start marker's to the end marker's, within the
    // show, over the rows that show a channel.
    const auto columnOf = [&state](uint32_t marker) {
        return dxColumnOfTime(marker, state.timeOffset, state.timePerPixel) - kTraceLeft;
    };
    const int64_t from = state.markers.start < state.timeOffset ? 0 : columnOf(state.markers.start);
    const int64_t to =
        state.markers.end < state.timeOffset
            ? -1
            : std::min<int64_t>(columnOf(state.markers.end), m_columnsWithinShow - 1);
    if (from > to || size.GetHeight() <= kRulerHeight || m_channels.empty()) {
        return false;
    }
    first = int(from);
    last = int(to);
    return true;
}

void dxShowViewRenderer::FillSelection(dxRaster& raster, const wxSize& size, int first, int last) {
    const int areaHeight = size.GetHeight() - kRulerHeight;
    const int rowsHeight = std::min(areaHeight, kRowHeight * int(m_channels.size()));
    dxFillLogical(raster, m_scale, kTraceLeft + first, kRulerHeight, last - first + 1, rowsHeight,
                  kSelectionColour);
}

void dxShowViewRenderer::DrawLevelColumns(const wxSize& size, const dxShowViewState& state,
                                          dxShowFileChannelWalker& walker) {
    dxMarkerLevels levels;
    bool ready[2];
    ComputeViewMarkerLevels(walker, state, dxTraceColumns(size.GetWidth()), levels, ready);
    const wxString waiting(L"\u2026");
    const std::pair<int, uint32_t> levelColumns[2] = {{kStartLevelX, kStartColour},
                                                      {kEndLevelX, kEndColour}};
    for (int m = 0; m < 2; ++m) {
        const std::array<int, kChannelTotal>& column = m == 0 ? levels.start : levels.end;
        for (uint32_t i = 0; i < m_channels.size(); ++i) {
            m_texts.Draw(m_raster, m_scale, ready[m] ? dxLevelText(column[m_channels[i]]) : waiting,
                         m_labelFont, levelColumns[m].second, levelColumns[m].first,
                         RowTop(i) + kTextInset);
        }
    }
}

void dxShowViewRenderer::DrawMarkerLines(const wxSize& size, const dxShowViewState& state) {
    const std::pair<uint32_t, uint32_t> lines[] = {{state.markers.start, kStartColour},
                                                   {state.markers.end, kEndColour}};
    for (const auto& [marker, colour] : lines) {
        int x = 0;
        if (dxMarkerLineColumn(marker, state.timeOffset, state.timePerPixel, size.GetWidth(), &x)) {
            // Below the ruler's time labels, which it would cross.
            dxFillLogical(m_raster, m_scale, x - 1, kMarkerLineTop, kThickLine,
                          size.GetHeight() - kMarkerLineTop, colour);
        }
    }
}

void dxShowViewRenderer::Paint(wxDC& dc, const wxSize& size, const dxShowViewState& state,
                               const wxFont& font) {
    Render(size, int(std::lround(dc.GetContentScaleFactor())), state, font);
    dxBlitRaster(dc, m_raster, m_scale);
}

void dxDrawShowView(wxDC& dc, const wxSize& size, const dxShowViewState& state,
                    const wxFont& font) {
    dxShowViewRenderer renderer;
    renderer.Paint(dc, size, state, font);
}

wxImage dxRasterImage(const dxRaster& raster) {
    wxImage image(std::max(raster.Width(), 1), std::max(raster.Height(), 1), false);
    unsigned char* rgb = image.GetData();
    for (int y = 0; y < raster.Height(); ++y) {
        const uint32_t* row = raster.Row(y);
        unsigned char* out = rgb + size_t(y) * size_t(image.GetWidth()) * 3;
        for (int x = 0; x < raster.Width(); ++x) {
            out[3 * x] = uint8_t(row[x] >> 16);
            out[3 * x + 1] = uint8_t(row[x] >> 8);
            out[3 * x + 2] = uint8_t(row[x]);
        }
    }
    return image;
}

void dxBlitRaster(wxDC& dc, dxRaster& raster, int scale) {
    if (raster.Width() == 0 || raster.Height() == 0) {
        return;
    }
    wxGraphicsContext* gc = dc.GetGraphicsContext();
    cairo_t* cr = gc ? static_cast<cairo_t*>(gc->GetNativeContext()) : nullptr;
    if (cr) {
        // The raster's words are cairo's RGB24 pixels: the window gets them
        // as they are, with no conversion.
        cairo_surface_t* surface =
            cairo_image_surface_create_for_data(raster.Bytes(), CAIRO_FORMAT_RGB24, raster.Width(),
                                                raster.Height(), raster.Width() * 4);
        cairo_surface_set_device_scale(surface, scale, scale);
        cairo_save(cr);
        cairo_set_source_surface(cr, surface, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_rectangle(cr, 0, 0, double(raster.Width()) / scale, double(raster.Height()) / scale);
        cairo_fill(cr);
        cairo_restore(cr);
        cairo_surface_destroy(surface);
        return;
    }
    const wxBitmap bitmap(dxRasterImage(raster), -1, double(scale));
    dc.DrawBitmap(bitmap, 0, 0);
}
