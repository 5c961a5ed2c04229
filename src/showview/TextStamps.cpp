/*
 * Recovers the coverage of each text pixel from two renderings over different backgrounds, then
 * replays those coverages onto other pictures. A caller can take the backgrounds from
 * dxStampBackground; dxMeasureStamp compares the two pictures and asks a per-thread CoverageFinder
 * about pixels that are neither untouched nor solid. dxStampText composites the dots through
 * dxStampPixel, the function the finder also builds its table with, so a replay over a measuring
 * background gives the measured colours again. dxTextStampCache keeps stamps and failures alike,
 * so a text that cannot be stamped need not be measured twice.
 */
#include "TextStamps.h"

#include <algorithm>
#include <functional>

namespace {

constexpr uint32_t kRgb = 0xFFFFFFu;

uint8_t Channel(uint32_t pixel, int shift) {
    return uint8_t((pixel >> shift) & 0xFF);
}

// The least coverage that turns one background into `overA` and the other
// into `overB`, or 0 when none does. Every coverage is composited over both
// once, when the text's colour or the backgrounds change, instead of for each
// pixel of each text: trying them one by one cost about 0.1 ms a text.
class CoverageFinder {
public:
    uint8_t Find(uint32_t backgroundA, uint32_t overA, uint32_t backgroundB, uint32_t overB,
                 uint32_t colour, dxStampRounding rounding) {
        // The table is rebuilt only when an input changes. The empty test covers the first call,
        // when the zeroed fields describe no table yet.
        if (m_pairs.empty() || backgroundA != m_backgroundA || backgroundB != m_backgroundB ||
            colour != m_colour || rounding != m_rounding) {
            Compose(backgroundA, backgroundB, colour, rounding);
        }
        const uint64_t key = Key(overA, overB);
        const auto it =
            std::lower_bound(m_pairs.begin(), m_pairs.end(), Pair{key, 0},
                             [](const Pair& x, const Pair& y) { return x.key < y.key; });
        // 0 can mean "no match" because Compose starts at coverage 1.
        return it != m_pairs.end() && it->key == key ? it->alpha : 0;
    }

private:
    struct Pair {
        uint64_t key;
        uint8_t alpha;
    };
    static uint64_t Key(uint32_t overA, uint32_t overB) {
        // Packs both colours into 48 bits, overA above overB, so one integer comparison matches
        // all six channels. The alpha bytes are masked off and cannot spoil a match.
        return (uint64_t(overA & kRgb) << 24) | (overB & kRgb);
    }
    void Compose(uint32_t backgroundA, uint32_t backgroundB, uint32_t colour,
                 dxStampRounding rounding) {
        m_backgroundA = backgroundA;
        m_backgroundB = backgroundB;
        m_colour = colour;
        m_rounding = rounding;
        m_pairs.clear();
        // Black glyphs over 0xFFFFFF and 0x808080 at alpha 100 give channels 155 and 78, so the
        // pair 0x9B9B9B, 0x4E4E4E leads back to 100.
        for (int alpha = 1; alpha < 256; ++alpha) {
            m_pairs.push_back({Key(dxStampPixel(backgroundA, colour, uint8_t(alpha), rounding),
                                   dxStampPixel(backgroundB, colour, uint8_t(alpha), rounding)),
                               uint8_t(alpha)});
        }
        // Stable: of coverages giving the same pair the least comes first,
        // and lower_bound finds it.
        std::stable_sort(m_pairs.begin(), m_pairs.end(),
                         [](const Pair& x, const Pair& y) { return x.key < y.key; });
    }

    std::vector<Pair> m_pairs;
    uint32_t m_backgroundA = 0, m_backgroundB = 0, m_colour = 0;
    dxStampRounding m_rounding = dxStampRounding::Glyphs;
};

}  // namespace

uint32_t dxStampPixel(uint32_t pixel, uint32_t colour, uint8_t alpha, dxStampRounding rounding) {
    if (alpha == 255) {
        return 0xFF000000u | (colour & kRgb);
    }
    // The source is opaque, so a pixel whose alpha byte is 255 keeps it at any coverage.
    const uint32_t source = 0xFF000000u | colour;
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        out |=
            uint32_t(dxStampChannel(Channel(pixel, shift), Channel(source, shift), alpha, rounding))
            << shift;
    }
    return out;
}

uint32_t dxStampBackground(uint32_t colour, bool second) {
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const int c = Channel(colour, shift);
        const bool low = c < 128;
        const bool nearGrey = c > 80 && c < 176;
        // Channel 0 gives 255, then 128; channel 100 gives 255, then 192; channel 150 gives 0,
        // then 64. The second value never equals the first or the colour's channel, as
        // dxMeasureStamp requires of its backgrounds.
        const uint32_t channel = !second ? (low ? 255 : 0) : (nearGrey ? (low ? 192 : 64) : 128);
        out |= channel << shift;
    }
    return out;
}

