// Pictures painted into memory and compared pixel by pixel, for the tests
// that hold one way of painting against another. Run under xvfb-run.
#pragma once

#include <wx/bitmap.h>
#include <wx/brush.h>
#include <wx/dcmemory.h>
#include <wx/image.h>

#include <functional>
#include <string>

// A colour the panel's picture never uses, so that a part left unpainted
// shows.
inline const wxColour kUnpainted(255, 0, 255);

// A fresh 24-bit bitmap per paint, as a paint DC gives, filled with
// kUnpainted first.
inline wxImage PaintWith(const wxSize& size, const std::function<void(wxDC&)>& paint) {
    wxBitmap bitmap(size.GetWidth(), size.GetHeight(), 24);
    {
        wxMemoryDC dc(bitmap);
        dc.SetBackground(wxBrush(kUnpainted));
        dc.Clear();
        paint(dc);
    }
    return bitmap.ConvertToImage();
}

// Empty when the two pictures agree in every pixel, else how many pixels
// differ and where the first one is.
inline std::string Difference(const wxImage& expected, const wxImage& actual) {
    if (expected.GetSize() != actual.GetSize()) {
        return "sizes differ";
    }
    const int width = expected.GetWidth();
    const unsigned char* a = expected.GetData();
    const unsigned char* b = actual.GetData();
    long differing = 0;
    long first = -1;
    for (long i = 0; i < long(width) * expected.GetHeight(); ++i) {
        if (a[3 * i] != b[3 * i] || a[3 * i + 1] != b[3 * i + 1] || a[3 * i + 2] != b[3 * i + 2]) {
            if (differing++ == 0) {
                first = i;
            }
        }
    }
    if (differing == 0) {
        return "";
    }
    return std::to_string(differing) + " pixels differ, the first at (" +
           std::to_string(first % width) + ", " + std::to_string(first / width) + ")";
}
