#include "dxShowPanel.h"

#include "SummaryColumnLevels.h"

#include <algorithm>
#include <array>
#include <utility>

#include <wx/dcbuffer.h>
#include <wx/pen.h>

#include "ShowLabelFit.h"
#include "dxPanelStamps.h"
#include "dxShowLabelColumn.h"
#include "dxTracePainter.h"

namespace {

const wxColour kBackgroundGrey(128, 128, 128);
const wxColour kDarkGrey(64, 64, 64);
const wxColour kRowLineBlue(0, 0, 255);
const wxColour kStartYellow(255, 255, 0);
const wxColour kEndGreen(0, 255, 0);
const wxColour kPanelGrey(192, 192, 192);

constexpr int kMajorTickSpacing = 100;
constexpr int kMinorTickSpacing = 10;
constexpr int kThickPen = 3;
constexpr int kTextInset = 5;

// Base line y of row i in a channel area whose top is `top`.
int RowBase(int top, uint32_t row) {
    return top + kRowHeight * int(row) + kRowHeight - 1;
}

int RowTextTop(int top, uint32_t row) {
    return top + kRowHeight * int(row) + kTextInset;
}

uint32_t DrawnRows(const wxRect& channelArea, const dxShowViewState& state) {
    const uint32_t visibleRows = uint32_t(std::max(0, channelArea.GetHeight() / kRowHeight));
    return dxDrawnRowsOf(state.rows, visibleRows, state.channelOffset);
}

void DrawLevelColumn(wxDC& dc, const wxRect& rect, const dxShowViewState& state, uint32_t drawnRows,
                     const std::array<int, kChannelTotal>& levels, bool ready, int x,
                     const wxColour& colour) {
    dc.SetTextForeground(colour);
    const wxString waiting(L"\u2026");
    for (uint32_t i = 0; i < drawnRows; ++i) {
        const uint32_t c = dxChannelOfRow(state.rows, state.channelOffset + i);
        dxDrawPanelText(dc, ready ? dxLevelText(levels[c]) : waiting, rect.x + x,
                        RowTextTop(rect.y, i));
    }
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

// One period of the ruler's ticks: the major tick at (x, bottom), the minor
// ones after it up to the next major tick; no two touch a pixel in common.
void DrawTickPeriod(wxDC& dc, int x, int bottom) {
    wxPen pen(*wxBLACK, kThickPen, wxPENSTYLE_SOLID);
    dc.SetPen(pen);
    dc.DrawLine(x, bottom, x, bottom - kRulerTickLength);
    pen.SetWidth(1);
    dc.SetPen(pen);
    for (int m = kMinorTickSpacing; m < kMajorTickSpacing; m += kMinorTickSpacing) {
        dc.DrawLine(x + m, bottom, x + m, bottom - kRulerTickLength);
    }
}

// The pixels a tick period may touch, from its major tick's base: the thick
// pen reaches to either side and, with its round caps, past either end.
wxRect TickPeriodBounds() {
    return wxRect(-kThickPen, -kRulerTickLength - kThickPen, kMajorTickSpacing + kThickPen,
                  kRulerTickLength + 2 * kThickPen);
}

}  // namespace

wxFont dxShowViewFont() {
    return wxFont(wxFontInfo(10).Family(wxFONTFAMILY_SWISS).Bold().AntiAliased(false));
}

void dxDrawShowView(wxDC& dc, const wxSize& size, const dxShowViewState& state,
                    const wxFont& font) {
    dxShowFileChannelWalker walker(state.showFile, kChannelTotal);
    dxDrawShowTraces(dc, size, state, font, walker);
    dxDrawShowMarkers(dc, size, state, font, walker);
}

dxWalkerPosition dxDrawShowTraces(wxDC& dc, const wxSize& size, const dxShowViewState& state,
                                  const wxFont& font, dxShowFileChannelWalker& walker) {
    const int width = size.GetWidth();
    const int height = size.GetHeight();
    const wxPen pen(kBackgroundGrey, 1, wxPENSTYLE_SOLID);
    const wxBrush brush(kBackgroundGrey, wxBRUSHSTYLE_SOLID);
    dc.SetFont(font);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc.SetBrush(brush);
    dc.SetPen(pen);
    // A cleared background, not an outlined rectangle: the rectangle's
    // smoothed outline leaves three corner pixels partly showing what was
    // there before, and a picture must not depend on that.
    dc.SetBackground(brush);
    dc.Clear();

    dxDrawRuler(dc, wxRect(0, 0, width, kRulerHeight), state.timeOffset, state.timePerPixel);
    dxDrawLevelHeading(dc, 0, dxLabelFont(dc, font));
    const dxWalkerPosition position =
        dxDrawChannelRows(dc, wxRect(0, kRulerHeight, width, height - kRulerHeight), state, walker);

    dc.SetPen(wxNullPen);
    dc.SetBrush(wxNullBrush);
    return position;
}

void dxDrawShowMarkers(wxDC& dc, const wxSize& size, const dxShowViewState& state,
                       const wxFont& font, dxShowFileChannelWalker& walker) {
    // Selected again for a picture whose first half was copied in.
    dc.SetFont(font);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dxDrawMarkerLevels(dc,
                       wxRect(0, kRulerHeight, size.GetWidth(), size.GetHeight() - kRulerHeight),
                       state, walker);
    dxDrawMarkerLines(dc, size, state);
    dc.SetPen(wxNullPen);
}

void dxDrawRuler(wxDC& dc, const wxRect& rect, uint32_t timeOffset, uint32_t timePerPixel) {
    const int left = rect.GetLeft();
    const int top = rect.GetTop();
    const int bottom = top + rect.GetHeight() - 1;
    const int right = left + rect.GetWidth() - 1;

    dc.SetPen(wxPen(kDarkGrey, kThickPen, wxPENSTYLE_SOLID));
    dc.SetTextForeground(*wxBLACK);
    dc.DrawLine(left, bottom, right, bottom);

    int previousLabelRight = 0;
    for (int x = kTraceLeft; x < rect.GetWidth(); x += kMajorTickSpacing) {
        // The minor ticks after the last major one may fall past the right
        // edge; the DC clips them.
        dxDrawPanelStrokes(dc, "ruler ticks", *wxBLACK, TickPeriodBounds(), left + x, bottom,
                           DrawTickPeriod);

        const wxString label = dxFormatShowTime(dxTimeOfColumn(x, timeOffset, timePerPixel));
        // Most times are new at every scroll step: stamped once seen again.
        const int labelWidth = dxPanelTextExtent(dc, label, dxStampWhen::Repeated).GetWidth();
        const int labelLeft = dxRulerLabelLeft(x, labelWidth, previousLabelRight);
        previousLabelRight = labelLeft + labelWidth;
        dxDrawPanelText(dc, label, left + labelLeft, top + kRulerLabelTop, dxStampWhen::Repeated);
    }
}

dxWalkerPosition dxDrawTraces(wxDC& dc, const wxRect& rect, const dxShowViewState& state,
                              uint32_t drawnRows, dxShowFileChannelWalker& walker) {
    // Reused from paint to paint: only the GUI thread paints.
    static dxColumnLevels levels;
    static std::vector<uint32_t> channels;
    channels.clear();
    for (uint32_t i = 0; i < drawnRows; ++i) {
        channels.push_back(dxChannelOfRow(state.rows, state.channelOffset + i));
    }
    // Traces stop at the show's end.
    const int columns = dxTraceColumnsWithinShow(rect, state);
    dxWalkerPosition position;
    if (dxSummaryServesView(state.analysis, state.timeOffset, state.timePerPixel, columns)) {
        // The walker stays at the first record: the summary replaces the
        // replay of the whole span of the view.
        dxCollectSummaryColumnLevels(*state.analysis, state.showFile->ShowLength(),
                                     state.timeOffset, state.timePerPixel, channels, columns,
                                     levels);
    } else {
        position = dxCollectColumnLevels(walker, state.timeOffset, state.timePerPixel, channels,
                                         columns, levels);
    }
    dxTraceGeometry geometry;
    geometry.left = rect.GetLeft() + kTraceLeft;
    geometry.top = rect.GetTop();
    dxPaintColumnLevels(dc, geometry, levels);
    return position;
}

void dxDrawChannels(wxDC& dc, const wxRect& rect, const dxShowViewState& state) {
    dxShowFileChannelWalker walker(state.showFile, kChannelTotal);
    dxDrawChannelRows(dc, rect, state, walker);
    dxDrawMarkerLevels(dc, rect, state, walker);
}

dxWalkerPosition dxDrawChannelRows(wxDC& dc, const wxRect& rect, const dxShowViewState& state,
                                   dxShowFileChannelWalker& walker) {
    const int left = rect.GetLeft();
    const int top = rect.GetTop();
    const int bottom = top + rect.GetHeight() - 1;
    const int right = left + rect.GetWidth() - 1;

    dxDrawPastEndShade(dc, rect, state);
    wxPen pen(kDarkGrey, kThickPen, wxPENSTYLE_SOLID);
    if (rect.GetHeight() > 0) {
        dc.SetPen(pen);
        dc.DrawLine(kSeparatorX, top, kSeparatorX, bottom);
    }

    dc.SetTextForeground(*wxBLACK);
    pen.SetColour(kRowLineBlue);
    pen.SetWidth(1);
    dc.SetPen(pen);

    const uint32_t drawnRows = DrawnRows(rect, state);
    const wxFont font = dc.GetFont();
    dc.SetFont(dxLabelFont(dc, font));
    for (uint32_t i = 0; i < drawnRows; ++i) {
        const int rowLine = RowBase(top, i) + 1;
        dc.DrawLine(left, rowLine, right, rowLine);
        dxDrawPanelText(dc, dxChannelLabel(dxChannelOfRow(state.rows, state.channelOffset + i)),
                        left + kLabelX, RowTextTop(top, i));
    }
    dc.SetFont(font);

    return dxDrawTraces(dc, rect, state, drawnRows, walker);
}

void dxDrawMarkerLevels(wxDC& dc, const wxRect& rect, const dxShowViewState& state,
                        dxShowFileChannelWalker& walker) {
    dxMarkerLevels levels;
    bool ready[2];
    ComputeViewMarkerLevels(walker, state, dxTraceColumns(rect.GetWidth()), levels, ready);
    const uint32_t drawnRows = DrawnRows(rect, state);
    const wxFont font = dc.GetFont();
    dc.SetFont(dxLabelFont(dc, font));
    DrawLevelColumn(dc, rect, state, drawnRows, levels.start, ready[0], kStartLevelX, kStartYellow);
    DrawLevelColumn(dc, rect, state, drawnRows, levels.end, ready[1], kEndLevelX, kEndGreen);
    dc.SetFont(font);
}

void dxDrawMarkerLines(wxDC& dc, const wxSize& size, const dxShowViewState& state) {
    const std::pair<uint32_t, wxColour> lines[] = {{state.markers.start, kStartYellow},
                                                   {state.markers.end, kEndGreen}};
    for (const auto& [marker, colour] : lines) {
        // Flat ends: a round cap would reach up over the ruler's labels.
        wxPen pen(colour, kThickPen, wxPENSTYLE_SOLID);
        pen.SetCap(wxCAP_BUTT);
        dc.SetPen(pen);
        int x = 0;
        if (dxMarkerLineColumn(marker, state.timeOffset, state.timePerPixel, size.GetWidth(), &x)) {
            // Below the ruler's time labels, which it would cross.
            dc.DrawLine(x, kMarkerLineTop, x, size.GetHeight());
        }
    }
}

// All eight window-scroll events and all thirteen mouse events are bound;
// none is passed on.
// clang-format off
wxBEGIN_EVENT_TABLE(dxShowPanel, wxPanel)
    EVT_PAINT(dxShowPanel::OnPaint)
    EVT_SIZE(dxShowPanel::OnSize)
    EVT_SCROLLWIN_TOP(dxShowPanel::OnScroll)
    EVT_SCROLLWIN_BOTTOM(dxShowPanel::OnScroll)
    EVT_SCROLLWIN_LINEUP(dxShowPanel::OnScroll)
    EVT_SCROLLWIN_LINEDOWN(dxShowPanel::OnScroll)
    EVT_SCROLLWIN_PAGEUP(dxShowPanel::OnScroll)
    EVT_SCROLLWIN_PAGEDOWN(dxShowPanel::OnScroll)
    EVT_SCROLLWIN_THUMBTRACK(dxShowPanel::OnScroll)
    EVT_SCROLLWIN_THUMBRELEASE(dxShowPanel::OnScroll)
    EVT_LEFT_DOWN(dxShowPanel::OnMouseEvent)
    EVT_LEFT_UP(dxShowPanel::OnMouseEvent)
    EVT_MIDDLE_DOWN(dxShowPanel::OnMouseEvent)
    EVT_MIDDLE_UP(dxShowPanel::OnMouseEvent)
    EVT_RIGHT_DOWN(dxShowPanel::OnMouseEvent)
    EVT_RIGHT_UP(dxShowPanel::OnMouseEvent)
    EVT_MOTION(dxShowPanel::OnMouseEvent)
    EVT_LEFT_DCLICK(dxShowPanel::OnMouseEvent)
    EVT_MIDDLE_DCLICK(dxShowPanel::OnMouseEvent)
    EVT_RIGHT_DCLICK(dxShowPanel::OnMouseEvent)
    EVT_LEAVE_WINDOW(dxShowPanel::OnMouseEvent)
    EVT_ENTER_WINDOW(dxShowPanel::OnMouseEvent)
    EVT_MOUSEWHEEL(dxShowPanel::OnMouseWheel)
    EVT_KEY_DOWN(dxShowPanel::OnKeyDown)
    EVT_CHAR(dxShowPanel::OnChar)
wxEND_EVENT_TABLE()
    // clang-format on

