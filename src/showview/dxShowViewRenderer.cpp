#include "dxShowViewRenderer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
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
    m_changed.clear();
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
    Selection selection;
    if (reuse) {
        m_lastPaintReused = true;
        ++m_reusedPaints;
        // The marker lines taken away (last saved first, so that overlapping
        // lines end as they began), then the selection's shade moved by the
        // columns that joined or left it. A level column is put back only
        // where its texts change.
        for (size_t i = m_markerPatchCount; i-- > 0;) {
            RestorePatch(m_markerPatches[i]);
        }
        m_markerPatchCount = 0;
        selection.shown = SelectedColumns(size, state, selection.first, selection.last);
        MoveSelection(size, m_selection, selection);
    } else {
        SummaryRows summaryRows;
        CollectTraces(size, state, *walker, summaryRows);
        m_view = view;
        m_kept = m_cacheEnabled;
        ++m_fullPaints;
        m_markerPatchCount = 0;
        for (LevelColumn& column : m_levelColumns) {
            column.kept = false;
        }
        selection.shown = SelectedColumns(size, state, selection.first, selection.last);
        DrawWhole(size, font, selection, summaryRows);
    }
    m_selection = selection;
    DrawLevelColumns(size, state, *walker);
    DrawMarkerLines(size, state);
    return m_raster;
}

