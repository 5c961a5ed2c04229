// The show view: a time ruler over one row per DMX channel with each
// channel's level traced over time, crossed by the start and end markers.
#pragma once

#include <cstdint>
#include <memory>

#include <wx/bitmap.h>
#include <wx/dc.h>
#include <wx/font.h>
#include <wx/panel.h>
#include <wx/timer.h>

#include "ColumnLevels.h"
#include "ShowRowMap.h"
#include "ShowViewGeometry.h"
#include "ViewNavigationMath.h"
#include "dxShowAnalysis.h"
#include "dxShowFile.h"
#include "dxShowPanelMarkers.h"

// What the panel tells its parent window about the view it changed by itself:
// both are command events, so they travel up to the parent.
//
// The panel changed its own zoom (wheel, keys, a View command): GetInt() is
// the zoom slider position whose square the view now shows.
wxDECLARE_EVENT(dxEVT_SHOW_ZOOM, wxCommandEvent);
// The pointer readout changed: GetString() is the text for the status bar,
// empty when the pointer left the trace area or the panel.
wxDECLARE_EVENT(dxEVT_SHOW_POINTER, wxCommandEvent);

// Everything one picture of the panel depends on. The markers are in order
// (dxMarkers::Order); the drag plays no part in the picture.
struct dxShowViewState {
    const dxShowFile* showFile = nullptr;
    // The index the picture's replays restart from and add to (the show's
    // own, or a cache of the caller's); null: they read the show's and add
    // nothing.
    dxCheckpointIndex* checkpoints = nullptr;
    // channelOffset counts rows: the channel of a row comes from `rows`
    // (null: every channel, row r showing channel r).
    uint32_t timePerPixel = kDefaultTimePerPixel, timeOffset = 0, channelOffset = 0;
    dxMarkers markers;
    const dxRowMap* rows = nullptr;
    // Changes with every load, so that a show reloaded at the same address
    // is not taken for the one drawn before.
    uint32_t showGeneration = 0;
    // What the replay of the whole show gave, once it is done (null before).
    const dxShowAnalysis* analysis = nullptr;
    // That replay still runs: a level column whose marker lies past the
    // view's last column (which the traces reached) shows "\u2026" instead
    // of replaying up to it.
    bool analysisPending = false;
};

// The font of every text on the panel: 10 pt Swiss bold, not antialiased.
wxFont dxShowViewFont();

// The one drawing routine: paints the whole panel picture for a client area of
// `size` into any DC (the panel through wxBufferedPaintDC, tests and tools
// through wxMemoryDC).
void dxDrawShowView(wxDC& dc, const wxSize& size, const dxShowViewState& state, const wxFont& font);

// The two halves of dxDrawShowView. The first paints everything that does
// not depend on the markers: background, ruler, rows, labels and traces. The
// second, given the walker as the first left it, paints the levels at the
// markers and the marker lines.
dxWalkerPosition dxDrawShowTraces(wxDC& dc, const wxSize& size, const dxShowViewState& state,
                                  const wxFont& font, dxShowFileChannelWalker& walker);
void dxDrawShowMarkers(wxDC& dc, const wxSize& size, const dxShowViewState& state,
                       const wxFont& font, dxShowFileChannelWalker& walker);

// The pieces of the picture, in the order dxDrawShowView paints them. Each
// expects the font and transparent text background already selected.
void dxDrawRuler(wxDC& dc, const wxRect& rect, uint32_t timeOffset, uint32_t timePerPixel);
// Separator, row lines, labels, traces and the levels at the markers.
void dxDrawChannels(wxDC& dc, const wxRect& rect, const dxShowViewState& state);
// Separator, row lines, labels and traces of the channel area.
dxWalkerPosition dxDrawChannelRows(wxDC& dc, const wxRect& rect, const dxShowViewState& state,
                                   dxShowFileChannelWalker& walker);
// The level traces of the drawn rows, advancing the walker column by column:
// collects the levels of every column (dxCollectColumnLevels), then paints
// them (dxPaintColumnLevels).
dxWalkerPosition dxDrawTraces(wxDC& dc, const wxRect& rect, const dxShowViewState& state,
                              uint32_t drawnRows, dxShowFileChannelWalker& walker);
// Every drawn row's levels at the markers.
void dxDrawMarkerLevels(wxDC& dc, const wxRect& rect, const dxShowViewState& state,
                        dxShowFileChannelWalker& walker);
// The yellow start and green end marker lines over the whole height.
void dxDrawMarkerLines(wxDC& dc, const wxSize& size, const dxShowViewState& state);

// Makes `picture` at least `size` (in logical pixels at `scale`), as
// dxBackingExtent says: a new bitmap only when the kept one is too small or
// of another scale.
void dxKeepPictureFor(wxBitmap& picture, const wxSize& size, int depth = wxBITMAP_SCREEN_DEPTH,
                      double scale = 1);

