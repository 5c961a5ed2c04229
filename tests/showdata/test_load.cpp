/*
 * Checks how a dxShowFile is filled from bytes, either through a file on disk or through a block
 * of memory. The tests build a file image with Header() or a dxShowBuilder, load it, and compare
 * the result code, the header, the record area and the captured log with what the image must give.
 * A load returns 0 when the show is usable, which includes short and empty files, and -1 when it
 * is refused. Either way it replaces what the object held before, so several tests load a good
 * show first. A LogCapture has to exist before the load whose messages are checked.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"

using namespace testing_support;

namespace {

// Builds the 20 header bytes from five words of four bytes each. Word 1 is the offset where the
// record area ends, word 2 the offset where it begins and word 3 the show length; the area's size
// is word 1 minus word 2.
std::vector<uint8_t> Header(uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3, uint32_t w4) {
    std::vector<uint8_t> bytes(20);
    const uint32_t words[] = {w0, w1, w2, w3, w4};
    for (int i = 0; i < 5; ++i) {
        dxWriteU32(&bytes[4 * i], words[i]);
    }
    return bytes;
}

// The state after a refused load and after an empty file. The header is compared as well, so words
// taken from a refused file must not linger in the show.
void ExpectEmpty(const dxShowFile& show) {
    EXPECT_EQ(show.ShowLength(), 0u);
    EXPECT_EQ(show.RecordAreaSize(), 0u);
    EXPECT_EQ(show.Records(), nullptr);
    EXPECT_EQ(show.Header(), dxShowHeader());
}

// The name only labels the bytes in log messages; no file of that name has to exist.
int LoadBytes(dxShowFile& show, const std::vector<uint8_t>& bytes, const wxString& name) {
    return show.LoadShowFromMemory(bytes.data(), bytes.size(), name);
}

}  // namespace

TEST(LoadShow, ExampleFileLoadsExactly) {
    TempDir dir;
    const std::vector<uint8_t> expected = {
        0x14, 0x00, 0x00, 0x00, 0x36, 0x00, 0x00, 0x00, 0x14, 0x00, 0x00, 0x00, 0x64, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x11,
        0x43, 0x80, 0xFF, 0x02, 0x21, 0x40, 0x00, 0x28, 0x00, 0x00, 0x00, 0x03, 0x00, 0x01,
        0x11, 0x22, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    ASSERT_EQ(ExampleShow().Bytes(), expected);  // the builder writes the documented bytes
    WriteBytes(dir.File("example.show"), expected);

    dxShowFile show;
    LogCapture log;
    ASSERT_EQ(show.LoadShow(dir.File("example.show")), 0);
    EXPECT_TRUE(log.Entries().empty()) << log.Text();
    // Word 1 is 0x36 = 54, the size of the whole file, and word 2 is 0x14 = 20, so the area holds
    // 54 - 20 = 34 bytes.
    EXPECT_EQ(show.Header(), (dxShowHeader{20, 54, 20, 100, 0}));
    EXPECT_EQ(show.ShowLength(), 100u);
    ASSERT_EQ(show.RecordAreaSize(), 34u);
    EXPECT_TRUE(std::equal(expected.begin() + 20, expected.end(), show.Records()));
}

struct RefusedCase {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* logged;  // part of the error text
};

TEST(LoadShow, RefusedFilesLeaveTheShowEmptyAndSayWhy) {
    // The area begins at 40, inside the 60-byte file, so only its end at 20 can be the reason to
    // refuse it.
    std::vector<uint8_t> backwards = Header(20, 20, 40, 100, 0);
    backwards.resize(60, 0);
    // Here begin and end are in order, 500 and 600, but the file stops at 100 bytes.
    std::vector<uint8_t> far = Header(1, 600, 500, 42, 7);
    far.resize(100, 0xAA);
    // In the huge case the 32-bit difference 0 - 0xFFFFFFFF wraps to 1, so a size worked out
    // before comparing the offsets would look like a valid single byte.
    const RefusedCase cases[] = {
        {"one byte", {0x14}, "fewer than the 20-byte header"},
        {"nineteen bytes", std::vector<uint8_t>(19, 0), "fewer than the 20-byte header"},
        {"area ends before it begins", backwards, "ends (offset 20) before it begins"},
        {"area ends before it begins, huge", Header(20, 0, 0xFFFFFFFF, 5, 0), "before it begins"},
        {"area begins beyond the file", far, "begin at offset 500, beyond the end of the 100-byte"},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.name);
        dxShowFile show;
        ASSERT_EQ(LoadBytes(show, ExampleShow().Bytes(), "good.show"), 0);
        // Made after the good load, so it holds the messages of the refused one alone.
        LogCapture log;
        EXPECT_EQ(LoadBytes(show, c.bytes, "bad.show"), -1);
        ExpectEmpty(show);  // the show loaded before is gone too
        EXPECT_TRUE(log.HasError());
        EXPECT_NE(log.Text().find(c.logged), std::string::npos) << log.Text();
        EXPECT_NE(log.Text().find("bad.show"), std::string::npos) << log.Text();
    }
}

TEST(LoadShow, MissingFileAndFolderFail) {
    TempDir dir;
    dxShowFile show;
    LogCapture log;
    EXPECT_EQ(show.LoadShow(dir.File("nothing-here.show")), -1);
    ExpectEmpty(show);
    // One message, with the system's reason in it.
    ASSERT_EQ(log.Entries().size(), 1u) << log.Text();
    EXPECT_NE(log.Text().find("nothing-here.show'.\nNo such file or directory."), std::string::npos)
        << log.Text();
    // Without this the count below would include the message about the missing file.
    log.Clear();
    EXPECT_EQ(show.LoadShow(dir.Path()), -1);  // a folder is no show file
    ExpectEmpty(show);
    ASSERT_EQ(log.Entries().size(), 1u) << log.Text();
    EXPECT_EQ(log.Entries()[0].text,
              "'" + dir.Path() + "' is not a show file.\nIt is a folder, not a regular file.");
}

TEST(LoadShow, EmptyFileIsTheEmptyShow) {
    dxShowFile show;
    ASSERT_EQ(LoadBytes(show, ExampleShow().Bytes(), "a.show"), 0);
    LogCapture log;
    // Zero bytes are accepted even with a null pointer, while one to nineteen bytes are refused as
    // a broken header.
    EXPECT_EQ(show.LoadShowFromMemory(nullptr, 0, "empty.show"), 0);
    ExpectEmpty(show);
    EXPECT_TRUE(log.Entries().empty()) << log.Text();
}

TEST(LoadShow, SecondLoadReplacesTheFirst) {
    dxShowBuilder other;
    other.Raw(5, 2, std::vector<uint8_t>(512, 9)).End().ShowLength(777);

    dxShowFile show;
    ASSERT_EQ(LoadBytes(show, ExampleShow().Bytes(), "a.show"), 0);
    ASSERT_EQ(LoadBytes(show, other.Bytes(), "b.show"), 0);
    EXPECT_EQ(show.ShowLength(), 777u);
    EXPECT_EQ(show.RecordAreaSize(), other.Area().size());
    // A level of -1 means that no record has set the channel. Universe 2 starts at flat channel 2
    // * 512 = 1024, where the second show's raw frame begins.
    EXPECT_EQ(LevelsAt(show, 0)[3], -1);
    EXPECT_EQ(LevelsAt(show, 0)[1024], 9);
}

// A recording cut off mid-way loads the bytes that are there, with a warning;
// every prefix of a valid file loads or is refused without reading outside
// what was loaded (the sanitizers watch the walker, the search and saving).
TEST(LoadShow, EveryTruncationLoadsOrFailsCleanly) {
    TempDir dir;
    const std::vector<uint8_t> full = ExampleShow().Bytes();
    // Both ends are included: length 0 is the empty show and the full length the intact file, and
    // neither may warn.
    for (size_t length = 0; length <= full.size(); ++length) {
        SCOPED_TRACE(length);
        dxShowFile show;
        LogCapture log;
        const int result =
            LoadBytes(show, std::vector<uint8_t>(full.begin(), full.begin() + length), "cut.show");
        if (length >= 1 && length < 20) {
            EXPECT_EQ(result, -1);
            continue;
        }
        ASSERT_EQ(result, 0);
        // The empty file needs its own case because 0 - 20 would wrap around in size_t.
        const uint32_t area = length == 0 ? 0 : uint32_t(length - 20);
        EXPECT_EQ(show.RecordAreaSize(), area);
        EXPECT_EQ(log.HasWarning(), length > 0 && length < full.size()) << log.Text();
        if (length > 0 && length < full.size()) {
            // A cut to 30 bytes, for example, leaves 10 area bytes and must log "10 of 34"; a cut
            // to 20 leaves the bare header and logs "0 of 34".
            EXPECT_NE(log.Text().find(std::to_string(area) + " of 34"), std::string::npos)
                << log.Text();
        }
        // The times lie at the start, around 40 and at and just past the show length of 100. The
        // levels are dropped, as the call is made only to walk the cut records.
        for (uint32_t t : {0u, 1u, 39u, 40u, 41u, 100u, 101u}) {
            LevelsAt(show, t);
            EXPECT_LE(show.FindTimeFrame(t), show.RecordAreaSize());
        }
        EXPECT_TRUE(show.SaveShow(dir.File("excerpt.show"), 10, 90));
        dxShowFile again;
        EXPECT_EQ(again.LoadShow(dir.File("excerpt.show")), 0);
    }
}

TEST(LoadShow, AreaAnywhereInTheFileIsFound) {
    // Word 2 need not be 20: bytes between the header and the area, and
    // after the area, are never read.
    const std::vector<uint8_t> area = ExampleShow().Area();
    // The area runs from 64 to 64 + 34 = 98 in a file of 108 bytes. The 0xEE filler on both sides
    // would show up in the comparison if the area were taken from the wrong place.
    std::vector<uint8_t> bytes = Header(20, 64 + uint32_t(area.size()), 64, 100, 0);
    bytes.resize(64, 0xEE);
    bytes.insert(bytes.end(), area.begin(), area.end());
    bytes.resize(bytes.size() + 10, 0xEE);
    dxShowFile show;
    ASSERT_EQ(LoadBytes(show, bytes, "offset.show"), 0);
    ASSERT_EQ(show.RecordAreaSize(), area.size());
    EXPECT_TRUE(std::equal(area.begin(), area.end(), show.Records()));
}

// Loading from memory and from a file run the same parser: for files that
// load, load short, are refused or are empty, both give the same show and
// log the same messages (the file's path stands in the memory load's).
TEST(LoadShow, MemoryLoadMatchesFileLoad) {
    const std::vector<uint8_t> example = ExampleShow().Bytes();
    // Words 0 and 4 differ from the example's 20 and 0, so the header comparison also covers words
    // that do not place the area.
    std::vector<uint8_t> offsetArea = Header(9, 64 + 34, 64, 100, 3);
    offsetArea.resize(64, 0xEE);
    offsetArea.insert(offsetArea.end(), example.begin() + 20, example.end());
    std::vector<uint8_t> far = Header(1, 600, 500, 42, 7);
    far.resize(100, 0xAA);
    const std::pair<const char*, std::vector<uint8_t>> cases[] = {
        {"example", example},
        {"cut short", std::vector<uint8_t>(example.begin(), example.end() - 5)},
        {"header only", std::vector<uint8_t>(example.begin(), example.begin() + 20)},
        {"area elsewhere", offsetArea},
        {"area beyond the file", far},
        {"empty", {}},
        {"too short", std::vector<uint8_t>(example.begin(), example.begin() + 19)},
        {"backwards area", Header(20, 20, 40, 100, 0)},
    };
    TempDir dir;
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        const wxString path = dir.File("case.show");
        WriteBytes(path, bytes);
        dxShowFile fromFile;
        dxShowFile fromMemory;
        LogCapture fileLog;
        const int fileResult = fromFile.LoadShow(path);
        // Copied, because the same capture is cleared and used again for the memory load.
        const std::vector<LogCapture::Entry> fileEntries = fileLog.Entries();
        fileLog.Clear();
        const int memoryResult = LoadBytes(fromMemory, bytes, path);
        const std::vector<LogCapture::Entry>& memoryEntries = fileLog.Entries();

        EXPECT_EQ(memoryResult, fileResult);
        EXPECT_EQ(fromMemory.Header(), fromFile.Header());
        // The sizes must agree before the bytes are compared, since std::equal reads as many bytes
        // from the second show as the first one has. For an empty area it compares nothing, so
        // null pointers do no harm.
        ASSERT_EQ(fromMemory.RecordAreaSize(), fromFile.RecordAreaSize());
        EXPECT_EQ(fromMemory.Records() == nullptr, fromFile.Records() == nullptr);
        EXPECT_TRUE(std::equal(fromFile.Records(), fromFile.Records() + fromFile.RecordAreaSize(),
                               fromMemory.Records()));
        ASSERT_EQ(memoryEntries.size(), fileEntries.size()) << fileLog.Text();
        for (size_t i = 0; i < fileEntries.size(); ++i) {
            EXPECT_EQ(memoryEntries[i].level, fileEntries[i].level);
            EXPECT_EQ(memoryEntries[i].text, fileEntries[i].text);
        }
    }
}
