#include <gtest/gtest.h>

#include "TestSupport.h"
#include "dxShowFileChannelWalker.h"

using namespace testing_support;

namespace {

// A show loaded from builder bytes.
// Channels that hold a level, as (flat index, level) pairs.
std::map<uint32_t, int> SetLevels(const dxShowFileChannelWalker& walker) {
    std::map<uint32_t, int> set;
    for (uint32_t c = 0; c < walker.Count(); ++c) {
        if (walker.GetValue(c) != -1) {
            set[c] = walker.GetValue(c);
        }
    }
    return set;
}

const std::map<uint32_t, int> kFirstRecord = {{3, 128}, {4, 255}, {70, 64}};
const std::map<uint32_t, int> kBothRecords = {{3, 128}, {4, 255}, {70, 64}, {514, 16}};

}  // namespace

TEST(Walker, ReplaysTheExampleShow) {
    LoadedShow loaded(ExampleShow());
    dxShowFileChannelWalker walker(&loaded.Show(), 2048);
    EXPECT_EQ(SetLevels(walker), kFirstRecord);
    EXPECT_EQ(walker.Time(), 0u);

    // (time, result, levels afterwards), in the order asked.
    struct Step {
        uint32_t time;
        int result;
        std::map<uint32_t, int> levels;
    };
    const Step steps[] = {
        {40, 0, kFirstRecord},                            // the record at 40 is not below 40
        {41, 0, kBothRecords},  {101, -1, kBothRecords},  // beyond the show length: nothing changes
        {10, 0, kFirstRecord},  // earlier time: replays from the first record
        {100, 0, kBothRecords}, {100, 0, kBothRecords},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.time);
        EXPECT_EQ(walker.GetTime(step.time), step.result);
        EXPECT_EQ(SetLevels(walker), step.levels);
    }
    EXPECT_EQ(walker.EntryIndex(), 26u);  // the end record was applied at 100
    EXPECT_EQ(walker.GetValue(2048), -1);
}

TEST(Walker, WithoutAShowReportsNothing) {
    dxShowFileChannelWalker walker(nullptr, 2048);
    for (uint32_t t : {0u, 1u, 4294967295u}) {
        EXPECT_EQ(walker.GetTime(t), -1);
    }
    EXPECT_EQ(walker.GetValue(0), -1);
    EXPECT_EQ(walker.GetValue(2047), -1);
    EXPECT_EQ(walker.SetEntryIndex(0), 1);
}

TEST(Walker, EmptyShowHasNoLevelsAndOnlyTimeZero) {
    dxShowFile empty;
    dxShowFileChannelWalker walker(&empty, 2048);
    EXPECT_EQ(walker.GetTime(0), 0);
    EXPECT_EQ(walker.GetTime(1), -1);
    EXPECT_TRUE(SetLevels(walker).empty());
}

TEST(Walker, CountLimitsTheChannelsStored) {
    dxShowBuilder builder;
    builder.Compressed(0, 0, {{0, 1}, {511, 2}})
        .Compressed(0, 1, {{0, 3}})
        .Raw(0, 3, std::vector<uint8_t>(512, 4))
        .End()
        .ShowLength(10);
    LoadedShow loaded(builder);
    dxShowFileChannelWalker walker(&loaded.Show(), 512);
    walker.GetTime(10);
    EXPECT_EQ(SetLevels(walker), (std::map<uint32_t, int>{{0, 1}, {511, 2}}));
    EXPECT_EQ(walker.GetValue(512), -1);
}

TEST(Walker, FirstRecordIsAlwaysApplied) {
    dxShowBuilder builder;
    builder.Compressed(500, 0, {{0, 77}}).Compressed(100, 0, {{0, 88}}).End().ShowLength(1000);
    LoadedShow loaded(builder);
    dxShowFileChannelWalker walker(&loaded.Show(), 2048);
    for (uint32_t t : {0u, 499u, 100u, 500u}) {
        SCOPED_TRACE(t);
        EXPECT_EQ(walker.GetTime(t), 0);
        EXPECT_EQ(walker.GetValue(0), 77);
    }
    EXPECT_EQ(walker.GetTime(601), 0);
    EXPECT_EQ(walker.GetValue(0), 88);
}

// One record decoded on an otherwise empty show: what each payload sets.
struct DecodeCase {
    const char* name;
    uint16_t type;
    std::vector<uint8_t> payload;
    std::map<uint32_t, int> levels;
};