// Paints the panel picture like dxDrawShowView, keeping the part that does
// not depend on the markers in a bitmap: a paint whose view (size, zoom,
// offsets, show and font) is the one painted last copies that bitmap and
// redraws only the levels at the markers and the marker lines, so a marker
// drag costs no replay of the traces. The pictures are the same pixel for
// pixel either way.
class dxShowViewRenderer {
public:
    void Paint(wxDC& dc, const wxSize& size, const dxShowViewState& state, const wxFont& font);

    // Off: every paint is a full paint, and no bitmap is kept.
    void SetCacheEnabled(bool enabled);
    bool CacheEnabled() const { return m_cacheEnabled; }
    // The next paint is a full paint.
    void Forget() { m_kept = false; }
    // Whether the last paint reused the kept traces; how many paints did.
    bool LastPaintReused() const { return m_lastPaintReused; }
    uint64_t ReusedPaints() const { return m_reusedPaints; }
    uint64_t FullPaints() const { return m_fullPaints; }
    // The size of the kept picture of the traces (dxBackingExtent), which
    // may be larger than the size painted; 0 x 0 while none is kept.
    wxSize TracesCapacity() const {
        return m_traces.IsOk() ? m_traces.GetLogicalSize() : wxSize(0, 0);
    }

private:
    struct View {
        wxSize size;
        uint32_t timePerPixel = 0, timeOffset = 0, channelOffset = 0;
        const dxShowFile* showFile = nullptr;
        uint32_t showGeneration = 0;
        const dxShowAnalysis* analysis = nullptr;
        bool analysisPending = false;
        wxFont font;
        dxRowMap rows;

        bool operator==(const View& other) const;
    };
    static View ViewOf(const wxSize& size, const dxShowViewState& state, const wxFont& font);
    void PaintFull(wxDC& dc, const wxSize& size, const dxShowViewState& state, const wxFont& font);
    void DrawTraces(wxDC& dc, const wxSize& size) const;

    bool m_cacheEnabled = true;
    bool m_lastPaintReused = false;
    uint64_t m_reusedPaints = 0;
    uint64_t m_fullPaints = 0;
    bool m_kept = false;
    View m_view;
    wxBitmap m_traces;
    // Where the trace pass left its walker, to rebuild it for the level
    // columns; the record and time it stood at confirm the rebuild.
    dxWalkerPosition m_walkerPosition;
    uint32_t m_walkerEntry = 0;
    uint32_t m_walkerTime = 0;
};

class dxShowPanel : public wxPanel {
public:
    dxShowPanel(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size);
    ~dxShowPanel() override;

    // Shows another show (or none for null): back to time 0 and channel 0,
    // the whole show selected, no analysis.
    void SetShowFile(dxShowFile* file);
    // The replay of the whole show runs (level columns past the view wait
    // for it), or is done with `analysis` (owned by the caller, kept until
    // the next SetShowFile or SetShowAnalysis), or there is none (null).
    void SetAnalysisPending();
    void SetShowAnalysis(const dxShowAnalysis* analysis);
    const dxShowAnalysis* GetShowAnalysis() const { return m_analysis; }
    bool IsAnalysisPending() const { return m_analysisPending; }
    // Zoom in ms per pixel column; 0 is taken as 100.
    void SetTimePerPixel(unsigned int msPerPixel);
    // The markers stay as a drag left them until the next paint orders them.
    unsigned int GetStartMarker() const { return m_markers.start; }
    unsigned int GetEndMarker() const { return m_markers.end; }
    static bool GetTimeStr(unsigned int time, wxString& text);
    // Recomputes the visible spans and both scroll bars, and repaints.
    void Invalidate();

    unsigned int GetTimePerPixel() const { return m_timePerPixel; }
    unsigned int GetTimeOffset() const { return m_timeOffset; }
    unsigned int GetChannelOffset() const { return m_channelOffset; }
    unsigned int GetVisibleTime() const { return m_visibleTime; }
    unsigned int GetVisibleChannels() const { return m_visibleChannels; }
    unsigned int GetTimeRange() const { return m_timeRange; }
    dxDragMode GetDragMode() const { return m_markers.drag; }
    const dxShowFile* GetShowFile() const { return m_showFile; }
    // Paints the panel's picture; its cache can be turned off for
    // measurements and tests.
    dxShowViewRenderer& Renderer() { return m_renderer; }

    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnScroll(wxScrollWinEvent& event);
    void OnMouseEvent(wxMouseEvent& event);

    void DrawRuler(wxDC& dc, wxRect& rect);
    // Orders the markers, then draws the channel area as a paint does.
    void DrawChannels(wxDC& dc, wxRect rect);
    bool CheckTimePosition(int x, int time);

