// Text stamps measured from two pictures and written into a buffer: full and
// partial coverage, the pictures a stamp cannot be trusted from, clipping,
// and the cache's bound.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "TextStamps.h"

namespace {

// Checks how text becomes a stamp and how the stamp is written. The same text is composited over
// two backgrounds, dxMeasureStamp works out from both pictures one coverage for each pixel, and
// dxStampText applies those dots to another buffer. Expected pixels come from dxStampPixel, the
// blend that also prepares the pictures. The remaining tests build stamps by hand to check
// clipping and the cache, which keeps usable stamps as well as the knowledge that a text has none.
constexpr int kW = 12, kH = 10;

// A pair of small pictures filled with their backgrounds and ready to be measured. overA and overB
// point into the vectors a and b, so whoever reallocates a vector must set the pointer again, and
// a copied object would still point into the pixels of the original.
struct Pictures {
    std::vector<uint32_t> a, b;
    uint32_t backgroundA, backgroundB;
    dxStampPicture overA, overB;

    explicit Pictures(uint32_t colour)
        : a(kW * kH),
          b(kW * kH),
          backgroundA(dxStampBackground(colour, false)),
          backgroundB(dxStampBackground(colour, true)) {
        std::fill(a.begin(), a.end(), 0xFF000000u | backgroundA);
        std::fill(b.begin(), b.end(), 0xFF000000u | backgroundB);
        for (auto* p : {&overA, &overB}) {
            p->stride = kW;
            p->width = kW;
            p->height = kH;
            // The origin is the point that dots are counted from: a covered pixel at (3, 2)
            // becomes dot (0, 0), one at (5, 7) becomes dot (2, 5).
            p->originX = 3;
            p->originY = 2;
        }
        overA.pixels = a.data();
        overB.pixels = b.data();
    }
    // The text covers (x, y) by `alpha`, as the toolkit composites it.
    void Cover(int x, int y, uint32_t colour, uint8_t alpha,
               dxStampRounding rounding = dxStampRounding::Glyphs) {
        // Blends over what the pixel holds now, so covering the same pixel twice adds up instead
        // of replacing the first coverage.
        a[size_t(y * kW + x)] = dxStampPixel(a[size_t(y * kW + x)], colour, alpha, rounding);
        b[size_t(y * kW + x)] = dxStampPixel(b[size_t(y * kW + x)], colour, alpha, rounding);
    }
};

}  // namespace

TEST(TextStampPixels, CoverageIsMeasuredAndStampedAsTheToolkitComposites) {
    // Glyphs and strokes are rounded differently when blended, so the rounding used to draw must
    // also be the one used to measure.
    for (const dxStampRounding rounding : {dxStampRounding::Glyphs, dxStampRounding::Strokes})
        for (uint32_t colour : {0x000000u, 0xFFFF00u, 0x00FF00u, 0x4080C0u}) {
            SCOPED_TRACE(colour);
            SCOPED_TRACE(rounding == dxStampRounding::Glyphs ? "glyphs" : "strokes");
            Pictures pictures(colour);
            pictures.Cover(3, 2, colour, 255, rounding);
            pictures.Cover(4, 2, colour, 255, rounding);
            pictures.Cover(5, 7, colour, 90, rounding);
            // The faintest coverage, at the last column and row inside the border. It must still
            // yield a dot, as the count of four below requires.
            pictures.Cover(10, 8, colour, 1, rounding);
            dxTextStamp stamp;
            ASSERT_TRUE(dxMeasureStamp(pictures.overA, pictures.backgroundA, pictures.overB,
                                       pictures.backgroundB, colour, rounding, stamp));
            ASSERT_EQ(stamp.dots.size(), 4u);
            // The dots are expected row by row and from left to right, so index 0 is pixel (3, 2)
            // and index 2 is pixel (5, 7).
            EXPECT_EQ(stamp.dots[0].dx, 0);
            EXPECT_EQ(stamp.dots[0].dy, 0);
            EXPECT_EQ(stamp.dots[2].dx, 2);
            EXPECT_EQ(stamp.dots[2].dy, 5);

            // Stamped over a third background at (20, 30) of a 40 x 40 picture:
            // exactly what covering that background gives.
            const uint32_t background = 0xFF5A7D33u;
            std::vector<uint32_t> picture(40 * 40, background);
            dxPixelTarget target;
            target.data = reinterpret_cast<unsigned char*>(picture.data());
            // The target's stride is in bytes, four for each pixel, while that of a dxStampPicture
            // is in pixels.
            target.stride = 40 * 4;
            target.width = target.height = 40;
            target.clipWidth = target.clipHeight = 40;
            dxStampText(stamp, 20, 30, target);
            std::vector<uint32_t> expected(40 * 40, background);
            const auto at = [&](int x, int y) -> uint32_t& { return expected[size_t(y * 40 + x)]; };
            at(20, 30) = at(21, 30) = 0xFF000000u | colour;
            // Dot (2, 5) stamped at (20, 30) lands on (22, 35); the faint one, dot (7, 6), lands
            // on (27, 36).
            at(22, 35) = dxStampPixel(background, colour, 90, rounding);
            at(27, 36) = dxStampPixel(background, colour, 1, rounding);
            // Makes sure that coverage 90 is visible on this background; otherwise a stamp that
            // left partial dots out could still match.
            EXPECT_NE(at(22, 35), background);
            // Comparing the whole buffer also catches pixels written outside the four dots.
            EXPECT_EQ(picture, expected);
        }
}

