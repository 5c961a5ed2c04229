// The parsers of typed values, shared by the editor's dialogs and the tool:
// times, counts, channels and sizes.
#include <gtest/gtest.h>

#include "dxShowTimeParse.h"

namespace {

// Bare digits count milliseconds, while a point or colon makes the text seconds, minutes and
// hours: "65300" and "65.3" are both 65300. Fraction digits fill from the left, so ".3" is 300 ms
// and ".001" is 1. The leading field may pass 59, as "90:00.0" does. The last row reaches the top
// of 32 bits: 1193 * 3600 + 2 * 60 + 47 = 4294967 s, plus 295 ms.
TEST(ShowTimeParse, AcceptsMillisecondsAndTimeText) {
    const struct {
        const char* text;
        uint32_t ms;
    } cases[] = {
        {"0", 0},
        {"65300", 65300},
        {"0065300", 65300},
        {"0h01:05.3", 65300},
        {"1:05.3", 65300},
        {"65.3", 65300},
        {"65.32", 65320},
        {"65.325", 65325},
        {"0.001", 1},
        {"1:05", 65000},
        {"0h01:05", 65000},
        {"90:00.0", 5400000},
        {"25h00:00.0", 90000000},
        {"4294967295", 4294967295u},
        {"1193h02:47.295", 4294967295u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // No row expects 12345, so a parser that returns true without storing a result fails the
        // comparison below.
        uint32_t ms = 12345;
        std::string error;
        EXPECT_TRUE(dxParseShowTime(c.text, ms, error)) << error;
        EXPECT_EQ(ms, c.ms);
    }
}

// The limit of 60 holds for a field that follows a larger one. "71583:00" has a legal form but
// gives 4294980000 ms, more than 32 bits hold; the rows of 9s exceed even 64 bits, so a sum that
// wraps unnoticed would show here.
TEST(ShowTimeParse, RefusesWithAReason) {
    const struct {
        const char* text;
        const char* reason;
    } cases[] = {
        {"", "empty"},
        {"-5", "negative"},
        {"-0h00:01.0", "negative"},
        {"+5", "not a time"},
        {"abc", "not a time"},
        {" 5", "not a time"},
        {"5 ", "not a time"},
        {"65.", "not a time"},
        {".5", "not a time"},
        {"1:5", "not a time"},
        {"1:050", "not a time"},
        {"1h05", "not a time"},
        {"0h1:05.3", "not a time"},
        {"1:05.3.1", "not a time"},
        {"1:05x", "not a time"},
        {"0x10", "not a time"},
        {"1:60", "seconds must be below 60"},
        {"0h60:00", "minutes must be below 60"},
        {"65.3255", "at most 3 digits"},
        {"4294967296", "past the largest"},
        {"1193h02:47.296", "past the largest"},
        {"71583:00", "past the largest"},
        {"99999999999999999999999999", "past the largest"},
        {"99999999999999999999999h00:00", "past the largest"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        uint32_t ms = 777;
        std::string error;
        EXPECT_FALSE(dxParseShowTime(c.text, ms, error));
        // Only a part of the message is matched, so the wording around it can change.
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_EQ(ms, 777u) << "a refused time leaves the result alone";
    }
}

TEST(ValueParse, CountsChannelsAndSizes) {
    uint64_t count = 0;
    std::string error;
    EXPECT_TRUE(dxParseCount("18446744073709551615", 0, UINT64_MAX, count, error));
    EXPECT_EQ(count, UINT64_MAX);
    // One more than UINT64_MAX would wrap to 0, which lies within the bounds given, so the
    // overflow itself has to be noticed.
    EXPECT_FALSE(dxParseCount("18446744073709551616", 0, UINT64_MAX, count, error));
    EXPECT_FALSE(dxParseCount("5", 1, 4, count, error));
    EXPECT_NE(error.find("1 to 4"), std::string::npos) << error;
    EXPECT_FALSE(dxParseCount("", 0, 9, count, error));
    EXPECT_FALSE(dxParseCount("-1", 0, 9, count, error));

    // A plain number is a flat index from 0 to 2047. The dotted form counts both parts from 1,
    // with 512 channels to a universe: "4.512" is 3 * 512 + 511 = 2047.
    const struct {
        const char* text;
        bool ok;
        uint32_t channel;
    } channels[] = {{"0", true, 0},     {"2047", true, 2047},  {"1.1", true, 0},
                    {"2.1", true, 512}, {"4.512", true, 2047}, {"1.4", true, 3},
                    {"2048", false, 0}, {"0.1", false, 0},     {"5.1", false, 0},
                    {"1.0", false, 0},  {"1.513", false, 0},   {"1.", false, 0},
                    {"x", false, 0}};
    for (const auto& c : channels) {
        SCOPED_TRACE(c.text);
        uint32_t channel = 9999;
        EXPECT_EQ(dxParseChannel(c.text, channel, error), c.ok);
        // The channel in a refused row is a filler and is not compared.
        if (c.ok) {
            EXPECT_EQ(channel, c.channel);
        }
    }

    uint32_t width = 0, height = 0;
    EXPECT_TRUE(dxParseSize("1200x800", width, height, error));
    EXPECT_EQ(width, 1200u);
    EXPECT_EQ(height, 800u);
    // Both sides of "20000x20000" are smaller than the 32768 refused before it, but together they
    // make 400,000,000 pixels.
    for (const char* bad :
         {"0x5", "5x0", "1200", "x800", "1200x", "32768x1", "20000x20000", "12 00x800"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(dxParseSize(bad, width, height, error));
    }
}

}  // namespace
