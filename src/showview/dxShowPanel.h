// The show view: a time ruler over one row per DMX channel with each
// channel's level traced over time, crossed by the start and end markers.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include <wx/dc.h>
#include <wx/font.h>
#include <wx/panel.h>
#include <wx/scrolbar.h>
#include <wx/timer.h>

#include "dxRowMap.h"
#include "dxShowAnalysis.h"
#include "dxShowFile.h"
#include "dxShowMarkersEvent.h"
#include "dxShowViewGeometry.h"
#include "dxShowViewRenderer.h"
#include "dxViewNavigationMath.h"

// What the panel tells its parent window about the view it changed by itself:
// both are command events, so they travel up to the parent.
//
// The panel changed its own zoom (wheel, keys, a View command): GetInt() is
// the zoom slider position whose square the view now shows.
wxDECLARE_EVENT(dxEVT_SHOW_ZOOM, wxCommandEvent);
// The pointer readout changed: GetString() is the text for the status bar,
// empty when the pointer left the trace area or the panel.
wxDECLARE_EVENT(dxEVT_SHOW_POINTER, wxCommandEvent);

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

    // The line of the playing position across the ruler and the rows (none
    // while nothing plays), drawn over the picture so that moving it
    // repaints only the two columns it leaves and enters
    // (dxShowPanel_Playhead.cpp).
    void SetPlayhead(std::optional<uint32_t> time);
    std::optional<uint32_t> GetPlayhead() const { return m_playhead; }
    // Keeps the playhead in view: once it reaches the right edge the view
    // turns a page (the playhead then at its left edge), and a playhead
    // before the view (a loop that began again) brings the view to it.
    // Never while a marker is being dragged. True when the view scrolled.
    bool FollowPlayhead();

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

    // The panel's two scroll bars are controls of its own at its right and
    // bottom edges, not the window's (dxShowPanel_Bars.cpp): GTK lays a
    // scrolled window out again at every change of its bars, through a size
    // without them, and paints the whole panel once more with them. These
    // keep the window's interface; the client area leaves out the bars that
    // are shown, and the window-scroll events come from the bars.
    void SetScrollbar(int orientation, int position, int thumb, int range,
                      bool refresh = true) override;
    void SetScrollPos(int orientation, int position, bool refresh = true) override;
    int GetScrollPos(int orientation) const override;
    int GetScrollThumb(int orientation) const override;
    int GetScrollRange(int orientation) const override;
    // Asks for repaints within the client area only: the bars repaint
    // themselves when they change.
    void Refresh(bool eraseBackground = true, const wxRect* rect = nullptr) override;
    void OnMouseEvent(wxMouseEvent& event);

    // The ruler, or the channel area after ordering the markers, of the
    // picture a paint gives, into `rect` of the DC.
    void DrawRuler(wxDC& dc, wxRect& rect);
    void DrawChannels(wxDC& dc, wxRect rect);
    bool CheckTimePosition(int x, int time);

    // Moving around the view (dxShowPanel_Input.cpp). Every offset stays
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

    // Rows of channels in use (dxShowPanel_Rows.cpp). The set arrives once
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

    // Editing the markers (dxShowPanel_Markers.cpp). SetMarkers puts them in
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
    // The picture of the whole client area, showing only `rect`.
    void DrawPart(wxDC& dc, const wxRect& rect);
    // The playhead's column, when it lies in the trace area.
    std::optional<int> PlayheadColumn() const;
    void RefreshPlayheadColumn();
    void DrawPlayhead(wxDC& dc);
    std::optional<uint32_t> m_playhead;

    std::unique_ptr<wxFont> m_font;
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

    // The bars: created hidden, placed at the edges, shown while their range
    // exceeds their thumb.
    wxScrollBar* m_bars[2] = {nullptr, nullptr};  // horizontal, vertical
    void CreateScrollBars();
    void PlaceScrollBars();
    // The square between two shown bars, in the background colour.
    void PaintBarCorner(wxDC& dc);
    wxScrollBar* Bar(int orientation) const;
    void OnBarScroll(wxScrollEvent& event);
    // Gives the panel a window of the window system's own once the toolkit
    // has made it (dxShowPanel_Bars.cpp).
    void OnWindowCreated(wxWindowCreateEvent& event);
    // What a bar's event or a window-scroll event asks for.
    static dxScrollKind ScrollKindOf(wxEventType type);
    void ScrollBy(dxScrollKind kind, int orientation, int position);

protected:
    void DoGetClientSize(int* width, int* height) const override;

private:
    // A marker drag's picture goes onto the window itself at the toolkit's
    // next frame, only the parts it changed: GTK paints a native window
    // whole for any part of it asked for, and at full-screen size that
    // whole was most of a drag step. Where that cannot be (a paint of the
    // window is on its way, the playhead is drawn, no frame clock, a window
    // system that shows only what paints draw), the window is refreshed as
    // for any change.
    void ShowMarkerMove();
    bool DrawsOnWindowOutsidePaints() const;
    void ShowPendingMarkerMove();
    static void OnFrameClockUpdate(void* clock, void* panel);
    void FollowFrameClock(void* clock);
    bool m_paintAsked = false;         // Refresh asked for a paint not yet come
    bool m_markerMovePending = false;  // a move waits for the next frame
    void* m_frameClock = nullptr;      // the GdkFrameClock followed, referenced
    unsigned long m_frameClockHandler = 0;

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
