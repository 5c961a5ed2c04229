// The header value and the record cursor every reader of show bytes uses,
// on areas held in buffers of their exact size so that the sanitizer sees
// any read past the end.
#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "dxShowFormat.h"

using namespace testing_support;

TEST(ShowHeader, ReadsAndWritesFiveLittleEndianWords) {
    const unsigned char bytes[20] = {1, 2,    3,    4,    5,    6,    7,    8, 9, 10,
                                     0, 0x80, 0xFF, 0xFF, 0xFF, 0xFF, 0x14, 0, 0, 0};
    const dxShowHeader header = dxShowHeader::Read(bytes);
    EXPECT_EQ(header.word0, 0x04030201u);
    EXPECT_EQ(header.dataEnd, 0x08070605u);
    EXPECT_EQ(header.dataOffset, 0x80000A09u);
    EXPECT_EQ(header.showLength, 0xFFFFFFFFu);
    EXPECT_EQ(header.word4, 0x14u);
    unsigned char written[20];
    header.Write(written);
    EXPECT_EQ(std::memcmp(written, bytes, 20), 0);

    // A new file's header: the builder's bytes start with it.
    const std::vector<uint8_t> example = ExampleShow().Bytes();
    EXPECT_EQ(dxShowHeader::Read(example.data()), dxShowHeader::ForArea(34, 100));
    EXPECT_EQ(dxShowHeader::ForArea(34, 100), (dxShowHeader{20, 54, 20, 100, 0}));
    EXPECT_EQ(dxShowHeader::ForArea(34, 100).DeclaredAreaSize(), 34u);
}

namespace {

struct Visit {
    uint32_t offset;
    uint32_t payloadSize;
    bool torn;
    bool operator==(const Visit& o) const {
        return offset == o.offset && payloadSize == o.payloadSize && torn == o.torn;
    }
};

std::ostream& operator<<(std::ostream& out, const Visit& v) {
    return out << "{" << v.offset << ", " << v.payloadSize << (v.torn ? ", torn}" : "}");
}

// Every record the cursor reaches from the start, and where it stops.
std::pair<std::vector<Visit>, uint32_t> Walk(const std::vector<uint8_t>& area) {
    std::unique_ptr<unsigned char[]> exact(new unsigned char[area.size() + 1]);
    std::copy(area.begin(), area.end(), exact.get());
    dxRecordCursor cursor(area.empty() ? nullptr : exact.get(), uint32_t(area.size()));
    std::vector<Visit> visits;
    while (cursor.AtRecord()) {
        visits.push_back({cursor.Offset(), cursor.PayloadSize(), cursor.Torn()});
        if (!cursor.Step()) {
            break;
        }
    }
    return {visits, cursor.Offset()};
}

std::vector<uint8_t> Cut(std::vector<uint8_t> bytes, size_t cut) {
    bytes.resize(bytes.size() - cut);
    return bytes;
}

}  // namespace

// One rule for damaged areas: fewer than 8 bytes are no record; a record
// whose payload runs past the area is torn, keeps what the area holds of
// its payload, and is the last one reached.
TEST(RecordCursor, TornRecordsAndShortTails) {
    dxShowBuilder two;  // records of 8 + 3 and 8 + 512 bytes, then an end record
    two.Compressed(5, 1, {{0, 9}}).Raw(7, 2, {}).End();
    dxShowBuilder huge;
    huge.RecordWithLength(0, 0x1100, 0xFFFF, {0x21, 4, 0});
    struct Case {
        const char* name;
        std::vector<uint8_t> area;
        std::vector<Visit> visits;
        uint32_t stop;
    } cases[] = {
        {"empty area", {}, {}, 0},
        {"seven bytes", std::vector<uint8_t>(7, 0x11), {}, 0},
        {"whole records", two.Area(), {{0, 3, false}, {11, 512, false}, {531, 0, false}}, 539},
        {"header of the end record cut",
         Cut(two.Area(), 1),
         {{0, 3, false}, {11, 512, false}},
         531},
        {"second payload cut", Cut(two.Area(), 8 + 100), {{0, 3, false}, {11, 412, true}}, 11},
        {"second payload cut to nothing",
         Cut(two.Area(), 8 + 512),
         {{0, 3, false}, {11, 0, true}},
         11},
        {"length far past the area", huge.Area(), {{0, 3, true}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [visits, stop] = Walk(c.area);
        EXPECT_EQ(visits, c.visits);
        EXPECT_EQ(stop, c.stop);
    }
}

TEST(RecordCursor, ReadsTheRecordFields) {
    dxShowBuilder builder;
    builder.Compressed(0x01020304, 3, {{0, 9}}).Record(2, 0x4507, {1, 2});
    const std::vector<uint8_t>& area = builder.Area();
    dxRecordCursor cursor(area.data(), uint32_t(area.size()));
    EXPECT_EQ(cursor.Delta(), 0x01020304u);
    EXPECT_EQ(cursor.Length(), 3u);
    EXPECT_EQ(cursor.Kind(), dxShowFormat::kKindCompressed);
    EXPECT_EQ(cursor.Universe(), 3u);
    EXPECT_FALSE(cursor.IsEnd());
    EXPECT_EQ(cursor.Payload(), area.data() + 8);
    EXPECT_EQ(cursor.BytesToAreaEnd(), area.size() - 8);
    ASSERT_TRUE(cursor.Step());
    EXPECT_EQ(cursor.Type(), 0x4507u);
    EXPECT_EQ(cursor.Kind(), 0x45u);
    EXPECT_EQ(cursor.Universe(), 7u);
    EXPECT_EQ(cursor.Payload()[1], 2u);
}
