// Stage (b) of the trace pass on a wxDC (see ColumnLevels.h and
// TracePixels.h): the table of column levels painted either by writing the
// pixels straight into the DC's picture or, as the reference for that, by
// the toolkit's own lines.
#pragma once

#include <wx/dc.h>

#include "ColumnLevels.h"
#include "TracePixels.h"

enum class dxTraceDrawing {
    Pixels,  // direct pixels wherever the DC allows, else lines
    Lines,   // wxDC::DrawLine for every primitive
};
// How traces are painted from now on (the same picture either way); the
// lines are kept for tests and measurements to compare with.
void dxSetTraceDrawing(dxTraceDrawing drawing);
dxTraceDrawing dxGetTraceDrawing();

// The toolkit's coverage of every trace primitive, measured on first use by
// drawing each into a small bitmap; null when it cannot be used (a primitive
// reaching into another row or past its measuring cell).
const dxTraceCoverage* dxToolkitTraceCoverage();

// Paints the primitives of `levels` with the black 1-px pen, row i's base
// line at geometry.top + 25 i + 24 and column j at x geometry.left + j.
// Pixels when the setting asks for them and the DC paints into a 32-bit
// image in memory without scaling; otherwise lines. Leaves the DC's pen as
// the black trace pen. Gives whether the pixels were written directly.
bool dxPaintColumnLevels(wxDC& dc, const dxTraceGeometry& geometry, const dxColumnLevels& levels);
// The line-drawn form, always.
void dxDrawColumnLevelsWithLines(wxDC& dc, const dxTraceGeometry& geometry,
                                 const dxColumnLevels& levels);
