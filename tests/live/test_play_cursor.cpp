// The frames a playback sends: the levels at its start, then each universe
// whose levels the records at a time changed, up to the end.
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "dxPlayCursor.h"

namespace {

// "offset:universe[channel=level ...]" for every non-zero level.
std::string Describe(const dxPlayFrame& frame) {
    std::ostringstream text;
    text << frame.offset << ":" << frame.universe + 1 << "[";
    const char* space = "";
    for (uint32_t c = 0; c < frame.levels.size(); ++c) {
        if (frame.levels[c] != 0) {
            text << space << c + 1 << "=" << int(frame.levels[c]);
            space = " ";
        }
    }
    text << "]";
    return text.str();
}

std::vector<std::string> Play(dxPlayCursor& cursor) {
    std::vector<std::string> frames;
    dxPlayFrame frame;
    while (cursor.Next(frame)) {
        frames.push_back(Describe(frame));
    }
    return frames;
}

dxShowBuilder CursorShow() {
    dxShowBuilder show;
    show.Compressed(0, 0, {{3, 128}})
        .Compressed(40, 1, {{2, 16}})
        .Compressed(40, 0, {{3, 128}})  // sets what stands: no frame
        // A run from universe 1's last channels into universe 2's first.
        .Compressed(40, 0, {{510, 7}, {511, 8}, {512, 9}})
        .Compressed(40, 2, {{0, 5}})
        .Compressed(40, 0, {{3, 1}})
        .Compressed(0, 1, {{2, 17}})  // same time: one frame per universe
        .End(50)
        .ShowLength(300);
    return show;
}

TEST(PlayCursor, SendsTheStartingLevelsThenEachChangeOfThePlayedUniverses) {
    testing_support::LoadedShow loaded(CursorShow());
    const struct {
        uint32_t start, end, universes;
        std::vector<std::string> frames;
    } cases[] = {
        {0,
         300,
         2,
         {"0:1[4=128]", "0:2[]", "40:2[3=16]", "120:1[4=128 511=7 512=8]", "120:2[1=9 3=16]",
          "200:1[4=1 511=7 512=8]", "200:2[1=9 3=17]"}},
        // The records at the start join the first frames; the end is left
        // out; offsets count from the start; a universe the show never set
        // plays its zeros.
        {40,
         200,
         4,
         {"0:1[4=128]", "0:2[3=16]", "0:3[]", "0:4[]", "80:1[4=128 511=7 512=8]", "80:2[1=9 3=16]",
          "120:3[1=5]"}},
        // Past the show length: clamped, only the levels standing.
        {250, 1000, 1, {"0:1[4=1 511=7 512=8]"}},
        {300, 300, 1, {"0:1[4=1 511=7 512=8]"}},
        {0, 300, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << "-" << c.end << " x" << c.universes);
        dxPlayCursor cursor(loaded.Show(), c.start, c.end, c.universes);
        EXPECT_EQ(Play(cursor), c.frames);
        cursor.Rewind();  // a loop plays the same again
        EXPECT_EQ(Play(cursor), c.frames);
    }
}

TEST(PlayCursor, StopsAtATornRecordAfterApplyingWhatTheAreaHolds) {
    dxShowBuilder show;
    show.Compressed(0, 0, {{0, 1}}).Compressed(100, 0, {{0, 2}});
    // Promises 40 payload bytes but the area ends after the first two.
    show.RecordWithLength(100, uint16_t(0x1100), 40, {0x21, 3}).ShowLength(1000);
    testing_support::LoadedShow loaded(show);
    dxPlayCursor cursor(loaded.Show(), 0, 1000, 1);
    EXPECT_EQ(Play(cursor), (std::vector<std::string>{"0:1[1=1]", "100:1[1=2]", "200:1[1=2 2=3]"}));
}

}  // namespace