bool dxMeasureStamp(const dxStampPicture& overA, uint32_t backgroundA, const dxStampPicture& overB,
                    uint32_t backgroundB, uint32_t colour, dxStampRounding rounding,
                    dxTextStamp& stamp) {
    colour &= kRgb;
    backgroundA &= kRgb;
    backgroundB &= kRgb;
    // Both pictures are read at the same x and y, so size and origin must agree. A background
    // equal to the colour would make covered pixels look untouched. Returning here leaves `stamp`
    // as it was, while a later failure leaves it partly filled.
    if (overA.width != overB.width || overA.height != overB.height ||
        overA.originX != overB.originX || overA.originY != overB.originY || backgroundA == colour ||
        backgroundB == colour || backgroundA == backgroundB) {
        return false;
    }
    stamp.colour = colour;
    stamp.rounding = rounding;
    stamp.dots.clear();
    // Stamps are measured by whichever thread paints, each with its own.
    thread_local CoverageFinder coverages;
    for (int y = 0; y < overA.height; ++y) {
        // This stride counts pixels, unlike the target's in dxStampText, which counts bytes.
        const uint32_t* lineA = overA.pixels + ptrdiff_t(y) * overA.stride;
        const uint32_t* lineB = overB.pixels + ptrdiff_t(y) * overB.stride;
        for (int x = 0; x < overA.width; ++x) {
            const uint32_t a = lineA[x] & kRgb;
            const uint32_t b = lineB[x] & kRgb;
            // Both must match: a pixel equal to only one background still has to be explained by a
            // coverage.
            if (a == backgroundA && b == backgroundB) {
                continue;
            }
            uint8_t alpha = 255;
            if (a != colour || b != colour) {
                alpha = coverages.Find(backgroundA, a, backgroundB, b, colour, rounding);
            }
            // Untouched pixels were skipped above, so only text on the outermost lines or columns
            // fails the border test.
            if (alpha == 0 || x == 0 || y == 0 || x == overA.width - 1 || y == overA.height - 1) {
                return false;
            }
            stamp.dots.push_back({int16_t(x - overA.originX), int16_t(y - overA.originY), alpha});
        }
    }
    return true;
}

void dxStampText(const dxTextStamp& stamp, int x, int y, const dxPixelTarget& target) {
    const int clipLeft = std::max(0, target.clipX);
    const int clipTop = std::max(0, target.clipY);
    const int clipRight = std::min(target.width, target.clipX + target.clipWidth);
    const int clipBottom = std::min(target.height, target.clipY + target.clipHeight);
    // Summed in 64 bits, so a far-off position cannot overflow before the clip test rejects it.
    const int64_t originX = int64_t(target.originX) + x;
    const int64_t originY = int64_t(target.originY) + y;
    const uint32_t solid = 0xFF000000u | stamp.colour;
    for (const dxStampDot& dot : stamp.dots) {
        const int64_t px = originX + dot.dx;
        const int64_t py = originY + dot.dy;
        if (px < clipLeft || px >= clipRight || py < clipTop || py >= clipBottom) {
            continue;
        }
        // The line is found in bytes, then px steps in whole pixels after the cast. Partial dots
        // read what is already there, so stamping twice in one place deepens the edges.
        uint32_t* pixel =
            reinterpret_cast<uint32_t*>(target.data + ptrdiff_t(py) * target.stride) + px;
        *pixel = dot.alpha == 255 ? solid
                                  : dxStampPixel(*pixel, stamp.colour, dot.alpha, stamp.rounding);
    }
}

size_t dxTextStampCache::KeyHash::operator()(const Key& key) const {
    const size_t text = std::hash<std::wstring>()(key.text);
    // Collisions cost only time, since Key's operator== decides whether two keys match.
    return text ^ (size_t(key.font) * 0x9E3779B97F4A7C15ull) ^ (size_t(key.colour) << 7);
}

const dxTextStamp* dxTextStampCache::Find(uint32_t font, uint32_t colour, const wchar_t* text,
                                          size_t length, bool* unusable) const {
    // Writes the shared probe although the method is const, so even look-ups must not run
    // concurrently.
    m_probe.font = font;
    m_probe.colour = colour & kRgb;
    m_probe.text.assign(text, length);
    const auto it = m_stamps.find(m_probe);
    if (unusable) {
        *unusable = it != m_stamps.end() && !it->second.usable;
    }
    // The pointer refers to the map's own entry: it survives later insertions but not Clear, nor
    // the emptying in Keep.
    return it != m_stamps.end() && it->second.usable ? &it->second.stamp : nullptr;
}

void dxTextStampCache::Keep(uint32_t font, uint32_t colour, const wchar_t* text, size_t length,
                            const dxTextStamp* stamp) {
    // Checked before the key is looked up, so at the limit even replacing a kept text empties the
    // cache first.
    if (m_stamps.size() >= kMaxStamps) {
        m_stamps.clear();
    }
    Entry& entry = m_stamps[Key{font, colour & kRgb, std::wstring(text, length)}];
    entry.usable = stamp != nullptr;
    // An unusable entry gets an empty stamp, which also drops the dots of one it replaces.
    entry.stamp = stamp ? *stamp : dxTextStamp();
}