    // Moving around the view (dxShowPanelInput.cpp). Every offset stays
    // within the scroll limits; a change of zoom is reported to the parent
    // with dxEVT_SHOW_ZOOM, the pointer readout with dxEVT_SHOW_POINTER.
    void ZoomToFit();
    void ZoomToSelection();
    void GoToStartMarker();
    void GoToEndMarker();
    // Zooms by slider positions (negative: in), keeping the time shown in
    // trace column `anchorColumn` in that column.
    void ZoomBy(int steps, int anchorColumn);
    void ZoomAroundCentre(int steps);
    // The last readout text sent, empty while the pointer is elsewhere.
    const wxString& GetPointerReadout() const { return m_pointerReadout; }
    // The parent wrote over the readout's status field: the next readout is
    // sent even when its text is unchanged.
    void ForgetPointerReadout() { m_pointerReadout.clear(); }

    // Rows of channels in use (dxShowPanelRows.cpp). The set arrives once
    // something has replayed the whole show; until then, and again after
    // every SetShowFile, it is unknown and every channel has its row.
    void SetChannelsInUse(const dxChannelSet& channels);
    bool ChannelsInUseKnown() const { return m_channelsInUseKnown; }
    const dxChannelSet& GetChannelsInUse() const { return m_channelsInUse; }
    // Shows only the channels in use, keeping the top row's channel (or the
    // next one shown) on top. False, changing nothing, while the set is
    // unknown and `only` is asked for.
    bool ShowOnlyChannelsInUse(bool only);
    bool ShowsOnlyChannelsInUse() const { return !m_rowMap.ShowsAll(); }
    const dxRowMap& GetRowMap() const { return m_rowMap; }
    // Scrolls so that `channel` (0 to 2047) is the top row, or as near the
    // top as the scroll limit allows; shows every channel first when the
    // filter hides it.
    void GoToChannel(uint32_t channel);

    void OnMouseWheel(wxMouseEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnChar(wxKeyEvent& event);

    // Editing the markers (dxShowPanelMarkers.cpp). SetMarkers puts them in
    // order and reports nothing; what the user does with the mouse and the
    // nudge keys is reported with dxEVT_SHOW_MARKERS.
    void SetMarkers(uint32_t start, uint32_t end);
    dxMarkers GetMarkersBeforeChange() const { return m_markersBefore; }
    // Drags land on the nearest record time of the show.
    void SetSnapToRecords(bool snap) { m_snapToRecords = snap; }
    bool GetSnapToRecords() const { return m_snapToRecords; }
    // Moves one marker a pixel column (direction -1 or 1), or to the record
    // time before or after it; reported like a drag. False when it stays.
    bool NudgeMarker(dxDragMode marker, int direction, bool toRecord);

private:
    dxShowViewState ViewState() const;

    std::unique_ptr<wxFont> m_font;
    // The buffer of each paint, kept as the renderer keeps its picture.
    wxBitmap m_paintBuffer;
    uint32_t m_timePerPixel = kDefaultTimePerPixel;
    uint32_t m_timeOffset = 0;
    uint32_t m_timeRange = kNoShowTimeRange;
    uint32_t m_visibleTime = 0;
    uint32_t m_visibleChannels = 0;
    uint32_t m_channelOffset = 0;
    uint32_t m_channelTotal = kChannelTotal;
    dxMarkers m_markers;
    dxShowFile* m_showFile = nullptr;
    bool m_recomputingForBars = false;
    uint32_t m_showGeneration = 0;
    const dxShowAnalysis* m_analysis = nullptr;
    bool m_analysisPending = false;
    dxShowViewRenderer m_renderer;
    dxRowMap m_rowMap;
    dxChannelSet m_channelsInUse;
    bool m_channelsInUseKnown = false;
    // Puts the rows of `rows` on screen with `channel` (or the next shown
    // one) on top.
    void ApplyRowMap(dxRowMap rows, uint32_t channel);
    // The channel of the top row (of the last row when scrolled past it; 0
    // without rows).
    uint32_t TopChannel() const;

    void GoToMarker(uint32_t marker);
    void ApplyZoom(int position, uint32_t timeOffset);
    void ScrollTimeTo(uint32_t timeOffset);
    void ScrollTimeBy(int64_t delta);
    void ScrollChannelsBy(int64_t delta);
    // Focus on a click, and the readout for the pointer's position.
    void FollowPointer(const wxMouseEvent& event);
    void UpdatePointerReadout();

    wxPoint m_pointer;
    bool m_pointerInside = false;
    wxString m_pointerReadout;
    // Partial wheel notches carried over, vertical and horizontal.
    int m_wheelRemainder[2] = {0, 0};

    // Scroll bars beside the trace area rather than over its last columns.
    void KeepScrollBarsBesideTheTraces();
    void PressMarker(int x);
    void DragMarkerTo(int x);
    void ReleaseMarker();
    void OnEdgeScrollTimer(wxTimerEvent& event);
    // Orders the markers and reports a change from m_markersBefore.
    void ReportMarkerChange();
    bool NudgeKey(const wxKeyEvent& event);
    uint32_t MarkerLimit() const;
    wxTimer m_edgeScrollTimer;
    int m_dragX = 0;
    int64_t m_pressTime = 0;
    uint32_t m_markerAtPress = 0;
    dxMarkers m_markersBefore;
    bool m_snapToRecords = false;

    wxDECLARE_EVENT_TABLE();
};
