// Panel texts drawn by the toolkit at device resolution, kept as coverage
// masks and composited into the panel's raster (dxRaster.h): a text drawn
// again costs one copy, whatever its colour.
#pragma once

#include <cstdint>
#include <limits>
#include <list>
#include <string>
#include <unordered_map>
#include <vector>

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/font.h>
#include <wx/string.h>

#include "dxRaster.h"

// One text in one font at one scale: its coverage (0 to 255) at device
// pixels, and its extent in logical pixels (rounded up) for layout.
struct dxTextMask {
    int width = 0, height = 0;  // device pixels
    std::vector<uint8_t> coverage;
    int logicalWidth = 0, logicalHeight = 0;
};

// The masks of the texts drawn lately, least recently used first out.
class dxTextBitmaps {
public:
    explicit dxTextBitmaps(size_t capacity = 2048) : m_capacity(capacity) {}
    void SetCapacity(size_t capacity);
    size_t Capacity() const { return m_capacity; }
    size_t Count() const { return m_order.size(); }
    // How many masks were drawn by the toolkit so far (the rest came from
    // the cache).
    uint64_t Drawn() const { return m_drawn; }

    // The mask of `text` in `font` at content scale `scale`; drawn now when
    // not kept. Valid until the next call.
    const dxTextMask& Mask(const wxString& text, const wxFont& font, int scale);
    // Composites `text` in `colour` with its top-left at logical (x, y),
    // cut at logical x `right`.
    void Draw(dxRaster& raster, int scale, const wxString& text, const wxFont& font,
              uint32_t colour, int x, int y, int right = std::numeric_limits<int>::max());
    // The logical size of `text`, as Draw lays it out.
    wxSize Extent(const wxString& text, const wxFont& font, int scale) {
        const dxTextMask& mask = Mask(text, font, scale);
        return wxSize(mask.logicalWidth, mask.logicalHeight);
    }

private:
    dxTextMask Render(const wxString& text, const wxFont& font, int scale);

    struct Entry {
        std::string key;
        dxTextMask mask;
    };
    size_t m_capacity;
    uint64_t m_drawn = 0;
    std::list<Entry> m_order;  // most recently used first
    std::unordered_map<std::string, std::list<Entry>::iterator> m_index;
    // The key part of the last font used: describing a font costs more
    // than looking a text up.
    wxFont m_lastFont;
    int m_lastScale = 0;
    std::string m_lastFontKey;
    wxBitmap m_canvas;
};

// Blends `colour` over `pixel` with coverage `alpha`, each channel rounded
// to nearest.
uint32_t dxBlendColour(uint32_t pixel, uint32_t colour, int alpha);
// Composites a mask in `colour` with its top-left at device (x, y), cut at
// device x `right`.
void dxCompositeMask(dxRaster& raster, const dxTextMask& mask, uint32_t colour, int x, int y,
                     int right = std::numeric_limits<int>::max());
