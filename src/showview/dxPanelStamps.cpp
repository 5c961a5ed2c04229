#include "dxPanelStamps.h"

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/font.h>

#include <algorithm>
#include <cwchar>
#include <functional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "TextStamps.h"
#include "dxDirectPixels.h"

namespace {

dxStampDrawing g_drawing = dxStampDrawing::Stamps;

// A font the stamps were measured in. The copy keeps its data alive, so a
// font sharing that data is this font.
struct KnownFont {
    wxFont font;
    wxString description;
    uint32_t id = 0;
};

constexpr size_t kMaxFonts = 16;
constexpr cairo_format_t kStampFormat = CAIRO_FORMAT_RGB24;
// The font number under which strokes are kept, by the caller's name.
constexpr uint32_t kStrokes = 1;

// Texts drawn once and not measured yet (dxStampWhen::Repeated): font,
// colour, text.
using Sighting = std::tuple<uint32_t, uint32_t, std::wstring>;
constexpr size_t kMaxSightings = 4096;

struct Stamps {
    dxTextStampCache cache;
    std::set<Sighting> seenOnce;
    std::vector<KnownFont> fonts;
    uint32_t nextFont = kStrokes + 1;

    uint32_t FontId(const wxFont& font) {
        for (const KnownFont& known : fonts) {
            if (known.font.GetRefData() == font.GetRefData()) {
                return known.id;
            }
        }
        // Underlines and strike-throughs are part of the description.
        const wxString description = font.GetNativeFontInfoDesc();
        for (KnownFont& known : fonts) {
            if (known.description == description) {
                known.font = font;  // found by its data next time
                return known.id;
            }
        }
        if (fonts.size() >= kMaxFonts) {
            fonts.clear();
        }
        fonts.push_back({font, description, nextFont++});
        return fonts.back().id;
    }
};

Stamps& TheStamps() {
    static Stamps stamps;
    return stamps;
}

uint32_t Rgb(const wxColour& colour) {
    return (uint32_t(colour.Red()) << 16) | (uint32_t(colour.Green()) << 8) | colour.Blue();
}

wxColour ColourOf(uint32_t rgb) {
    return wxColour((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

void Fill(const dxPixelTarget& target, int top, int height, uint32_t rgb) {
    for (int y = top; y < top + height; ++y) {
        uint32_t* line = reinterpret_cast<uint32_t*>(target.data + ptrdiff_t(y) * target.stride);
        std::fill(line, line + target.width, 0xFF000000u | rgb);
    }
}

// Draws `draw(dc, x, y)`, which paints only within `bounds` of (x, y) and
// only in `colour`, with the toolkit over two backgrounds in a bitmap of its
// own and reads what changed. The bitmap's picture must be of `format`.
bool Measure(const std::function<void(wxDC&, int, int)>& draw, uint32_t colour,
             const wxRect& bounds, dxStampRounding rounding, cairo_format_t format,
             dxTextStamp& stamp) {
    // Room around the bounds for what reaches past them; a stamp touching
    // the border is refused.
    const int margin = std::max(8, bounds.GetHeight());
    const int width = bounds.GetWidth() + 2 * margin;
    const int height = bounds.GetHeight() + 2 * margin;
    wxBitmap bitmap(width, 2 * height, 24);
    wxMemoryDC dc(bitmap);
    dxPixelTarget target;
    cairo_surface_t* surface = nullptr;
    if (!dxPixelTargetOf(dc, target, surface) ||
        cairo_image_surface_get_format(surface) != format || target.originX != 0 ||
        target.originY != 0 || target.width < width || target.height < 2 * height) {
        return false;
    }
    const uint32_t backgroundA = dxStampBackground(colour, false);
    const uint32_t backgroundB = dxStampBackground(colour, true);
    Fill(target, 0, height, backgroundA);
    Fill(target, height, height, backgroundB);
    cairo_surface_mark_dirty(surface);
    const int originX = margin - bounds.GetLeft();
    const int originY = margin - bounds.GetTop();
    // What the toolkit reports drawing must lie inside each picture, else
    // pixels may have fallen outside it.
    const auto drawInside = [&](int top) {
        dc.ResetBoundingBox();
        draw(dc, originX, top + originY);
        return dc.MinX() >= 0 && dc.MaxX() < width && dc.MinY() >= top && dc.MaxY() < top + height;
    };
    const bool inside = drawInside(0) && drawInside(height);
    cairo_surface_flush(surface);
    if (!inside) {
        return false;
    }

    dxStampPicture overA;
    overA.pixels = reinterpret_cast<const uint32_t*>(target.data);
    overA.stride = target.stride / 4;
    overA.width = width;
    overA.height = height;
    overA.originX = originX;
    overA.originY = originY;
    dxStampPicture overB = overA;
    overB.pixels += ptrdiff_t(height) * overB.stride;
    return dxMeasureStamp(overA, backgroundA, overB, backgroundB, colour, rounding, stamp);
}

// Whether the text is one line of printable characters (DrawText splits
// lines itself) and stamps are asked for.
bool StampableText(const wxString& text) {
    if (g_drawing != dxStampDrawing::Stamps || text.empty()) {
        return false;
    }
    for (const wxUniChar c : text) {
        if (c.GetValue() < 0x20 || c.GetValue() == 0x7F) {
            return false;
        }
    }
    return true;
}

// Whether the DC, already known to paint into a picture in memory, draws
// text as a stamp is measured: over a transparent background, copied.
bool StampableDc(wxDC& dc) {
    return dc.GetBackgroundMode() == wxBRUSHSTYLE_TRANSPARENT &&
           dc.GetLogicalFunction() == wxCOPY && dc.GetFont().IsOk() &&
           dc.GetTextForeground().Alpha() == wxALPHA_OPAQUE;
}

}  // namespace

void dxSetStampDrawing(dxStampDrawing drawing) {
    g_drawing = drawing;
}

dxStampDrawing dxGetStampDrawing() {
    return g_drawing;
}

namespace {

// What StampFor does with a text that has no stamp yet.
enum class Unmeasured {
    Measure,      // measures it now
    MeasureSeen,  // measures it when drawn before, else notes that it was
    Leave,        // nothing
};

// The stamp of the text in the DC's font and colour for pictures of
// `format`, measured now when it is not kept and `unmeasured` says so; null
// when it cannot be (or is not yet) stamped.
const dxTextStamp* StampFor(wxDC& dc, const wxString& text, cairo_format_t format,
                            Unmeasured unmeasured) {
    // Stamps are measured in 24-bit bitmaps, for pictures like them.
    if (format != kStampFormat) {
        return nullptr;
    }
    Stamps& stamps = TheStamps();
    const wxFont& font = dc.GetFont();
    const uint32_t fontId = stamps.FontId(font);
    const uint32_t colour = Rgb(dc.GetTextForeground());
    const wchar_t* chars = text.wc_str();
    const size_t length = wcslen(chars);
    bool unusable = false;
    const dxTextStamp* stamp = stamps.cache.Find(fontId, colour, chars, length, &unusable);
    if (!stamp && !unusable && unmeasured != Unmeasured::Measure) {
        if (unmeasured == Unmeasured::Leave) {
            return nullptr;
        }
        Sighting sighting(fontId, colour, std::wstring(chars, length));
        if (stamps.seenOnce.erase(sighting) == 0) {
            if (stamps.seenOnce.size() >= kMaxSightings) {
                stamps.seenOnce.clear();
            }
            stamps.seenOnce.insert(std::move(sighting));
            return nullptr;
        }
    }
    if (!stamp && !unusable) {
        const wxSize extent = dc.GetTextExtent(text);
        dxTextStamp measured;
        const bool usable = Measure(
            [&](wxDC& measuring, int x, int y) {
                measuring.SetFont(font);
                measuring.SetTextForeground(ColourOf(colour));
                measuring.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
                measuring.DrawText(text, x, y);
            },
            colour, wxRect(extent), dxStampRounding::Glyphs, format, measured);
        measured.width = extent.GetWidth();
        measured.height = extent.GetHeight();
        stamps.cache.Keep(fontId, colour, chars, length, usable ? &measured : nullptr);
        stamp = stamps.cache.Find(fontId, colour, chars, length, nullptr);
    }
    return stamp;
}

}  // namespace

bool dxDrawPanelText(wxDC& dc, const wxString& text, int x, int y, dxStampWhen when) {
    dxPixelTarget target;
    cairo_surface_t* surface = nullptr;
    const dxTextStamp* stamp = nullptr;
    if (StampableText(text) && dxPixelTargetOf(dc, target, surface) && StampableDc(dc)) {
        stamp =
            StampFor(dc, text, cairo_image_surface_get_format(surface),
                     when == dxStampWhen::First ? Unmeasured::Measure : Unmeasured::MeasureSeen);
    }
    if (!stamp) {
        dc.DrawText(text, x, y);
        return false;
    }
    dxStampText(*stamp, x, y, target);
    cairo_surface_mark_dirty(surface);
    dc.CalcBoundingBox(x, y);
    dc.CalcBoundingBox(x + stamp->width, y + stamp->height);
    return true;
}

wxSize dxPanelTextExtent(wxDC& dc, const wxString& text, dxStampWhen when) {
    dxPixelTarget target;
    cairo_surface_t* surface = nullptr;
    if (StampableText(text) && dxPixelTargetOf(dc, target, surface) && StampableDc(dc)) {
        // A text measured only once drawn twice leaves that to the drawing.
        if (const dxTextStamp* stamp =
                StampFor(dc, text, cairo_image_surface_get_format(surface),
                         when == dxStampWhen::First ? Unmeasured::Measure : Unmeasured::Leave)) {
            return wxSize(stamp->width, stamp->height);
        }
    }
    return dc.GetTextExtent(text);
}

bool dxDrawPanelStrokes(wxDC& dc, const wxString& name, const wxColour& colour,
                        const wxRect& bounds, int x, int y,
                        const std::function<void(wxDC&, int, int)>& draw) {
    dxPixelTarget target;
    cairo_surface_t* surface = nullptr;
    const dxTextStamp* stamp = nullptr;
    if (g_drawing == dxStampDrawing::Stamps && colour.Alpha() == wxALPHA_OPAQUE &&
        dxPixelTargetOf(dc, target, surface) && dc.GetLogicalFunction() == wxCOPY &&
        cairo_image_surface_get_format(surface) == kStampFormat) {
        Stamps& stamps = TheStamps();
        const wchar_t* chars = name.wc_str();
        const size_t length = wcslen(chars);
        const uint32_t rgb = Rgb(colour);
        bool unusable = false;
        stamp = stamps.cache.Find(kStrokes, rgb, chars, length, &unusable);
        if (!stamp && !unusable) {
            dxTextStamp measured;
            const bool usable =
                Measure(draw, rgb, bounds, dxStampRounding::Strokes, kStampFormat, measured);
            stamps.cache.Keep(kStrokes, rgb, chars, length, usable ? &measured : nullptr);
            stamp = stamps.cache.Find(kStrokes, rgb, chars, length, nullptr);
        }
    }
    if (!stamp) {
        draw(dc, x, y);
        return false;
    }
    dxStampText(*stamp, x, y, target);
    cairo_surface_mark_dirty(surface);
    dc.CalcBoundingBox(x + bounds.GetLeft(), y + bounds.GetTop());
    dc.CalcBoundingBox(x + bounds.GetRight(), y + bounds.GetBottom());
    return true;
}

void dxForgetTextStamps() {
    TheStamps().cache.Clear();
    TheStamps().seenOnce.clear();
}

size_t dxTextStampCount() {
    return TheStamps().cache.Size();
}
