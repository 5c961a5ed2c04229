// Panel texts as stamps: the pixels the toolkit's DrawText changes for one
// (font, colour, text), measured once and then written straight into a
// picture (dxPixelTarget) wherever the same text is drawn again at whole-pixel
// positions.
//
// A text is measured by drawing it over two backgrounds (dxMeasureStamp):
// a pixel left as either background is not touched; one turned into the
// text's colour on both is fully covered; anything else must be a partial
// coverage that, composited as the toolkit composites (dxStampChannel),
// gives both measured pixels, or the stamp cannot be trusted. Strokes that
// look the same wherever they are put (the ruler's ticks) are stamped alike.
//
// wxBase only: tests give it pictures of their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "TracePixels.h"

// One pixel of a stamp, at (origin x + dx, origin y + dy), where the origin
// is the point DrawText was given; coverage `alpha` (1 to 255).
struct dxStampDot {
    int16_t dx = 0;
    int16_t dy = 0;
    uint8_t alpha = 0;
};

// How the toolkit rounds when it composites a colour with partial coverage:
// glyphs (a solid source through a coverage mask) divide each product by
// 255 rounding halves up, a bias of 128; strokes (coverage spans) use a bias
// of 127 (see dxCoverChannel, their form for a black source).
enum class dxStampRounding : uint8_t { Glyphs, Strokes };

struct dxTextStamp {
    uint32_t colour = 0;  // 0xRRGGBB
    dxStampRounding rounding = dxStampRounding::Glyphs;
    std::vector<dxStampDot> dots;
    // The text's extent as the toolkit measures it (set by the caller).
    int width = 0, height = 0;
};

// Channel `source` composited over `channel` with coverage `alpha` (OVER):
// the source scaled by the coverage plus the channel by its complement, each
// product divided by 255 as `rounding` says, the sum saturated.
inline uint8_t dxStampChannel(uint8_t channel, uint8_t source, uint8_t alpha,
                              dxStampRounding rounding) {
    const uint32_t bias = rounding == dxStampRounding::Glyphs ? 0x80 : 0x7F;
    const uint32_t s = uint32_t(source) * alpha + bias;
    const uint32_t d = uint32_t(channel) * uint32_t(255 - alpha) + bias;
    const uint32_t sum = (((s >> 8) + s) >> 8) + (((d >> 8) + d) >> 8);
    return uint8_t(sum > 255 ? 255 : sum);
}
// A whole 0xAARRGGBB pixel with an opaque source of `colour` (0xRRGGBB).
uint32_t dxStampPixel(uint32_t pixel, uint32_t colour, uint8_t alpha, dxStampRounding rounding);

// A measured picture: `width` x `height` pixels of 0x??RRGGBB (the alpha
// byte is ignored), `stride` pixels per line, the text drawn at
// (originX, originY).
struct dxStampPicture {
    const uint32_t* pixels = nullptr;
    int stride = 0;
    int width = 0, height = 0;
    int originX = 0, originY = 0;
};

// The stamp of a text in `colour` drawn once over a picture filled with
// `backgroundA` and once over one filled with `backgroundB` (both 0xRRGGBB,
// each differing from `colour`); the pictures are the same size with the
// same origin. False when some pixel cannot be explained as a coverage of
// the colour, or when the text reaches the picture's border (it might have
// reached past it).
bool dxMeasureStamp(const dxStampPicture& overA, uint32_t backgroundA, const dxStampPicture& overB,
                    uint32_t backgroundB, uint32_t colour, dxStampRounding rounding,
                    dxTextStamp& stamp);

// A background for measuring a text of `colour`: every channel as far from
// the colour's as it goes; `second` gives the panel's grey, 128, in every
// channel not near the colour's (else one a quarter of the way from the far
// end), so that a stamp is measured over the background it meets most.
uint32_t dxStampBackground(uint32_t colour, bool second);

// Writes the stamp with its origin at panel point (x, y), inside the clip.
void dxStampText(const dxTextStamp& stamp, int x, int y, const dxPixelTarget& target);

// Stamps by font (a number the caller gives each font), colour and text. It
// forgets everything once it holds kMaxStamps: the level texts and channel
// labels come back within a paint, the ruler's times change with scrolling.
// One thread only.
class dxTextStampCache {
public:
    static constexpr size_t kMaxStamps = 4096;

    // The stamp, or null when none was kept (`unusable` set when the text
    // was measured and cannot be stamped).
    const dxTextStamp* Find(uint32_t font, uint32_t colour, const wchar_t* text, size_t length,
                            bool* unusable) const;
    // Keeps a stamp, or the fact that the text cannot be stamped (null).
    void Keep(uint32_t font, uint32_t colour, const wchar_t* text, size_t length,
              const dxTextStamp* stamp);
    size_t Size() const { return m_stamps.size(); }
    void Clear() { m_stamps.clear(); }

private:
    struct Key {
        uint32_t font = 0;
        uint32_t colour = 0;
        std::wstring text;
        bool operator==(const Key& other) const {
            return font == other.font && colour == other.colour && text == other.text;
        }
    };
    struct KeyHash {
        size_t operator()(const Key& key) const;
    };
    struct Entry {
        bool usable = false;
        dxTextStamp stamp;
    };
    std::unordered_map<Key, Entry, KeyHash> m_stamps;
    // Reused for look-ups, so that finding a stamp allocates nothing.
    mutable Key m_probe;
};
