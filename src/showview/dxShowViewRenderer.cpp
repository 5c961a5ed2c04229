#include <wx/dcmemory.h>

#include "dxShowPanel.h"

bool dxShowViewRenderer::View::operator==(const View& other) const {
    return size == other.size && timePerPixel == other.timePerPixel &&
           timeOffset == other.timeOffset && channelOffset == other.channelOffset &&
           showFile == other.showFile && showGeneration == other.showGeneration &&
           analysis == other.analysis && analysisPending == other.analysisPending &&
           font == other.font && rows == other.rows;
}

dxShowViewRenderer::View dxShowViewRenderer::ViewOf(const wxSize& size,
                                                    const dxShowViewState& state,
                                                    const wxFont& font) {
    View view;
    view.size = size;
    view.timePerPixel = state.timePerPixel;
    view.timeOffset = state.timeOffset;
    view.channelOffset = state.channelOffset;
    view.showFile = state.showFile;
    view.showGeneration = state.showGeneration;
    view.analysis = state.analysis;
    view.analysisPending = state.analysisPending;
    view.font = font;
    view.rows = state.rows ? *state.rows : dxRowMap();
    return view;
}

void dxShowViewRenderer::SetCacheEnabled(bool enabled) {
    m_cacheEnabled = enabled;
    if (!enabled) {
        m_kept = false;
        m_traces = wxBitmap();
    }
}

void dxShowViewRenderer::Paint(wxDC& dc, const wxSize& size, const dxShowViewState& state,
                               const wxFont& font) {
    m_lastPaintReused = false;
    if (!m_cacheEnabled || size.GetWidth() <= 0 || size.GetHeight() <= 0) {
        m_kept = false;
        ++m_fullPaints;
        dxDrawShowView(dc, size, state, font);
        return;
    }
    if (!m_kept || !(m_view == ViewOf(size, state, font))) {
        PaintFull(dc, size, state, font);
        return;
    }

    // The level columns read a walker standing where the trace pass left its
    // own: which levels a marker at the time of the last record applied shows
    // depends on that.
    dxShowFileChannelWalker walker(state.showFile, kChannelTotal, state.checkpoints);
    if (m_walkerPosition.moved) {
        walker.GetTime(m_walkerPosition.time);
    }
    if (walker.EntryIndex() != m_walkerEntry || walker.Time() != m_walkerTime) {
        PaintFull(dc, size, state, font);
        return;
    }
    DrawTraces(dc, size);
    dxDrawShowMarkers(dc, size, state, font, walker);
    m_lastPaintReused = true;
    ++m_reusedPaints;
}

void dxShowViewRenderer::PaintFull(wxDC& dc, const wxSize& size, const dxShowViewState& state,
                                   const wxFont& font) {
    ++m_fullPaints;
    dxKeepPictureFor(m_traces, size, 24);
    dxShowFileChannelWalker walker(state.showFile, kChannelTotal, state.checkpoints);
    {
        wxMemoryDC traces(m_traces);
        m_walkerPosition = dxDrawShowTraces(traces, size, state, font, walker);
    }
    m_walkerEntry = walker.EntryIndex();
    m_walkerTime = walker.Time();
    m_view = ViewOf(size, state, font);
    m_kept = true;

    DrawTraces(dc, size);
    dxDrawShowMarkers(dc, size, state, font, walker);
}

void dxKeepPictureFor(wxBitmap& picture, const wxSize& size, int depth, double scale) {
    const wxSize kept = picture.IsOk() && picture.GetScaleFactor() == scale
                            ? picture.GetLogicalSize()
                            : wxSize(0, 0);
    const wxSize capacity(dxBackingExtent(kept.GetWidth(), size.GetWidth()),
                          dxBackingExtent(kept.GetHeight(), size.GetHeight()));
    if (capacity != kept) {
        picture.CreateWithDIPSize(capacity, scale, depth);
    }
}

void dxShowViewRenderer::DrawTraces(wxDC& dc, const wxSize& size) const {
    // The kept picture may be larger than this paint's.
    wxDCClipper clip(dc, wxRect(size));
    dc.DrawBitmap(m_traces, 0, 0);
}