TEST(Walker, DecodesPayloads) {
    std::vector<uint8_t> singles;  // 0x20 before every level: 300 fit in 600 bytes
    std::map<uint32_t, int> firstThreeHundred;
    for (uint32_t i = 0; i < 400; ++i) {
        singles.push_back(0x20);
        singles.push_back(uint8_t(i % 200 + 1));
        if (i < 300) {
            firstThreeHundred[i] = int(i % 200 + 1);
        }
    }
    singles.push_back(0);
    // 3 + 298 * 2 bytes bring the control byte to position 599; its seven
    // levels are read up to position 606, and nothing after them.
    std::vector<uint8_t> lateRun = {0x40, 1, 1};
    std::map<uint32_t, int> lateLevels = {{0, 1}, {1, 1}};
    for (uint32_t i = 0; i < 298; ++i) {
        lateRun.insert(lateRun.end(), {0x20, 2});
        lateLevels[2 + i] = 2;
    }
    lateRun.insert(lateRun.end(), {0xE0, 3, 3, 3, 3, 3, 3, 3, 0x21, 4, 0});
    for (uint32_t i = 0; i < 7; ++i) {
        lateLevels[300 + i] = 3;
    }
    std::vector<uint8_t> raw(512);
    std::map<uint32_t, int> rawLevels;
    for (uint32_t j = 0; j < 512; ++j) {
        raw[j] = uint8_t(j);
        rawLevels[1024 + j] = int(j % 256);
    }

    const DecodeCase cases[] = {
        {"end byte only", 0x1100, {0x00}, {}},
        {"0x20 gives one level in place", 0x1100, {0x20, 9, 0x20, 8, 0}, {{0, 9}, {1, 8}}},
        {"skip past the universe", 0x1100, {0x1F, 0x21, 0x05, 0x00}, {{993, 5}}},
        {"universe 3 past its end is dropped", 0x1103, {0x1F, 0x21, 0x05, 0x00}, {}},
        {"600-byte limit", 0x1100, singles, firstThreeHundred},
        {"levels after a control byte at 599", 0x1100, lateRun, lateLevels},
        {"raw sets all 512, zeros too", 0x1202, raw, rawLevels},
        {"universe 4 stores nothing", 0x1204, raw, {}},
        {"universe 255 stores nothing", 0x11FF, {0x21, 1, 0}, {}},
        {"type 0x0005 carries no levels", 0x0005, {0x21, 1, 0}, {}},
        {"other kind carries no levels", 0x1300, {0x21, 1, 0}, {}},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        dxShowBuilder builder;
        builder.Record(0, c.type, c.payload).End().ShowLength(10);
        LoadedShow loaded(builder);
        dxShowFileChannelWalker walker(&loaded.Show(), 2048);
        EXPECT_EQ(SetLevels(walker), c.levels);
    }
}

TEST(Walker, UnchangedChannelsKeepTheirLevels) {
    dxShowBuilder builder;
    builder.Raw(0, 0, std::vector<uint8_t>(512, 50))
        .Compressed(10, 0, {{5, 60}})
        .Record(10, 0x0005, {1, 2, 3})  // not an end record; only its delta counts
        .Compressed(10, 0, {{6, 70}})
        .End()
        .ShowLength(100);
    LoadedShow loaded(builder);
    dxShowFileChannelWalker walker(&loaded.Show(), 2048);
    walker.GetTime(31);
    EXPECT_EQ(walker.GetValue(4), 50);
    EXPECT_EQ(walker.GetValue(5), 60);
    EXPECT_EQ(walker.GetValue(6), 70);
    EXPECT_EQ(walker.Time(), 30u);
}

// Damaged areas: reads stay inside the area (the sanitizers check), levels
// up to the last byte are applied, and the advance ends there.
TEST(Walker, PayloadsRunningOffTheAreaAreClipped) {
    struct Case {
        const char* name;
        dxShowBuilder builder;
        size_t cut;  // bytes removed from the end of the area
        std::map<uint32_t, int> levels;
    };
    std::vector<Case> cases;
    {
        dxShowBuilder b;
        b.Compressed(0, 0, {{0, 1}}).Raw(5, 1, std::vector<uint8_t>(512, 7));
        std::map<uint32_t, int> expect{{0, 1}};
        for (uint32_t j = 0; j < 500; ++j) {
            expect[512 + j] = 7;
        }
        cases.push_back({"raw frame cut after 500 levels", b, 12, expect});
    }
    {
        dxShowBuilder b;  // a compressed payload with no end byte, at the area's end
        b.Compressed(0, 0, {{0, 1}}).RecordWithLength(5, 0x1100, 3, {0x43, 9, 9});
        cases.push_back({"compressed with no end byte", b, 0, {{0, 1}, {3, 9}, {4, 9}}});
    }
    {
        dxShowBuilder b;  // length says 1, the scan reads on into the area
        b.Compressed(0, 0, {{0, 1}}).RecordWithLength(5, 0x1100, 1, {0x21, 9});
        cases.push_back({"compressed longer than its length", b, 0, {{0, 1}, {1, 9}}});
    }
    {
        dxShowBuilder b;  // a raw frame declaring 2 bytes reads 512 if the area has them
        b.RecordWithLength(0, 0x1200, 2, {5, 6});
        cases.push_back({"raw frame shorter than 512", b, 0, {{0, 5}, {1, 6}}});
    }
    {
        dxShowBuilder b;
        b.Compressed(0, 0, {{0, 1}}).Compressed(5, 0, {{1, 2}});
        cases.push_back({"record header cut in half", b, 8, {{0, 1}}});
    }
    {
        dxShowBuilder b;
        b.RecordWithLength(0, 0x1100, 60000, {0x21, 4, 0});
        cases.push_back({"length far past the area", b, 0, {{1, 4}}});
    }
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.builder.ShowLength(1000);
        std::vector<uint8_t> bytes = c.builder.Bytes();
        bytes.resize(bytes.size() - c.cut);
        dxWriteU32(&bytes[4], uint32_t(bytes.size()));
        dxShowFile show;
        ASSERT_EQ(LoadShowBytes(show, bytes), 0);
        dxShowFileChannelWalker walker(&show, 2048);
        EXPECT_EQ(walker.GetTime(1000), 0);
        EXPECT_EQ(SetLevels(walker), c.levels);
        EXPECT_LE(show.FindTimeFrame(1000), show.RecordAreaSize());
    }
}
