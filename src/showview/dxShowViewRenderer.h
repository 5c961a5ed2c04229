// The one painting routine of the show view, used by the panel, by
// `tavrin-show render` and by the bench: the whole picture drawn into our own
// raster at device pixels (dxRaster.h), texts composited from kept masks
// (dxTextBitmaps.h), and the raster handed to a DC in one blit.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include <wx/dc.h>
#include <wx/font.h>
#include <wx/image.h>

#include "dxChannelBands.h"
#include "dxColumnLevels.h"
#include "dxRaster.h"
#include "dxRowMap.h"
#include "dxShowAnalysis.h"
#include "dxShowFile.h"
#include "dxShowFileChannelWalker.h"
#include "dxShowViewGeometry.h"
#include "dxTextBitmaps.h"
#include "dxViewNavigationMath.h"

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

// `font` at the largest size (10 pt down to 5 pt) at which the widest
// channel label and the widest level fit their columns, as `dc` measures
// them. Leaves the DC's font as it was.
wxFont dxLabelFont(wxDC& dc, const wxFont& font);

struct _cairo_surface;

// Puts rasters onto DCs at (0, 0), each as one picture of `scale` device
// pixels per logical pixel, through an image of its own in the memory the
// window system shares where it offers that. Given the raster alone, cairo
// copies each into shared memory it takes for the purpose and gives back
// when the picture's size changes (a scroll bar that comes or goes); at
// full-screen size taking it afresh cost 50-90 ms. The kept image has room
// to spare and is taken again only when a picture outgrows it.
class dxRasterBlitter {
public:
    dxRasterBlitter() = default;
    ~dxRasterBlitter();
    dxRasterBlitter(const dxRasterBlitter&) = delete;
    dxRasterBlitter& operator=(const dxRasterBlitter&) = delete;
    dxRasterBlitter(dxRasterBlitter&& other) noexcept { Swap(other); }
    dxRasterBlitter& operator=(dxRasterBlitter&& other) noexcept {
        Swap(other);
        return *this;
    }

    // Copies the raster into the kept image and puts it on the DC.
    void Blit(wxDC& dc, const dxRaster& raster, int scale);
    // Lends the kept image (grown to hold `width` x `height` device pixels,
    // and read out by the window system) to `raster` to draw into, sized
    // so; false where the DC gives no image (draw into the raster's own
    // memory and Blit it). Whether the raster's pixels moved is as
    // dxRaster::Lend gives it, in `moved`.
    bool Lend(wxDC& dc, int width, int height, dxRaster& raster, bool& moved);
    // Puts the raster drawn into the lent image on the DC: all of it, or
    // only the device-pixel rectangles `parts` (none: nothing).
    void Show(wxDC& dc, const dxRaster& raster, int scale,
              const std::vector<wxRect>* parts = nullptr);

private:
    // The kept image, at least width x height, ready to be drawn into;
    // null if none can be had.
    _cairo_surface* ImageFor(wxDC& dc, int width, int height);
    void Swap(dxRasterBlitter& other) noexcept {
        std::swap(m_image, other.m_image);
        std::swap(m_width, other.m_width);
        std::swap(m_height, other.m_height);
        std::swap(m_fresh, other.m_fresh);
    }
    _cairo_surface* m_image = nullptr;
    int m_width = 0;
    int m_height = 0;
    bool m_fresh = false;  // the image is new since it was last lent
};

class dxShowViewRenderer {
public:
    // Draws the picture of `state` for a client area of `size` logical
    // pixels at content scale `scale` (1 to 3; others are clamped) into the
    // renderer's raster, and gives it.
    const dxRaster& Render(const wxSize& size, int scale, const dxShowViewState& state,
                           const wxFont& font);
    // Render at the DC's content scale, then the raster to the DC at (0, 0)
    // in one blit.
    void Paint(wxDC& dc, const wxSize& size, const dxShowViewState& state, const wxFont& font);
    // Paint onto a DC that still shows the picture this renderer put there
    // last (a window outside its paint cycle, a kept bitmap): where the new
    // picture reuses the kept one, only what changed is put on it, else
    // all of it.
    void PaintChanges(wxDC& dc, const wxSize& size, const dxShowViewState& state,
                      const wxFont& font);
    // The device-pixel rectangles the last paint changed, where it reused
    // the kept picture (LastPaintReused); they may overlap.
    const std::vector<wxRect>& ChangedParts() const { return m_changed; }
    const dxRaster& Raster() const { return m_raster; }
    int Scale() const { return m_scale; }

    // Off: every paint is a full paint.
    void SetCacheEnabled(bool enabled);
    bool CacheEnabled() const { return m_cacheEnabled; }
    // The next paint is a full paint.
    void Forget() { m_kept = false; }
    // Whether the last paint reused the kept trace table and picture (a
    // paint whose view differs from the last only in its markers); how many
    // paints did.
    bool LastPaintReused() const { return m_lastPaintReused; }
    uint64_t ReusedPaints() const { return m_reusedPaints; }
    uint64_t FullPaints() const { return m_fullPaints; }
    // The kept text masks.
    dxTextBitmaps& Texts() { return m_texts; }
    // The label font fitted for the last paint.
    const wxFont& LabelFont() const { return m_labelFont; }

private:
    struct View {
        wxSize size;
        uint32_t timePerPixel = 0, timeOffset = 0, channelOffset = 0;
        const dxShowFile* showFile = nullptr;
        uint32_t showGeneration = 0;
        const dxShowAnalysis* analysis = nullptr;
        bool analysisPending = false;
        int scale = 1;
        wxFont font;
        dxRowMap rows;