TEST(TextStampPixels, EachPixelGetsTheLeastCoverageThatGivesIt) {
    // The least coverage composited into both measured pixels, tried one by
    // one; 0 when none gives them.
    const auto least = [](uint32_t backgroundA, uint32_t overA, uint32_t backgroundB,
                          uint32_t overB, uint32_t colour, dxStampRounding rounding) {
        // Counting upwards makes the first match the least coverage. Neighbouring values can round
        // to the same pixel, and the masks leave the top byte out of the comparison.
        for (int alpha = 1; alpha < 256; ++alpha) {
            if ((dxStampPixel(backgroundA, colour, uint8_t(alpha), rounding) & 0xFFFFFF) ==
                    (overA & 0xFFFFFF) &&
                (dxStampPixel(backgroundB, colour, uint8_t(alpha), rounding) & 0xFFFFFF) ==
                    (overB & 0xFFFFFF)) {
                return alpha;
            }
        }
        return 0;
    };
    // A fixed seed gives the same trials on each run, so a failing trial number can be reproduced.
    std::mt19937 random(3);
    for (const dxStampRounding rounding : {dxStampRounding::Glyphs, dxStampRounding::Strokes})
        for (uint32_t colour : {0x000000u, 0xFFFFFFu, 0x4080C0u, 0x7F8081u}) {
            SCOPED_TRACE(colour);
            // Every coverage but the full one in a 16 x 16 block; a stamp
            // keeps the least that gives each pixel (several may).
            constexpr int kSide = 18;
            Pictures pictures(colour);
            // The side of 18 leaves a border of one pixel around the 16 x 16 block, since text
            // touching the border gives no stamp. The new size may move the vectors' storage,
            // which is why the pixel pointers are taken again below.
            pictures.a.assign(kSide * kSide, 0xFF000000u | pictures.backgroundA);
            pictures.b.assign(kSide * kSide, 0xFF000000u | pictures.backgroundB);
            for (dxStampPicture* p : {&pictures.overA, &pictures.overB}) {
                p->stride = p->width = p->height = kSide;
                // With the origin at (0, 0) a dot's dx and dy are the pixel's own coordinates, as
                // the index computed from them below needs.
                p->originX = p->originY = 0;
            }
            pictures.overA.pixels = pictures.a.data();
            pictures.overB.pixels = pictures.b.data();
            for (int alpha = 1; alpha < 255; ++alpha) {
                // Coverage 1 goes to row 1, column 2, index 20; coverage 254 goes to row 16,
                // column 15, index 303.
                const size_t at = size_t((1 + alpha / 16) * kSide + 1 + alpha % 16);
                pictures.a[at] = dxStampPixel(pictures.a[at], colour, uint8_t(alpha), rounding);
                pictures.b[at] = dxStampPixel(pictures.b[at], colour, uint8_t(alpha), rounding);
            }
            dxTextStamp stamp;
            ASSERT_TRUE(dxMeasureStamp(pictures.overA, pictures.backgroundA, pictures.overB,
                                       pictures.backgroundB, colour, rounding, stamp));
            size_t compared = 0;
            for (const dxStampDot& dot : stamp.dots) {
                const size_t at = size_t(dot.dy * kSide + dot.dx);
                // The expected value is searched for from the pixels, not taken from the coverage
                // that was drawn, because a lower one may give the same two pixels.
                EXPECT_EQ(dot.alpha, least(pictures.backgroundA, pictures.a[at],
                                           pictures.backgroundB, pictures.b[at], colour, rounding));
                ++compared;
            }
            // 254 pixels were blended. Requiring more than 200 dots keeps the loop above from
            // passing on a nearly empty stamp.
            EXPECT_GT(compared, 200u);

            // Pixels no coverage gives, or that one does, at random: a stamp
            // exactly when one does.
            for (int trial = 0; trial < 200; ++trial) {
                Pictures one(colour);
                // Gives 1 to 254, so neither no coverage nor full coverage.
                const uint8_t alpha = uint8_t(1 + random() % 254);
                one.Cover(5, 5, colour, alpha, rounding);
                if (trial % 2) {
                    // Odd trials flip one colour bit in the first picture only. The pixel pair
                    // then usually fits no coverage, but it may still fit one, so the search
                    // decides what to expect.
                    one.a[size_t(5 * kW + 5)] ^= 1u << (random() % 24);
                }
                const int expected =
                    least(one.backgroundA, one.a[size_t(5 * kW + 5)], one.backgroundB,
                          one.b[size_t(5 * kW + 5)], colour, rounding);
                const bool measured = dxMeasureStamp(one.overA, one.backgroundA, one.overB,
                                                     one.backgroundB, colour, rounding, stamp);
                ASSERT_EQ(measured, expected != 0) << trial;
                if (measured) {
                    // The stamp object still holds the dots of an earlier measurement, so a count
                    // of one also shows that measuring replaces them.
                    ASSERT_EQ(stamp.dots.size(), 1u);
                    EXPECT_EQ(stamp.dots[0].alpha, expected);
                }
            }
        }
}

