// The record scanner behind `info`: counts and every problem it reports,
// on record areas held in buffers of their exact size so that the
// sanitizer sees any read past the end.
#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "dxRecordScan.h"

namespace {

using testing_support::ExampleShow;

// Copies the area into a heap block of exactly area.size() bytes, because a vector may own spare
// capacity in which a read past the end would go unnoticed. An empty area is passed as a null
// pointer with size 0, so the scanner has to manage without a buffer.
dxRecordScan Scan(const std::vector<uint8_t>& area, uint32_t showLength) {
    std::unique_ptr<unsigned char[]> exact(new unsigned char[area.size()]);
    if (!area.empty()) {
        std::memcpy(exact.get(), area.data(), area.size());
    }
    return dxScanRecords(area.empty() ? nullptr : exact.get(), uint32_t(area.size()), showLength);
}

// Ends each problem with a newline, so that a search for a phrase cannot match across two
// neighbouring problems.
std::string Problems(const dxRecordScan& scan) {
    std::string all;
    for (const std::string& p : scan.problems) {
        all += p + "\n";
    }
    return all;
}

TEST(RecordScan, CountsTheExampleShow) {
    const dxRecordScan scan = Scan(ExampleShow().Area(), 100);
    EXPECT_EQ(scan.compressed, 2u);
    EXPECT_EQ(scan.raw, 0u);
    EXPECT_EQ(scan.other, 0u);
    EXPECT_EQ(scan.end, 1u);
    // Maps each universe to its number of records. The end record is counted in scan.end alone and
    // adds nothing to universe 0.
    EXPECT_EQ(scan.universes, (std::map<uint32_t, uint64_t>{{0, 1}, {1, 1}}));
    EXPECT_EQ(scan.lastRecordTime, 40u);
    EXPECT_TRUE(scan.endsWithEndRecord);
    EXPECT_TRUE(scan.problems.empty()) << Problems(scan);
}

TEST(RecordScan, CountsKindsAndUniverses) {
    dxShowBuilder show;
    show.Raw(10, 2, {})
        .Record(5, 0x2001, {1, 2, 3})  // another kind, universe 1
        .Record(5, 0x0003, {})         // kind 0 with a universe: not an end record
        .Compressed(0, 2, {{1, 1}})
        .End(30);
    // The deltas add up to 10 + 5 + 5 + 0 + 30 = 50, so the show length equals the last record's
    // time, which is not reported as a problem.
    const dxRecordScan scan = Scan(show.Area(), 50);
    EXPECT_EQ(scan.compressed, 1u);
    EXPECT_EQ(scan.raw, 1u);
    EXPECT_EQ(scan.other, 2u);
    EXPECT_EQ(scan.end, 1u);
    // The low byte of the kind word is the universe: 0x2001 counts for universe 1 and 0x0003 for
    // universe 3, while the raw and the compressed frame share universe 2.
    EXPECT_EQ(scan.universes, (std::map<uint32_t, uint64_t>{{1, 1}, {2, 2}, {3, 1}}));
    EXPECT_EQ(scan.lastRecordTime, 50u);
    EXPECT_TRUE(scan.endsWithEndRecord);
    EXPECT_TRUE(scan.problems.empty()) << Problems(scan);
}

// Runs one damaged area per case. The expected text only has to occur somewhere among the
// problems, since one damage can cause several reports: a payload that runs past the area also
// leaves the show without an end record.
TEST(RecordScan, ReportsEveryKindOfDamage) {
    const auto example = [] { return ExampleShow(); };
    const struct {
        const char* name;
        std::vector<uint8_t> area;
        uint32_t showLength;
        bool endsWithEnd;
        const char* problem;
    } cases[] = {
        {"empty area", {}, 0, false, "no end record"},
        {"no end record", dxShowBuilder().Compressed(0, 0, {{1, 1}}).Area(), 10, false,
         "no end record"},
        {"records after the end record",
         dxShowBuilder().End().Compressed(0, 0, {{1, 1}}).Raw(0, 1, {}).Area(), 10, false,
         "2 records after the end record (the first at offset 8)"},
        {"payload past the area",
         dxShowBuilder().Compressed(0, 0, {}).RecordWithLength(0, 0x1100, 50, {0}).Area(), 10,
         false,
         "the record at offset 9 runs past the end of the record area (50 payload bytes, 1 "
         "left)"},
        {"end record cut short",
         [&] {
             std::vector<uint8_t> area = example().Area();
             // The example area has 34 bytes and its end record starts at 26, so cutting 3 leaves
             // 31 - 26 = 5 of the 8 header bytes.
             area.resize(area.size() - 3);
             return area;
         }(),
         100, false, "the area ends with 5 bytes at offset 26, too few for a record header"},
        {"universes beyond 3",
         dxShowBuilder().Compressed(0, 4, {}).Raw(0, 9, {}).Raw(0, 9, {}).End().Area(), 10, true,
         "3 records of universes beyond 3 (4, 9), whose levels are not kept"},
        {"raw frame of another length", dxShowBuilder().Record(0, 0x1200, {1, 2}).End().Area(), 10,
         true, "1 raw frame with a length other than 512 (the first at offset 0)"},
        {"show length below the last record", example().Area(), 39, true,
         "the show length (39 ms) is shorter than the last record's time (40 ms)"},
        {"times that wrap", dxShowBuilder().Compressed(0xFFFFFFF0u, 0, {}).End(0x20).Area(),
         UINT32_MAX, true, "record times pass 4294967295 ms and wrap around"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const dxRecordScan scan = Scan(c.area, c.showLength);
        EXPECT_EQ(scan.endsWithEndRecord, c.endsWithEnd);
        EXPECT_NE(Problems(scan).find(c.problem), std::string::npos) << Problems(scan);
    }
}

TEST(RecordScan, CountsARecordWhosePayloadIsCutOffAndStopsThere) {
    // The walker applies such a record up to the end of the area, so it is
    // counted; nothing after it can be found.
    std::vector<uint8_t> area = ExampleShow().Area();
    area.resize(24);  // one byte into the second record's payload
    const dxRecordScan scan = Scan(area, 100);
    EXPECT_EQ(scan.compressed, 2u);
    EXPECT_EQ(scan.end, 0u);
    // The second record's header, bytes 15 to 22, is still whole, so its delta counts towards the
    // time although its payload is cut.
    EXPECT_EQ(scan.lastRecordTime, 40u);
    EXPECT_EQ(scan.problems.size(), 2u) << Problems(scan);  // the cut record, no end record
}

// The callback must never report less than before, and its last call must give the whole area as
// both done and total.
TEST(RecordScan, ReportsProgressUpToTheWholeArea) {
    const std::vector<uint8_t> area = ExampleShow().Area();
    uint64_t lastDone = 0, lastTotal = 0;
    dxScanRecords(area.data(), uint32_t(area.size()), 100, [&](uint64_t done, uint64_t total) {
        EXPECT_GE(done, lastDone);
        lastDone = done;
        lastTotal = total;
    });
    EXPECT_EQ(lastDone, area.size());
    EXPECT_EQ(lastTotal, area.size());
}

}  // namespace
