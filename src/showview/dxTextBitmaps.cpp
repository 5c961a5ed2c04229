/*
 * Draws text with the toolkit, keeps the result as coverage masks and blends those into a raster.
 * Draw asks Mask for the text; Mask returns a kept entry or has Render make one, and
 * dxCompositeMask then applies the colour. Since colour comes in only at that last step, it is not
 * part of the cache key. A list holds the entries in order of use and a map finds them by key, so
 * the two must change together.
 */
#include "dxTextBitmaps.h"

#include <algorithm>

#include <wx/image.h>

// Adding 127 before dividing by 255 rounds to nearest: 100 under 200 at alpha 64 gives 32027 / 255
// = 125. The top byte of the result is zero.
uint32_t dxBlendColour(uint32_t pixel, uint32_t colour, int alpha) {
    uint32_t result = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const int below = int((pixel >> shift) & 0xFF);
        const int above = int((colour >> shift) & 0xFF);
        const int blended = (below * (255 - alpha) + above * alpha + 127) / 255;
        result |= uint32_t(blended) << shift;
    }
    return result;
}

void dxCompositeMask(dxRaster& raster, const dxTextMask& mask, uint32_t colour, int x, int y,
                     int clipRight) {
    // Clipping happens here, so the loops need no bounds checks. With x = -3, column 0 reads
    // coverage[3].
    const int top = std::max(y, 0), bottom = std::min(y + mask.height, raster.Height());
    const int left = std::max(x, 0);
    const int right = std::min({x + mask.width, raster.Width(), clipRight});
    for (int row = top; row < bottom; ++row) {
        const uint8_t* coverage = mask.coverage.data() + size_t(row - y) * size_t(mask.width);
        uint32_t* pixels = raster.Row(row);
        for (int column = left; column < right; ++column) {
            const int alpha = coverage[column - x];
            if (alpha == 255) {
                pixels[column] = colour;
            } else if (alpha != 0) {
                pixels[column] = dxBlendColour(pixels[column], colour, alpha);
            }
        }
    }
}

void dxTextBitmaps::SetCapacity(size_t capacity) {
    // Mask evicts after inserting, so a capacity of 0 would drop the very entry it is about to
    // return.
    m_capacity = std::max<size_t>(capacity, 1);
    while (m_order.size() > m_capacity) {
        // The key lives in the list entry, so the index goes first.
        m_index.erase(m_order.back().key);
        m_order.pop_back();
    }
}

const dxTextMask& dxTextBitmaps::Mask(const wxString& text, const wxFont& font, int scale) {
    if (!m_lastFont.IsOk() || !m_lastFont.IsSameAs(font) || m_lastScale != scale) {
        m_lastFont = font;
        m_lastScale = scale;
        m_lastFontKey = std::to_string(scale) + "|" + font.GetNativeFontInfoDesc().ToStdString();
    }
    std::string key = m_lastFontKey + "|" + text.utf8_string();
    const auto found = m_index.find(key);
    if (found != m_index.end()) {
        // Splicing relinks the node without invalidating iterators, so the index stays correct.
        m_order.splice(m_order.begin(), m_order, found->second);
        return found->second->mask;
    }
    m_order.push_front({key, Render(text, font, scale)});
    m_index.emplace(std::move(key), m_order.begin());
    ++m_drawn;
    if (m_order.size() > m_capacity) {
        m_index.erase(m_order.back().key);
        m_order.pop_back();
    }
    return m_order.front().mask;
}

void dxTextBitmaps::Draw(dxRaster& raster, int scale, const wxString& text, const wxFont& font,
                         uint32_t colour, int x, int y, int right) {
    // A huge `right`, such as the default, would overflow when multiplied, so it stays as it is.
    // At scale 2, 300 becomes 600.
    const int deviceRight =
        right >= std::numeric_limits<int>::max() / scale ? right : right * scale;
    dxCompositeMask(raster, Mask(text, font, scale), colour, x * scale, y * scale, deviceRight);
}

dxTextMask dxTextBitmaps::Render(const wxString& text, const wxFont& font, int scale) {
    // Drawn at scale 1 in the font enlarged by the scale: the device pixels
    // of a window at that scale.
    const wxFont deviceFont = scale == 1 ? font : font.Scaled(float(scale));
    dxTextMask mask;
    wxMemoryDC dc;
    dc.SetFont(deviceFont);
    const wxSize extent = dc.GetTextExtent(text);
    mask.width = std::max(extent.GetWidth(), 0);
    mask.height = std::max(extent.GetHeight(), 0);
    // Rounded up so layout never cuts a partly used pixel: 101 device pixels at scale 2 give 51.
    mask.logicalWidth = (mask.width + scale - 1) / scale;
    mask.logicalHeight = (mask.height + scale - 1) / scale;
    if (mask.width == 0 || mask.height == 0) {
        return mask;
    }
    // The canvas grows and is reused, white text on black.
    if (!m_canvas.IsOk() || m_canvas.GetWidth() < mask.width ||
        m_canvas.GetHeight() < mask.height) {
        // Each side only grows: a 300x20 canvas asked for 100x40 becomes 300x40.
        m_canvas.Create(std::max(mask.width, m_canvas.IsOk() ? m_canvas.GetWidth() : 0),
                        std::max(mask.height, m_canvas.IsOk() ? m_canvas.GetHeight() : 0), 24);
    }
    dc.SelectObject(m_canvas);
    dc.SetBackground(*wxBLACK_BRUSH);
    // Wipes what an earlier text left on the reused canvas.
    dc.Clear();
    dc.SetFont(deviceFont);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc.SetTextForeground(*wxWHITE);
    dc.DrawText(text, 0, 0);
    // The bitmap must leave the DC before it is read.
    dc.SelectObject(wxNullBitmap);
    const wxImage image = m_canvas.ConvertToImage();
    const unsigned char* rgb = image.GetData();
    // The canvas may be wider than the mask, so rows step by the image's width.
    const size_t stride = size_t(image.GetWidth()) * 3;
    mask.coverage.resize(size_t(mask.width) * size_t(mask.height));
    for (int y = 0; y < mask.height; ++y) {
        const unsigned char* line = rgb + size_t(y) * stride;
        for (int x = 0; x < mask.width; ++x) {
            // Smoothing may tint edges per channel; the strongest channel counts, so (80, 200,
            // 120) gives 200.
            mask.coverage[size_t(y) * size_t(mask.width) + size_t(x)] =
                std::max({line[3 * x], line[3 * x + 1], line[3 * x + 2]});
        }
    }
    return mask;
}