    dxShowPanel::dxShowPanel(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size) {
    // Every paint covers the whole client area, so the toolkit need not erase.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Create(parent, id, pos, size, wxHSCROLL | wxVSCROLL, wxPanelNameStr);
    KeepScrollBarsBesideTheTraces();
    m_edgeScrollTimer.SetOwner(this);
    Bind(wxEVT_TIMER, &dxShowPanel::OnEdgeScrollTimer, this, m_edgeScrollTimer.GetId());
    m_font = std::make_unique<wxFont>(dxShowViewFont());
    SetBackgroundColour(kPanelGrey);
    Invalidate();
    Refresh(false);
}

dxShowPanel::~dxShowPanel() = default;

void dxShowPanel::SetShowFile(dxShowFile* file) {
    m_channelOffset = 0;
    m_timeOffset = 0;
    m_channelTotal = kChannelTotal;
    m_rowMap = dxRowMap();
    m_channelsInUse.reset();
    m_channelsInUseKnown = false;
    m_showFile = file;
    ++m_showGeneration;
    m_analysis = nullptr;
    m_analysisPending = false;
    m_markers.start = 0;
    m_markers.end = 0;
    if (file) {
        m_timeRange = file->ShowLength();
        m_markers.end = file->ShowLength();
    } else {
        m_timeRange = kNoShowTimeRange;
    }
    Invalidate();
    Refresh(false);
    // The show under a resting pointer changed. Not while the frame lets go
    // of its show on the way out: nothing may be reported to it then.
    if (file) {
        UpdatePointerReadout();
    }
}

void dxShowPanel::SetAnalysisPending() {
    m_analysis = nullptr;
    m_analysisPending = true;
    Refresh(false);
}

void dxShowPanel::SetShowAnalysis(const dxShowAnalysis* analysis) {
    m_analysis = analysis;
    m_analysisPending = false;
    Refresh(false);
}

void dxShowPanel::SetTimePerPixel(unsigned int msPerPixel) {
    m_timePerPixel = msPerPixel == 0 ? 100 : msPerPixel;
    Invalidate();
    UpdatePointerReadout();
}

bool dxShowPanel::GetTimeStr(unsigned int time, wxString& text) {
    text = dxFormatShowTime(time);
    return true;
}

void dxShowPanel::Invalidate() {
    const wxSize client = GetClientSize();
    m_visibleTime = dxVisibleTime(client.GetWidth(), m_timePerPixel);
    m_visibleChannels = dxVisibleChannels(client.GetHeight());

    // The bars count in scaled units that fit their ints (ShowViewGeometry.h).
    const dxScrollBarSetting vertical =
        dxVerticalScrollBarSetting(m_channelOffset, m_channelTotal, m_visibleChannels);
    SetScrollbar(wxVERTICAL, vertical.position, vertical.thumb, vertical.range, false);
    // Showing or hiding the vertical bar may have run Invalidate again through
    // a size event: read the fields afresh.
    const dxScrollBarSetting horizontal =
        dxHorizontalScrollBarSetting(m_timeOffset, m_timeRange, m_visibleTime);
    SetScrollbar(wxHORIZONTAL, horizontal.position, horizontal.thumb, horizontal.range, false);
    // Showing or hiding a bar can change the client area without a size event
    // (GTK then only changes the scroll policy): recompute once for the new
    // area.
    if (GetClientSize() != client && !m_recomputingForBars) {
        m_recomputingForBars = true;
        Invalidate();
        m_recomputingForBars = false;
    }
    Refresh(false);
}

dxShowViewState dxShowPanel::ViewState() const {
    dxShowViewState state;
    state.showFile = m_showFile;
    state.timePerPixel = m_timePerPixel;
    state.timeOffset = m_timeOffset;
    state.channelOffset = m_channelOffset;
    state.rows = &m_rowMap;
    state.markers = m_markers;
    state.showGeneration = m_showGeneration;
    state.analysis = m_analysis;
    state.analysisPending = m_analysisPending;
    return state;
}

void dxShowPanel::OnPaint(wxPaintEvent&) {
    const wxSize client = GetClientSize();
    // At the window's scale, as the toolkit's own shared buffer would be.
    dxKeepPictureFor(m_paintBuffer, client, wxBITMAP_SCREEN_DEPTH, GetContentScaleFactor());
    wxBufferedPaintDC dc(this, m_paintBuffer);
    m_markers.Order();
    m_renderer.Paint(dc, client, ViewState(), *m_font);
}

void dxShowPanel::DrawRuler(wxDC& dc, wxRect& rect) {
    dxDrawRuler(dc, rect, m_timeOffset, m_timePerPixel);
}

void dxShowPanel::DrawChannels(wxDC& dc, wxRect rect) {
    m_markers.Order();
    dxDrawChannels(dc, rect, ViewState());
}

bool dxShowPanel::CheckTimePosition(int x, int time) {
    return dxCheckTimePosition(x, uint32_t(time), m_timeOffset, m_visibleTime, m_timePerPixel);
}

void dxShowPanel::OnSize(wxSizeEvent&) {
    Invalidate();
    Refresh(false);
}

void dxShowPanel::OnScroll(wxScrollWinEvent& event) {
    const wxEventType type = event.GetEventType();
    dxScrollKind kind = dxScrollKind::ThumbRelease;
    if (type == wxEVT_SCROLLWIN_THUMBTRACK) {
        kind = dxScrollKind::ThumbTrack;
    } else if (type == wxEVT_SCROLLWIN_LINEUP) {
        kind = dxScrollKind::LineUp;
    } else if (type == wxEVT_SCROLLWIN_LINEDOWN) {
        kind = dxScrollKind::LineDown;
    } else if (type == wxEVT_SCROLLWIN_PAGEUP) {
        kind = dxScrollKind::PageUp;
    } else if (type == wxEVT_SCROLLWIN_PAGEDOWN) {
        kind = dxScrollKind::PageDown;
    } else if (type == wxEVT_SCROLLWIN_TOP) {
        kind = dxScrollKind::Top;
    } else if (type == wxEVT_SCROLLWIN_BOTTOM) {
        kind = dxScrollKind::Bottom;
    }

    // Bar positions are in units of the bar's scale; offsets in ms or channels.
    if (event.GetOrientation() == wxHORIZONTAL) {
        const uint32_t scale =
            dxHorizontalScrollBarSetting(m_timeOffset, m_timeRange, m_visibleTime).scale;
        m_timeOffset =
            dxScaledScrollOffset(kind, event.GetPosition(), scale, m_timeOffset, m_timePerPixel,
                                 m_visibleTime, dxScrollLimit(m_timeRange, m_visibleTime));
        SetScrollPos(wxHORIZONTAL, dxScrollBarPosition(m_timeOffset, scale), true);
    } else {
        const uint32_t scale =
            dxVerticalScrollBarSetting(m_channelOffset, m_channelTotal, m_visibleChannels).scale;
        m_channelOffset = dxScaledScrollOffset(kind, event.GetPosition(), scale, m_channelOffset, 1,
                                               m_visibleChannels,
                                               dxScrollLimit(m_channelTotal, m_visibleChannels));
        SetScrollPos(wxVERTICAL, dxScrollBarPosition(m_channelOffset, scale), true);
    }
    Refresh(false);
    UpdatePointerReadout();
}

void dxShowPanel::OnMouseEvent(wxMouseEvent& event) {
    const int x = event.GetPosition().x;
    if (event.LeftDown()) {
        PressMarker(x);
    }
    if (event.Dragging() && event.LeftIsDown()) {
        DragMarkerTo(x);
    }
    // The toolkit keeps sending a held button's motion and release to the
    // panel when the pointer leaves it, so leaving ends only a drag whose
    // button is up.
    if (event.LeftUp() || (event.Leaving() && !event.LeftIsDown())) {
        // The marker lands where the button came up: the toolkit may fold
        // the last motion into the release.
        if (event.LeftUp()) {
            DragMarkerTo(x);
        }
        ReleaseMarker();
    }
    FollowPointer(event);
}