TEST(TextStampPixels, PicturesThatCannotBeTrustedGiveNoStamp) {
    const uint32_t colour = 0xFFFF00u;
    struct Case {
        const char* what;
        // A plain function pointer takes only lambdas without captures, so the cases write the
        // text's colour out instead of using the variable above.
        void (*spoil)(Pictures&);
    };
    const Case cases[] = {
        {"a colour no coverage of the text gives",
         [](Pictures& p) { p.a[size_t(4 * kW + 4)] = p.b[size_t(4 * kW + 4)] = 0xFF0000FFu; }},
        {"coverages differing between the pictures",
         [](Pictures& p) {
             // Either pixel alone is a possible result, of coverage 60 or 200, but no single
             // coverage explains both.
             p.a[size_t(4 * kW + 4)] =
                 dxStampPixel(p.a[size_t(4 * kW + 4)], 0xFFFF00u, 60, dxStampRounding::Glyphs);
             p.b[size_t(4 * kW + 4)] =
                 dxStampPixel(p.b[size_t(4 * kW + 4)], 0xFFFF00u, 200, dxStampRounding::Glyphs);
         }},
        {"covered on one picture only", [](Pictures& p) { p.a[size_t(4 * kW + 4)] = 0xFFFFFF00u; }},
        {"text on the left border", [](Pictures& p) { p.Cover(0, 4, 0xFFFF00u, 255); }},
        {"text on the bottom border", [](Pictures& p) { p.Cover(5, kH - 1, 0xFFFF00u, 255); }},
        {"pictures of different sizes", [](Pictures& p) { p.overB.width = kW - 1; }},
        {"a background of the text's colour", [](Pictures& p) { p.backgroundB = 0xFFFF00u; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Pictures pictures(colour);
        // One sound pixel at (5, 5) would give a stamp by itself, so a refusal comes from what the
        // case then spoils.
        pictures.Cover(5, 5, colour, 255);
        c.spoil(pictures);
        dxTextStamp stamp;
        EXPECT_FALSE(dxMeasureStamp(pictures.overA, pictures.backgroundA, pictures.overB,
                                    pictures.backgroundB, colour, dxStampRounding::Glyphs, stamp));
    }
}

TEST(TextStampPixels, StampsStayInsideTheClipAndThePicture) {
    dxTextStamp stamp;
    stamp.colour = 0x000000u;
    // Sixteen fully covered dots, a solid 4 x 4 square with its top left corner at the stamp's
    // origin.
    for (int16_t dy = 0; dy < 4; ++dy) {
        for (int16_t dx = 0; dx < 4; ++dx) {
            stamp.dots.push_back({dx, dy, 255});
        }
    }
    // A 10 x 8 picture clipped to x 2..7, y 1..6, its panel origin at (1, 1).
    std::vector<uint32_t> picture(10 * 8, 0xFFFFFFFFu);
    dxPixelTarget target;
    target.data = reinterpret_cast<unsigned char*>(picture.data());
    target.stride = 10 * 4;
    target.width = 10;
    target.height = 8;
    target.originX = target.originY = 1;
    // The clip is given in picture coordinates and is not moved by the panel origin: x 2 with
    // width 6 ends at 7, y 1 with height 6 ends at 6.
    target.clipX = 2;
    target.clipY = 1;
    target.clipWidth = 6;
    target.clipHeight = 6;
    // The panel origin moves (5, 4) to (6, 5). Of the square only x 6 to 7 and y 5 to 6 lie inside
    // the clip, which is the 2 x 2 block expected below.
    dxStampText(stamp, 5, 4, target);    // picture (6..9, 5..8): clip and bottom edge cut it
    dxStampText(stamp, -3, -3, target);  // picture (-2..1, -2..1): outside the clip
    std::string rows;
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 10; ++x) {
            // Only opaque black counts as stamped; a pixel changed to anything else would show up
            // as a dot here.
            rows += picture[size_t(y * 10 + x)] == 0xFF000000u ? '#' : '.';
        }
        rows += '\n';
    }
    EXPECT_EQ(rows,
              "..........\n"
              "..........\n"
              "..........\n"
              "..........\n"
              "..........\n"
              "......##..\n"
              "......##..\n"
              "..........\n");
}