        bool operator==(const View& other) const;
    };
    View ViewOf(const wxSize& size, const dxShowViewState& state, const wxFont& font) const;
    // Where the level summary serves the view: what reads its rows.
    struct SummaryRows {
        const dxShowAnalysis* analysis = nullptr;
        uint32_t showLength = 0, timeOffset = 0, timePerPixel = 0;
    };
    // The trace table of the view, and the walker where the level columns
    // expect it. Where the summary serves the view, the table is only
    // sized and `summaryRows` says how DrawWhole fills it.
    void CollectTraces(const wxSize& size, const dxShowViewState& state,
                       dxShowFileChannelWalker& walker, SummaryRows& summaryRows);
    void FitLabelFont(const wxFont& font, int scale);
    // The ruler: its base line, ticks, headings and time labels.
    void DrawRuler(dxRaster& raster, int width, uint32_t timeOffset, uint32_t timePerPixel,
                   const wxFont& font);
    // The trace columns between the markers, [first, last].
    struct Selection {
        bool shown = false;
        int first = 0, last = -1;
    };
    // The whole picture but the level columns and the marker lines, with the
    // selection's shade under the traces.
    void DrawWhole(const wxSize& size, const wxFont& font, const Selection& selection,
                   const SummaryRows& summaryRows);
    // The trace columns between the markers; false when none is shaded.
    bool SelectedColumns(const wxSize& size, const dxShowViewState& state, int& first,
                         int& last) const;
    // How far down the selection's shade reaches below the ruler.
    int SelectionHeight(const wxSize& size) const;
    // Puts the selection's shade under what lies on trace columns [first,
    // last], or takes it away, by recolouring the pixels: no trace is drawn
    // again.
    void ShadeColumns(const wxSize& size, int first, int last, bool shade);
    void MoveSelection(const wxSize& size, const Selection& from, const Selection& to);
    void BuildShadeTables();
    struct Patch {
        int x = 0, y = 0, width = 0, height = 0;
        std::vector<uint32_t> pixels;
    };
    // Keeps the device pixels of a rectangle about to be drawn over, to put
    // back before the next paint that keeps the picture; false when nothing
    // was kept (no cache, or nothing of it in the picture).
    bool SavePatch(Patch& patch, int x, int y, int width, int height) const;
    void RestorePatch(const Patch& patch);
    // Notes a device-pixel rectangle drawn over by a paint that reuses the
    // kept picture.
    void Changed(int x, int y, int width, int height);
    void PaintOnto(wxDC& dc, const wxSize& size, const dxShowViewState& state, const wxFont& font,
                   bool changesOnly);
    void DrawLevelColumns(const wxSize& size, const dxShowViewState& state,
                          dxShowFileChannelWalker& walker);
    void DrawMarkerLines(const wxSize& size, const dxShowViewState& state);

    // The picture. Between paints of one view it keeps everything the
    // markers leave alone, the selection's shade and, in patches, what the
    // level columns and the marker lines cover.
    dxRaster m_raster;
    int m_scale = 1;
    dxTextBitmaps m_texts;
    dxRasterBlitter m_blitter;
    dxTraceRasterizer m_traces;
    std::vector<uint32_t> m_channels;

    wxFont m_fittedFrom;
    int m_fittedScale = 0;
    wxFont m_labelFont;

    bool m_cacheEnabled = true;
    bool m_lastPaintReused = false;
    std::vector<wxRect> m_changed;
    uint64_t m_reusedPaints = 0;
    uint64_t m_fullPaints = 0;
    bool m_kept = false;
    View m_view;
    Selection m_selection;
    std::vector<Patch> m_markerPatches;
    size_t m_markerPatchCount = 0;
    // A level column as drawn last: the level of each row (kLevelWaiting
    // while it is not known) over the patch it covers.
    static constexpr int kLevelWaiting = std::numeric_limits<int>::min();
    struct LevelColumn {
        bool kept = false;
        std::vector<int> levels;
        Patch patch;
    };
    std::array<LevelColumn, 2> m_levelColumns;
    std::vector<int> m_rowLevels;
    static constexpr uint32_t kNoShade = 0xFFFFFFFF;
    bool m_shadeTablesBuilt = false;
    std::array<uint32_t, 256> m_shadeFrom{}, m_shadeTo{}, m_unshadeFrom{}, m_unshadeTo{};
    dxColumnLevels m_levels;
    int m_columnsWithinShow = 0;
    // Where the trace pass left its walker, to rebuild it for the level
    // columns; the record and time it stood at confirm the rebuild.
    dxWalkerPosition m_walkerPosition;
    uint32_t m_walkerEntry = 0;
    uint32_t m_walkerTime = 0;
};

// A fresh renderer's picture, blitted into `dc`: for tests and one-off
// pictures.
void dxDrawShowView(wxDC& dc, const wxSize& size, const dxShowViewState& state, const wxFont& font);

// The raster as an RGB image of its device pixels.
wxImage dxRasterImage(const dxRaster& raster);
