/*
 * Checks how a loaded show maps times to record offsets and what it writes when saved. Most tests
 * save the small example show into a temporary folder, then compare the bytes written or load them
 * again. An end time of 0 asks for the whole show; other ranges give an excerpt, made of a 20-byte
 * header, four raw frames with the levels at the start, the records from start up to but not
 * including end, and an end record. The later tests look at the file system instead: permissions,
 * where the temporary file is made, and symbolic links.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <wx/dir.h>
#include <wx/filefn.h>
#include <wx/filename.h>

#include "TestSupport.h"

using namespace testing_support;

namespace {

// Gives each test its own folder holding example.show, already loaded into m_show. Its record area
// has 34 bytes: a record at offset 0 for time 0, one at 15 for time 40, and the end record at 26,
// also at 40.
class ExampleFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ExampleShow().WriteTo(m_dir.File("example.show"));
        // A fatal failure in SetUp makes the test framework skip the test body, so no test runs on
        // a show that failed to load.
        ASSERT_EQ(m_show.LoadShow(m_dir.File("example.show")), 0);
    }
    wxString Out() const { return m_dir.File("out.show"); }

    TempDir m_dir;
    dxShowFile m_show;
};

// Only the first byte is range-checked by at(); the caller must see to it that the three bytes
// after it exist.
uint32_t Word(const std::vector<uint8_t>& bytes, size_t offset) {
    return dxReadU32(&bytes.at(offset));
}

// The level of flat channel c in an excerpt's snapshot.
int SnapshotLevel(const std::vector<uint8_t>& bytes, uint32_t c) {
    // Skips the 20-byte header, then whole frames of 520 bytes (8 of record header, 512 levels).
    // Channel 514 is level 2 of the second frame: 20 + 520 + 8 + 2 = 550.
    return bytes.at(20 + (c / 512) * 520 + 8 + c % 512);
}

}  // namespace

TEST_F(ExampleFixture, FindTimeFrameGivesTheFirstRecordAtOrAfterTheTime) {
    // Past the last record's time the answer stays at the end record's offset, 26, and does not
    // move on to the area's size, 34. At 40, which two records share, the earlier one wins.
    const std::pair<uint32_t, uint32_t> cases[] = {
        {0, 0}, {1, 15}, {39, 15}, {40, 15}, {41, 26}, {100, 26}, {4294967295u, 26},
    };
    for (auto [time, offset] : cases) {
        EXPECT_EQ(m_show.FindTimeFrame(time), offset) << "time " << time;
    }
    dxShowFile empty;
    EXPECT_EQ(empty.FindTimeFrame(0), 0u);
    EXPECT_EQ(empty.FindTimeFrame(50), 0u);
}

// Among records of equal time the first must be found, here the fourth record at 3 * 11 = 33 for
// times 1 to 10. Without an end record to fall back on, a time past the last record gives the size
// of the area, 55.
TEST(FindTimeFrame, DeltasOfZeroAndAMissingEndRecord) {
    dxShowBuilder builder;  // three records at 0, two at 10, no end record
    builder.Compressed(0, 0, {{0, 1}})
        .Compressed(0, 0, {{1, 1}})
        .Compressed(0, 0, {{2, 1}})
        .Compressed(10, 0, {{3, 1}})
        .Compressed(0, 0, {{4, 1}})
        .ShowLength(50);
    dxShowFile show;
    ASSERT_EQ(LoadShowBytes(show, builder.Bytes()), 0);
    const uint32_t record = 8 + 3;  // every record here: header, control, level, end
    EXPECT_EQ(show.FindTimeFrame(0), 0u);
    EXPECT_EQ(show.FindTimeFrame(1), 3 * record);
    EXPECT_EQ(show.FindTimeFrame(10), 3 * record);
    EXPECT_EQ(show.FindTimeFrame(11), show.RecordAreaSize());
}

// One range to save and what the file must hold. copiedOffset is where the copied records start in
// the show's area; it and firstDelta are not checked when no record is copied.
struct ExcerptCase {
    uint32_t start, end;
    size_t fileSize;  // 0: an empty file
    uint32_t copiedOffset;
    uint32_t firstDelta;
    std::map<uint32_t, int> snapshot;  // non-zero snapshot levels
};

// An excerpt without copied records has 20 + 4 * 520 + 8 = 2108 bytes; each copied record adds its
// own size, 15 for the first and 11 for the second. The show's own end record is not copied, as
// the excerpt gets one of its own. A range whose start is not before its end still succeeds and
// leaves an empty file.
TEST_F(ExampleFixture, ExcerptsHoldTheSnapshotAndTheRecordsFromStartToEnd) {
    const std::map<uint32_t, int> first = {{3, 128}, {4, 255}, {70, 64}};
    const std::map<uint32_t, int> both = {{3, 128}, {4, 255}, {70, 64}, {514, 16}};
    const ExcerptCase cases[] = {
        {30, 100, 2119, 15, 10, first},  // the record at 40 plays at 10
        {40, 100, 2119, 15, 0, first},   // the record exactly at start is copied
        {50, 100, 2108, 0, 0, both},     // nothing left but the end record
        {0, 30, 2123, 0, 0, first},      // the first record is copied too
        {0, 40, 2123, 0, 0, first},      // the record at 40 belongs to the next piece
        {0, 41, 2134, 0, 0, first},
        {150, 200, 2108, 0, 0, both},  // beyond the show: the levels at its end
        {100, 100, 0, 0, 0, {}},
        {70, 30, 0, 0, 0, {}},
    };
    for (const ExcerptCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << ".." << c.end);
        WriteBytes(Out(), {1, 2, 3});  // anything there is replaced
        ASSERT_TRUE(m_show.SaveShow(Out(), c.start, c.end));
        const std::vector<uint8_t> bytes = ReadBytes(Out());
        ASSERT_EQ(bytes.size(), c.fileSize);
        if (c.fileSize == 0) {
            continue;
        }
        EXPECT_EQ(Word(bytes, 0), 20u);
        EXPECT_EQ(Word(bytes, 4), uint32_t(c.fileSize));
        EXPECT_EQ(Word(bytes, 8), 20u);
        EXPECT_EQ(Word(bytes, 12), c.end - c.start);
        EXPECT_EQ(Word(bytes, 16), 0u);
        for (uint32_t u = 0; u < 4; ++u) {
            const size_t frame = 20 + u * 520;
            EXPECT_EQ(Word(bytes, frame), 0u);
            EXPECT_EQ(dxReadU16(&bytes[frame + 4]), 512);
            EXPECT_EQ(dxReadU16(&bytes[frame + 6]), 0x1200 + u);
        }
        // Only non-zero levels are collected, because the snapshot stores a channel that was never
        // set as 0 too.
        std::map<uint32_t, int> snapshot;
        for (uint32_t ch = 0; ch < 2048; ++ch) {
            if (SnapshotLevel(bytes, ch) != 0) {
                snapshot[ch] = SnapshotLevel(bytes, ch);
            }
        }
        EXPECT_EQ(snapshot, c.snapshot);
        const size_t copied = c.fileSize - 2108;
        if (copied > 0) {
            // Copied records follow the four frames at 20 + 4 * 520 = 2100. The first delta is
            // counted from the excerpt's start: the record at 40 in a piece from 30 gets 10.
            EXPECT_EQ(Word(bytes, 2100), c.firstDelta);
            // Apart from the first delta, the records are the show's bytes.
            EXPECT_TRUE(std::equal(bytes.begin() + 2104, bytes.begin() + 2100 + copied,
                                   m_show.Records() + c.copiedOffset + 4));
        }
        // The end record is all zeros, delta included, so it adds no time after the last record.
        EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 8, bytes.end()), std::vector<uint8_t>(8, 0));
    }
}

TEST_F(ExampleFixture, ExcerptLoadsBackWithTheCopiedRecordInPlace) {
    ASSERT_TRUE(m_show.SaveShow(Out(), 30, 100));
    dxShowFile excerpt;
    ASSERT_EQ(excerpt.LoadShow(Out()), 0);
    EXPECT_EQ(excerpt.ShowLength(), 70u);
    // LevelsAt gives the levels before the asked time, so a record at 10 first shows at 11.
    EXPECT_EQ(LevelsAt(excerpt, 10)[514], 0);   // the snapshot before the record
    EXPECT_EQ(LevelsAt(excerpt, 11)[514], 16);  // played at 40 in the show, 10 here
    EXPECT_EQ(LevelsAt(excerpt, 11)[4], 255);
    EXPECT_EQ(LevelsAt(excerpt, 11)[5], 0);  // the snapshot writes unset as 0
}

TEST_F(ExampleFixture, WholeSaveWritesTheFileAsLoaded) {
    // With an end of 0 the start is ignored, even the largest possible one.
    for (uint32_t start : {0u, 30u, 4294967295u}) {
        ASSERT_TRUE(m_show.SaveShow(Out(), start, 0));
        EXPECT_EQ(ReadBytes(Out()), ReadBytes(m_dir.File("example.show")));
    }
    // Saving over the very file that is loaded works and changes nothing
    // in memory.
    ASSERT_TRUE(m_show.SaveShow(m_dir.File("example.show"), 30, 100));
    EXPECT_EQ(ReadBytes(m_dir.File("example.show")).size(), 2119u);
    EXPECT_EQ(m_show.ShowLength(), 100u);
    EXPECT_EQ(m_show.RecordAreaSize(), 34u);
    EXPECT_EQ(m_show.FindTimeFrame(41), 26u);
}

TEST(SaveShow, WholeSaveOfAnEmptyShowIsTwentyZeroBytes) {
    TempDir dir;
    dxShowFile empty;
    ASSERT_TRUE(empty.SaveShow(dir.File("empty.show"), 0, 0));
    EXPECT_EQ(ReadBytes(dir.File("empty.show")), std::vector<uint8_t>(20, 0));
}

// Loads a file whose area lies at 40 behind a gap. The whole save must drop the gap and adjust the
// two words that place the area, its end going from 74 to 54, while the other three header words
// are kept.
TEST(SaveShow, WholeSaveMovesAnAreaToOffsetTwenty) {
    TempDir dir;
    const std::vector<uint8_t> area = ExampleShow().Area();
    // The filler makes any gap byte that slips into the saved file show up in the comparison.
    std::vector<uint8_t> bytes(40 + area.size(), 0xCC);
    std::copy(area.begin(), area.end(), bytes.begin() + 40);
    dxWriteU32(&bytes[0], 9);
    dxWriteU32(&bytes[4], uint32_t(40 + area.size()));
    dxWriteU32(&bytes[8], 40);
    dxWriteU32(&bytes[12], 100);
    dxWriteU32(&bytes[16], 3);
    dxShowFile show;
    ASSERT_EQ(LoadShowBytes(show, bytes), 0);
    ASSERT_TRUE(show.SaveShow(dir.File("out.show"), 0, 0));

    std::vector<uint8_t> expected(20 + area.size());
    const uint32_t words[] = {9, uint32_t(20 + area.size()), 20, 100, 3};
    for (int i = 0; i < 5; ++i) {
        dxWriteU32(&expected[4 * i], words[i]);
    }
    std::copy(area.begin(), area.end(), expected.begin() + 20);
    EXPECT_EQ(ReadBytes(dir.File("out.show")), expected);
}

TEST(SaveShow, KeepsThePermissionsOfTheFileItReplaces) {
    TempDir dir;
    ExampleShow().WriteTo(dir.File("a.show"));
    dxShowFile show;
    ASSERT_EQ(show.LoadShow(dir.File("a.show")), 0);
    // 0640 differs from the 0644 a new file gets below, so a mode that was not carried over would
    // be noticed.
    ASSERT_EQ(chmod(dir.File("a.show").fn_str(), 0640), 0);
    ASSERT_TRUE(show.SaveShow(dir.File("a.show"), 0, 0));
    struct stat st;
    ASSERT_EQ(stat(dir.File("a.show").fn_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    // A fixed mask makes the expected mode independent of the environment: 0666 without 022 is
    // 0644. The mask belongs to the whole process, so the old one is put back.
    const mode_t mask = umask(022);
    ASSERT_TRUE(show.SaveShow(dir.File("new.show"), 0, 0));
    umask(mask);
    ASSERT_EQ(stat(dir.File("new.show").fn_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

// A bare file name is saved through a temporary file in the working folder,
// never in the system's temporary folder: from there the rename would cross
// file systems (here /dev/shm against the test folder) and fail, or worse,
// turn into a copy over the target.
TEST_F(ExampleFixture, BareFileNameSavesBesideItself) {
    struct stat shm, here;
    ASSERT_EQ(stat("/dev/shm", &shm), 0) << "needs /dev/shm as a second file system";
    ASSERT_EQ(stat(m_dir.Path().fn_str(), &here), 0);
    // On a single file system a rename out of the other folder would succeed and the test would
    // prove nothing.
    ASSERT_NE(shm.st_dev, here.st_dev);
    char otherTmp[] = "/dev/shm/tavrin-tmp-XXXXXX";
    ASSERT_NE(mkdtemp(otherTmp), nullptr);

    const wxString previousFolder = wxGetCwd();
    const char* previousTmp = getenv("TMPDIR");
    // Copied because setenv may invalidate the text getenv pointed to; afterwards previousTmp only
    // tells whether the variable was set.
    const std::string keptTmp = previousTmp ? previousTmp : "";
    setenv("TMPDIR", otherTmp, 1);
    ASSERT_TRUE(wxSetWorkingDirectory(m_dir.Path()));
    // The result is kept and checked later, so that the working folder and TMPDIR, which later
    // tests in this process share, are restored even when saving fails.
    const bool saved = m_show.SaveShow("bare.show", 30, 100);
    wxSetWorkingDirectory(previousFolder);
    if (previousTmp) {
        setenv("TMPDIR", keptTmp.c_str(), 1);
    } else {
        unsetenv("TMPDIR");
    }
    // Must be read before the folder is removed on the next line.
    const bool otherTmpEmpty = wxDir(otherTmp).IsOpened() && !wxDir(otherTmp).HasFiles();
    wxFileName::Rmdir(otherTmp, wxPATH_RMDIR_RECURSIVE);

    EXPECT_TRUE(saved);
    EXPECT_TRUE(otherTmpEmpty);
    EXPECT_EQ(ReadBytes(m_dir.File("bare.show")).size(), 2119u);
    // The exact list also shows that no temporary file stays behind.
    EXPECT_EQ(m_dir.Entries(), std::vector<wxString>({"bare.show", "example.show"}));
}

TEST_F(ExampleFixture, SavingThroughALinkReplacesTheFileItPointsTo) {
    WriteBytes(m_dir.File("real.show"), {1, 2, 3});
    // The link's target is relative and resolves against the folder of the link, not the working
    // folder.
    ASSERT_EQ(symlink("real.show", m_dir.File("link.show").fn_str()), 0);
    ASSERT_TRUE(m_show.SaveShow(m_dir.File("link.show"), 0, 0));
    struct stat st;
    // lstat looks at the link itself, where stat would follow it and could not tell whether the
    // save had replaced it by a plain file.
    ASSERT_EQ(lstat(m_dir.File("link.show").fn_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ReadBytes(m_dir.File("real.show")), ReadBytes(m_dir.File("example.show")));
    EXPECT_EQ(m_dir.Entries(), std::vector<wxString>({"example.show", "link.show", "real.show"}));
}