TEST(TextStampPixels, TheCacheKeepsStampsByFontColourAndTextAndStaysBounded) {
    dxTextStampCache cache;
    dxTextStamp stamp;
    stamp.colour = 0xFFFF00u;
    stamp.dots.push_back({1, 2, 255});
    const std::wstring text = L"255";
    cache.Keep(1, 0xFFFF00u, text.c_str(), text.size(), &stamp);
    // Keeping a null stamp records that this text cannot be stamped, so that it need not be
    // measured again.
    cache.Keep(1, 0x00FF00u, text.c_str(), text.size(), nullptr);
    // Starts as true so that the check after the lookup proves that Find clears it.
    bool unusable = true;
    const dxTextStamp* found = cache.Find(1, 0xFFFF00u, text.c_str(), text.size(), &unusable);
    ASSERT_NE(found, nullptr);
    EXPECT_FALSE(unusable);
    EXPECT_EQ(found->dots.size(), 1u);
    // Find returns null in two situations, and the flag tells them apart: set for a text known to
    // have no stamp, cleared for one that was never kept, as with font 2 below.
    EXPECT_EQ(cache.Find(1, 0x00FF00u, text.c_str(), text.size(), &unusable), nullptr);
    EXPECT_TRUE(unusable);
    EXPECT_EQ(cache.Find(2, 0xFFFF00u, text.c_str(), text.size(), &unusable), nullptr);
    EXPECT_FALSE(unusable);
    // The length belongs to the key: the first two characters, "25", must not find the stamp of
    // "255".
    EXPECT_EQ(cache.Find(1, 0xFFFF00u, text.c_str(), 2, &unusable), nullptr);

    // The number in front makes each key new, so each Keep adds an entry until the cache is
    // exactly full.
    for (size_t k = cache.Size(); k < dxTextStampCache::kMaxStamps; ++k) {
        const std::wstring more = std::to_wstring(k) + L"x";
        cache.Keep(3, 0, more.c_str(), more.size(), &stamp);
    }
    EXPECT_EQ(cache.Size(), dxTextStampCache::kMaxStamps);
    // One entry beyond the bound empties the cache before the new one is kept, hence a size of one
    // and not one less than the bound.
    cache.Keep(4, 0, text.c_str(), text.size(), &stamp);
    EXPECT_EQ(cache.Size(), 1u);
    // The flag is optional; a caller that does not need the reason passes null.
    EXPECT_NE(cache.Find(4, 0, text.c_str(), text.size(), nullptr), nullptr);
}
