/*
 * Paints a table of column levels onto a DC, either by writing pixels or by drawing lines. For the
 * pixel path, each possible join and envelope is first drawn once with the toolkit's own pen into
 * a bitmap, and the dots found there are kept as coverage. dxPaintColumnLevels hands that coverage
 * and the DC's pixel target to the rasterizer, and falls back to lines when either cannot be had.
 */
#include "dxTracePainter.h"

#include <cairo.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/graphics.h>
#include <wx/image.h>

#include <cmath>
#include <memory>
#include <vector>

#include "ShowViewGeometry.h"
#include "dxDirectPixels.h"

namespace {

dxTraceDrawing g_drawing = dxTraceDrawing::Pixels;

// Each primitive is measured in a cell of its own, anchored kCellAnchorX
// from the cell's left and kCellBase below its top; a dot on the cell's
// border means it might have reached past the cell.
constexpr int kCellWidth = 6;
constexpr int kCellHeight = 28;
constexpr int kCellAnchorX = 2;
constexpr int kCellBase = 25;

// The bottom pixel line of a row, from which heights count upwards: with rows 25 high and top at
// 10, row 2 has its base at 10 + 50 + 24 = 84.
int RowBase(int top, uint32_t row) {
    return top + kRowHeight * int(row) + kRowHeight - 1;
}

// Used for measuring as well as painting, so that the measured coverage matches the drawn lines; a
// change here changes both.
wxPen TracePen() {
    return wxPen(*wxBLACK, 1, wxPENSTYLE_SOLID);
}

// Primitive k of the probe: joins first (from, to), then envelopes.
struct Probe {
    bool envelope;
    int a, b;
};

std::vector<Probe> Probes() {
    std::vector<Probe> probes;
    for (int a = 0; a < kTraceHeights; ++a) {
        for (int b = 0; b < kTraceHeights; ++b) {
            probes.push_back({false, a, b});
        }
    }
    // An envelope runs from a lower to a higher height, so equal or swapped pairs are not
    // measured: 4 heights would give 16 joins and 6 envelopes.
    for (int a = 0; a < kTraceHeights; ++a) {
        for (int b = a + 1; b < kTraceHeights; ++b) {
            probes.push_back({true, a, b});
        }
    }
    return probes;
}

std::unique_ptr<dxTraceCoverage> MeasureCoverage() {
    const std::vector<Probe> probes = Probes();
    const int perLine = 32;
    const int lines = int(probes.size() + perLine - 1) / perLine;
    wxBitmap bitmap(perLine * kCellWidth, lines * kCellHeight, 24);
    {
        // The DC lives only in this block, so the bitmap is deselected before ConvertToImage reads
        // it.
        wxMemoryDC dc(bitmap);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        dc.SetPen(TracePen());
        for (size_t k = 0; k < probes.size(); ++k) {
            const int x = int(k % perLine) * kCellWidth + kCellAnchorX;
            const int base = int(k / perLine) * kCellHeight + kCellBase;
            if (probes[k].envelope) {
                dc.DrawLine(x, base - probes[k].a, x, base - probes[k].b);
            } else {
                dc.DrawLine(x, base - probes[k].a, x + 1, base - probes[k].b);
            }
        }
        dc.SetPen(wxNullPen);
    }
    const wxImage image = bitmap.ConvertToImage();
    auto coverage = std::make_unique<dxTraceCoverage>();
    for (size_t k = 0; k < probes.size(); ++k) {
        const int left = int(k % perLine) * kCellWidth;
        const int top = int(k / perLine) * kCellHeight;
        std::vector<dxCoverageDot> dots;
        for (int y = 0; y < kCellHeight; ++y) {
            for (int x = 0; x < kCellWidth; ++x) {
                const int red = image.GetRed(left + x, top + y);
                if (red == 255) {
                    continue;
                }
                // Black over white leaves grey: anything else, or a dot on
                // the cell's border, and the measurement cannot be trusted.
                if (image.GetGreen(left + x, top + y) != red ||
                    image.GetBlue(left + x, top + y) != red || x == 0 || y == 0 ||
                    x == kCellWidth - 1 || y == kCellHeight - 1) {
                    return nullptr;
                }
                // Offsets are taken from the anchor, negative y being up, and darkness is
                // coverage: red 55 at cell position (3, 20) is stored as 1, -5 and 200.
                dots.push_back(
                    {int8_t(x - kCellAnchorX), int8_t(y - kCellBase), uint8_t(255 - red)});
            }
        }
        if (probes[k].envelope) {
            coverage->SetEnvelope(probes[k].a, probes[k].b, dots);
        } else {
            coverage->SetJoin(probes[k].a, probes[k].b, dots);
        }
    }
    if (!coverage->WithinRowBands()) {
        return nullptr;
    }
    return coverage;
}

}  // namespace

void dxSetTraceDrawing(dxTraceDrawing drawing) {
    g_drawing = drawing;
}

dxTraceDrawing dxGetTraceDrawing() {
    return g_drawing;
}

const dxTraceCoverage* dxToolkitTraceCoverage() {
    // Measured once per run; a null result is kept too, so a failed measurement is not tried
    // again.
    static const std::unique_ptr<dxTraceCoverage> coverage = MeasureCoverage();
    return coverage.get();
}

bool dxPaintColumnLevels(wxDC& dc, const dxTraceGeometry& geometry, const dxColumnLevels& levels) {
    // Set on the pixel path too, which draws nothing with it, so both paths leave the same pen.
    dc.SetPen(TracePen());
    const dxTraceCoverage* coverage =
        g_drawing == dxTraceDrawing::Pixels ? dxToolkitTraceCoverage() : nullptr;
    dxPixelTarget target;
    cairo_surface_t* surface = nullptr;
    if (!coverage || !dxPixelTargetOf(dc, target, surface)) {
        dxDrawColumnLevelsWithLines(dc, geometry, levels);
        return false;
    }
    dxRasterizeColumnLevels(levels, geometry, *coverage, target);
    // Cairo must be told that the pixels were changed without it, or it may go on using what it
    // has cached.
    cairo_surface_mark_dirty(surface);
    return true;
}

void dxDrawColumnLevelsWithLines(wxDC& dc, const dxTraceGeometry& geometry,
                                 const dxColumnLevels& levels) {
    dc.SetPen(TracePen());
    for (int j = 0; j < levels.Columns(); ++j) {
        const int x = geometry.left + j;
        for (uint32_t i = 0; i < levels.Rows(); ++i) {
            const dxColumnLevel* row = levels.Row(i);
            // Column 0 has no column before it to join to, hence the null.
            const dxCellPrimitives p = dxPrimitivesOf(j > 0 ? &row[j - 1] : nullptr, row[j]);
            const int base = RowBase(geometry.top, i);
            if (p.join) {
                dc.DrawLine(x - 1, base - p.joinFrom, x, base - p.joinTo);
            }
            if (p.envelope) {
                dc.DrawLine(x, base - p.envelopeLow, x, base - p.envelopeHigh);
            }
        }
    }
}