void dxShowViewRenderer::CollectTraces(const wxSize& size, const dxShowViewState& state,
                                       dxShowFileChannelWalker& walker, SummaryRows& summaryRows) {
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
        // replay of the whole span of the view. Each band's rows are read
        // from it by the thread that draws the band.
        m_levels.Resize(uint32_t(m_channels.size()), m_columnsWithinShow);
        summaryRows.analysis = state.analysis;
        summaryRows.showLength = state.showFile->ShowLength();
        summaryRows.timeOffset = state.timeOffset;
        summaryRows.timePerPixel = state.timePerPixel;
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

void dxShowViewRenderer::DrawWhole(const wxSize& size, const wxFont& font,
                                   const Selection& selection, const SummaryRows& summaryRows) {
    const int width = size.GetWidth();
    const int s = m_scale;
    m_raster.Resize(width * s, size.GetHeight() * s);
    dxChannelArea area;
    area.width = width;
    area.height = size.GetHeight();
    area.scale = s;
    area.rows = uint32_t(m_channels.size());
    area.columnsWithinShow = m_columnsWithinShow;
    if (selection.shown) {
        area.shadeLeft = (kTraceLeft + selection.first) * s;
        area.shadeRight = (kTraceLeft + selection.last + 1) * s;
        area.shadeTop = kRulerHeight * s;
        area.shadeBottom = (kRulerHeight + SelectionHeight(size)) * s;
    }
    // The ruler's base line reaches the channel area's first line, and the
    // shade covers that line again: the lines down to it are drawn in that
    // order first, and the channel area's bands below.
    const int rulerBottom = std::min((kRulerHeight + 1) * s, m_raster.Height());
    dxFillBackground(m_raster, area, 0, rulerBottom);
    DrawRuler(m_raster, width, m_view.timeOffset, m_view.timePerPixel, font);
    if (area.shadeLeft < area.shadeRight && area.shadeTop < area.shadeBottom) {
        m_raster.Fill(area.shadeLeft, area.shadeTop, area.shadeRight - area.shadeLeft, s,
                      kSelectionColour);
    }
    dxFillChannelLines(m_raster, area, 0, rulerBottom);
    std::function<void(uint32_t, uint32_t)> fillRows;
    if (summaryRows.analysis) {
        fillRows = [&](uint32_t first, uint32_t end) {
            dxCollectSummaryColumnRows(*summaryRows.analysis, summaryRows.showLength,
                                       summaryRows.timeOffset, summaryRows.timePerPixel, m_channels,
                                       first, end, m_levels);
        };
    }
    dxDrawChannelBands(m_raster, area, m_levels, m_traces.StrokesOf(s), rulerBottom,
                       m_traces.Splitter(), fillRows);
    // The labels' texts come from one cache, so they are drawn here alone;
    // no trace or line of a band lies under them but the row lines, which
    // they were drawn over anyway.
    if (size.GetHeight() > kRulerHeight) {
        for (uint32_t i = 0; i < uint32_t(m_channels.size()); ++i) {
            m_texts.Draw(m_raster, s, dxChannelLabel(m_channels[i]), m_labelFont, kTextColour,
                         kLabelX, RowTop(i) + kTextInset);
        }
    }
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

int dxShowViewRenderer::SelectionHeight(const wxSize& size) const {
    const int areaHeight = size.GetHeight() - kRulerHeight;
    return std::min(areaHeight, kRowHeight * int(m_channels.size()));
}

void dxShowViewRenderer::BuildShadeTables() {
    if (m_shadeTablesBuilt) {
        return;
    }
    // Under the selection a pixel holds the background, a row line, or a
    // trace's black over either shade by one of kSamples + 1 coverages. The
    // greys over the background differ in their blue byte, the colours over
    // the selection's shade in their red byte: each indexes its table.
    m_shadeFrom.fill(kNoShade);
    m_unshadeFrom.fill(kNoShade);
    for (int samples = 0; samples <= kSamples; ++samples) {
        const int alpha = dxSampleAlpha(samples);
        const uint32_t overBackground =
            samples == 0 ? kBackgroundColour : dxCoverBlack(kBackgroundColour, alpha);
        const uint32_t overSelection =
            samples == 0 ? kSelectionColour : dxCoverBlack(kSelectionColour, alpha);
        m_shadeFrom[overBackground & 0xFF] = overBackground;
        m_shadeTo[overBackground & 0xFF] = overSelection;
        m_unshadeFrom[(overSelection >> 16) & 0xFF] = overSelection;
        m_unshadeTo[(overSelection >> 16) & 0xFF] = overBackground;
    }
    m_shadeTablesBuilt = true;
}

void dxShowViewRenderer::ShadeColumns(const wxSize& size, int first, int last, bool shade) {
    if (first > last) {
        return;
    }
    BuildShadeTables();
    const int s = m_scale;
    const int left = (kTraceLeft + first) * s;
    const int right = std::min((kTraceLeft + last + 1) * s, m_raster.Width());
    const int top = kRulerHeight * s;
    const int bottom = std::min((kRulerHeight + SelectionHeight(size)) * s, m_raster.Height());
    if (left >= right || top >= bottom) {
        return;
    }
    Changed(left, top, right - left, bottom - top);
    // The shade covers the last line of the ruler's base line, which no
    // trace reaches.
    m_raster.Fill(left, top, right - left, std::min(s, bottom - top),
                  shade ? kSelectionColour : kDarkGreyColour);
    const std::array<uint32_t, 256>& from = shade ? m_shadeFrom : m_unshadeFrom;
    const std::array<uint32_t, 256>& to = shade ? m_shadeTo : m_unshadeTo;
    const int keyShift = shade ? 0 : 16;
    for (int y = top + s; y < bottom; ++y) {
        uint32_t* pixels = m_raster.Row(y);
        for (int x = left; x < right; ++x) {
            const uint32_t pixel = pixels[x];
            const size_t key = (pixel >> keyShift) & 0xFF;
            if (from[key] == pixel) {
                pixels[x] = to[key];
            }
        }
    }
}

void dxShowViewRenderer::MoveSelection(const wxSize& size, const Selection& from,
                                       const Selection& to) {
    // Columns [first, last] of each, empty when not shown.
    const int fromFirst = from.shown ? from.first : 0, fromLast = from.shown ? from.last : -1;
    const int toFirst = to.shown ? to.first : 0, toLast = to.shown ? to.last : -1;
    const auto difference = [&](int aFirst, int aLast, int bFirst, int bLast, bool shade) {
        if (bFirst > bLast) {
            ShadeColumns(size, aFirst, aLast, shade);
            return;
        }
        ShadeColumns(size, aFirst, std::min(aLast, bFirst - 1), shade);
        ShadeColumns(size, std::max(aFirst, bLast + 1), aLast, shade);
    };
    difference(fromFirst, fromLast, toFirst, toLast, false);
    difference(toFirst, toLast, fromFirst, fromLast, true);
}

bool dxShowViewRenderer::SavePatch(Patch& patch, int x, int y, int width, int height) const {
    const int left = std::max(x, 0), right = std::min(x + width, m_raster.Width());
    const int top = std::max(y, 0), bottom = std::min(y + height, m_raster.Height());
    if (!m_cacheEnabled || left >= right || top >= bottom) {
        return false;
    }
    patch.x = left;
    patch.y = top;
    patch.width = right - left;
    patch.height = bottom - top;
    patch.pixels.resize(size_t(patch.width) * size_t(patch.height));
    for (int row = 0; row < patch.height; ++row) {
        const uint32_t* source = m_raster.Row(top + row) + left;
        std::copy(source, source + patch.width,
                  patch.pixels.begin() + ptrdiff_t(row) * ptrdiff_t(patch.width));
    }
    return true;
}

void dxShowViewRenderer::Changed(int x, int y, int width, int height) {
    if (!m_lastPaintReused) {
        return;  // a full paint changes everything
    }
    const wxRect part =
        wxRect(x, y, width, height).Intersect(wxRect(0, 0, m_raster.Width(), m_raster.Height()));
    if (!part.IsEmpty()) {
        m_changed.push_back(part);
    }
}

void dxShowViewRenderer::RestorePatch(const Patch& patch) {
    Changed(patch.x, patch.y, patch.width, patch.height);
    for (int row = 0; row < patch.height; ++row) {
        const auto source = patch.pixels.begin() + ptrdiff_t(row) * ptrdiff_t(patch.width);
        std::copy(source, source + patch.width, m_raster.Row(patch.y + row) + patch.x);
    }
}

void dxShowViewRenderer::DrawLevelColumns(const wxSize& size, const dxShowViewState& state,
                                          dxShowFileChannelWalker& walker) {
    dxMarkerLevels levels;
    bool ready[2];
    ComputeViewMarkerLevels(walker, state, dxTraceColumns(size.GetWidth()), levels, ready);
    const wxString waiting(L"\u2026");
    struct Place {
        int left, right;
        uint32_t colour;
    };
    const Place places[2] = {{kStartLevelX, kEndLevelX, kStartColour},
                             {kEndLevelX, kTraceLeft, kEndColour}};
    for (int m = 0; m < 2; ++m) {
        const std::array<int, kChannelTotal>& column = m == 0 ? levels.start : levels.end;
        m_rowLevels.resize(m_channels.size());
        for (size_t i = 0; i < m_channels.size(); ++i) {
            m_rowLevels[i] = ready[m] ? column[m_channels[i]] : kLevelWaiting;
        }
        // A column whose texts are the ones drawn last stays as it is: while
        // one marker is dragged, the other's column costs nothing.
        LevelColumn& drawn = m_levelColumns[m];
        if (drawn.kept && drawn.levels == m_rowLevels) {
            continue;
        }
        if (drawn.kept) {
            RestorePatch(drawn.patch);
        }
        const Place& place = places[m];
        const wxRect area(place.left * m_scale, kRulerHeight * m_scale,
                          (place.right - place.left) * m_scale,
                          (size.GetHeight() - kRulerHeight) * m_scale);
        drawn.kept = SavePatch(drawn.patch, area.x, area.y, area.width, area.height);
        Changed(area.x, area.y, area.width, area.height);
        drawn.levels.swap(m_rowLevels);
        // Each column's texts are cut at its right edge, so that a column
        // never reaches into its neighbour's patch.
        for (uint32_t i = 0; i < m_channels.size(); ++i) {
            const int level = drawn.levels[i];
            m_texts.Draw(m_raster, m_scale, level == kLevelWaiting ? waiting : dxLevelText(level),
                         m_labelFont, place.colour, place.left, RowTop(i) + kTextInset,
                         place.right);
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
            if (m_markerPatchCount == m_markerPatches.size()) {
                m_markerPatches.emplace_back();
            }
            const wxRect line((x - 1) * m_scale, kMarkerLineTop * m_scale, kThickLine * m_scale,
                              (size.GetHeight() - kMarkerLineTop) * m_scale);
            m_markerPatchCount += SavePatch(m_markerPatches[m_markerPatchCount], line.x, line.y,
                                            line.width, line.height);
            Changed(line.x, line.y, line.width, line.height);
            dxFillLogical(m_raster, m_scale, x - 1, kMarkerLineTop, kThickLine,
                          size.GetHeight() - kMarkerLineTop, colour);
        }
    }
}

void dxShowViewRenderer::Paint(wxDC& dc, const wxSize& size, const dxShowViewState& state,
                               const wxFont& font) {
    PaintOnto(dc, size, state, font, false);
}

void dxShowViewRenderer::PaintChanges(wxDC& dc, const wxSize& size, const dxShowViewState& state,
                                      const wxFont& font) {
    PaintOnto(dc, size, state, font, true);
}

void dxShowViewRenderer::PaintOnto(wxDC& dc, const wxSize& size, const dxShowViewState& state,
                                   const wxFont& font, bool changesOnly) {
    const int scale = std::clamp(int(std::lround(dc.GetContentScaleFactor())), 1, kLargestScale);
    // The picture is drawn straight into the image the window system reads
    // it from; the kept picture is lost when that image is a new one.
    bool moved = false;
    const bool lent = m_blitter.Lend(dc, std::max(size.GetWidth(), 0) * scale,
                                     std::max(size.GetHeight(), 0) * scale, m_raster, moved);
    // Without an image to draw into (none to be had, or no cairo context),
    // the raster draws into its own memory: the image it was lent may be
    // gone.
    if (moved || (!lent && m_raster.Unlend())) {
        Forget();
    }
    Render(size, scale, state, font);
    if (lent) {
        m_blitter.Show(dc, m_raster, m_scale,
                       changesOnly && m_lastPaintReused ? &m_changed : nullptr);
    } else {
        m_blitter.Blit(dc, m_raster, m_scale);
    }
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

dxRasterBlitter::~dxRasterBlitter() {
    if (m_image != nullptr) {
        cairo_surface_destroy(m_image);
    }
}

namespace {

cairo_t* CairoOf(wxDC& dc) {
    wxGraphicsContext* gc = dc.GetGraphicsContext();
    return gc ? static_cast<cairo_t*>(gc->GetNativeContext()) : nullptr;
}

}  // namespace

_cairo_surface* dxRasterBlitter::ImageFor(wxDC& dc, int width, int height) {
    cairo_t* cr = CairoOf(dc);
    if (cr == nullptr || width <= 0 || height <= 0) {
        return nullptr;
    }
    if (m_image == nullptr || width > m_width || height > m_height) {
        if (m_image != nullptr) {
            cairo_surface_destroy(m_image);
        }
        // An eighth to spare each way covers the scroll bars' strips.
        m_width = width + width / 8;
        m_height = height + height / 8;
        m_image = cairo_surface_create_similar_image(cairo_get_target(cr), CAIRO_FORMAT_RGB24,
                                                     m_width, m_height);
        m_fresh = true;
    }
    if (cairo_surface_status(m_image) != CAIRO_STATUS_SUCCESS) {
        // Out of memory: nothing is drawn, and the next paint tries again.
        cairo_surface_destroy(m_image);
        m_image = nullptr;
        return nullptr;
    }
    // Waits until the window system has read the last picture out of it.
    cairo_surface_flush(m_image);
    return m_image;
}

bool dxRasterBlitter::Lend(wxDC& dc, int width, int height, dxRaster& raster, bool& moved) {
    _cairo_surface* image = ImageFor(dc, width, height);
    if (image == nullptr) {
        return false;
    }
    // The image's words are the raster's 0x00RRGGBB pixels. A new image
    // holds nothing of the last picture, even where it took the old one's
    // place.
    const bool fresh = std::exchange(m_fresh, false);
    moved = raster.Lend(reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(image)),
                        cairo_image_surface_get_stride(image) / 4, m_height, width, height) ||
            fresh;
    return true;
}

void dxRasterBlitter::Blit(wxDC& dc, const dxRaster& raster, int scale) {
    const int width = raster.Width();
    const int height = raster.Height();
    if (width == 0 || height == 0) {
        return;
    }
    if (CairoOf(dc) == nullptr) {
        const wxBitmap bitmap(dxRasterImage(raster), -1, double(scale));
        dc.DrawBitmap(bitmap, 0, 0);
        return;
    }
    _cairo_surface* image = ImageFor(dc, width, height);
    if (image == nullptr) {
        return;
    }
    unsigned char* pixels = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    // The raster's words are cairo's RGB24 pixels: copied as they are.
    for (int y = 0; y < height; ++y) {
        std::memcpy(pixels + size_t(y) * size_t(stride), raster.Row(y), size_t(width) * 4);
    }
    Show(dc, raster, scale);
}

void dxRasterBlitter::Show(wxDC& dc, const dxRaster& raster, int scale,
                           const std::vector<wxRect>* parts) {
    cairo_t* cr = CairoOf(dc);
    const int width = raster.Width();
    const int height = raster.Height();
    if (cr == nullptr || m_image == nullptr || width == 0 || height == 0 ||
        (parts != nullptr && parts->empty())) {
        return;
    }
    const std::vector<wxRect> whole = {wxRect(0, 0, width, height)};
    cairo_surface_set_device_scale(m_image, scale, scale);
    cairo_save(cr);
    cairo_set_source_surface(cr, m_image, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    // The rectangles' device pixels, in the DC's logical units.
    for (const wxRect& part : parts != nullptr ? *parts : whole) {
        cairo_surface_mark_dirty_rectangle(m_image, part.x, part.y, part.width, part.height);
        cairo_rectangle(cr, double(part.x) / scale, double(part.y) / scale,
                        double(part.width) / scale, double(part.height) / scale);
    }
    cairo_fill(cr);
    cairo_restore(cr);
}
