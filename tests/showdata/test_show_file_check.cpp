// The rule that tells a show file from a file that plainly is none: every
// show this project writes, and every prefix of one, still opens; text,
// images, programs, zeros and noise are refused with the reason.
#include <random>

#include <gtest/gtest.h>
#include <wx/filename.h>

#include "TestSupport.h"
#include "dxShowFileCheck.h"
#include "dxShowSynth.h"

using namespace testing_support;

namespace {

std::vector<uint8_t> HeaderBytes(uint32_t dataEnd, uint32_t dataOffset) {
    std::vector<uint8_t> bytes(20, 0);
    dxWriteU32(&bytes[4], dataEnd);
    dxWriteU32(&bytes[8], dataOffset);
    dxWriteU32(&bytes[12], 5000);
    return bytes;
}

wxString Reason(uint32_t dataEnd, uint32_t dataOffset, uint64_t fileLength) {
    return dxNotAShowReason(HeaderBytes(dataEnd, dataOffset).data(), fileLength);
}

wxString ResourcePath(const wxString& name) {
    wxFileName file(wxString::FromUTF8(__FILE__));
    file.RemoveLastDir();
    file.RemoveLastDir();
    file.AppendDir("resources");
    file.SetFullName(name);
    return file.GetFullPath();
}

void ExpectRefused(const std::vector<uint8_t>& bytes, const TempDir& dir) {
    WriteBytes(dir.File("not-a-show.show"), bytes);
    dxShowFile show;
    LogCapture log;
    EXPECT_EQ(show.LoadShow(dir.File("not-a-show.show")), -1);
    EXPECT_EQ(show.RecordAreaSize(), 0u);
    EXPECT_EQ(show.ShowLength(), 0u);
    EXPECT_NE(log.Text().find("not-a-show.show' is not a show file.\n"), std::string::npos)
        << log.Text();
}

}  // namespace

TEST(ShowFileCheck, HeaderAndLengthDecide) {
    struct Case {
        const char* name;
        uint32_t dataEnd, dataOffset;
        uint64_t fileLength;
        const char* refusal;  // part of the reason, or null when it may be a show
    };
    const Case cases[] = {
        {"empty file: the empty show", 0, 0, 0, nullptr},
        {"one byte", 0, 0, 1, "holds 1 bytes, fewer than the 20-byte header"},
        {"nineteen bytes", 0, 0, 19, "fewer than the 20-byte header"},
        {"saved empty show: 20 zero bytes", 0, 0, 20, nullptr},
        {"bare header keeping far words of an empty area", 9000, 9000, 20, nullptr},
        {"recording cut right behind its header", 90000, 20, 20, nullptr},
        {"bare header whose words place the area over it", 8, 0, 20, nullptr},
        {"bare header whose area ends before it begins", 20, 40, 20, "ends (offset 20) before"},
        {"area as the project writes it", 120, 20, 120, nullptr},
        {"area cut short", 120, 20, 57, nullptr},
        {"area cut at its first byte", 120, 64, 64, nullptr},
        {"area after a gap", 200, 64, 300, nullptr},
        {"area ends before it begins", 20, 40, 60, "ends (offset 20) before it begins (offset 40)"},
        {"zeros past the header", 0, 0, 21, "begin at offset 0, inside the 20-byte header"},
        {"area starting in the header", 100, 19, 100, "begin at offset 19, inside"},
        {"area one byte past the file", 200, 101, 100,
         "begin at offset 101, beyond the end of the 100-byte file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const wxString reason = Reason(c.dataEnd, c.dataOffset, c.fileLength);
        if (c.refusal == nullptr) {
            EXPECT_TRUE(reason.empty()) << reason;
        } else {
            EXPECT_NE(reason.Find(c.refusal), wxNOT_FOUND) << reason;
        }
    }
}

TEST(ShowFileCheck, FilesOfOtherKindsAreRefused) {
    TempDir dir;
    {
        SCOPED_TRACE("text");
        const std::string text =
            "# Notes for the show\nCue 1: house lights down\nCue 2: wash up at 50%\n";
        ExpectRefused(std::vector<uint8_t>(text.begin(), text.end()), dir);
    }
    {
        SCOPED_TRACE("PNG image");
        const std::vector<uint8_t> png = ReadBytes(ResourcePath("tavrin-edit.png"));
        ASSERT_GT(png.size(), 20u);
        ExpectRefused(png, dir);
    }
    {
        SCOPED_TRACE("ELF program");
        std::vector<uint8_t> elf = ReadBytes("/proc/self/exe");
        ASSERT_GT(elf.size(), 4096u);
        ASSERT_EQ(elf[1], 'E');
        elf.resize(4096);  // its header decides; the rest only takes time to write
        ExpectRefused(elf, dir);
    }
    for (size_t size : {21u, 64u, 4096u}) {
        SCOPED_TRACE(testing::Message() << size << " zero bytes");
        ExpectRefused(std::vector<uint8_t>(size, 0), dir);
    }
    std::mt19937 random(20261216);
    for (int i = 0; i < 40; ++i) {
        const size_t size = 20 + random() % 70000;
        SCOPED_TRACE(testing::Message() << "random file " << i << " of " << size << " bytes");
        std::vector<uint8_t> bytes(size);
        for (uint8_t& b : bytes) {
            b = uint8_t(random());
        }
        ExpectRefused(bytes, dir);
    }
}

// Every prefix of a generated show passes the rule; a spread of them loads,
// and what saving them writes loads again.
TEST(ShowFileCheck, EveryPrefixOfAGeneratedShowOpens) {
    dxSynthOptions options;
    options.seconds = 30;
    const std::vector<uint8_t> full = dxSynthShowBytes(options);
    ASSERT_GT(full.size(), 300000u);
    for (uint64_t length = 20; length <= full.size(); ++length) {
        const wxString reason = dxNotAShowReason(full.data(), length);
        ASSERT_TRUE(reason.empty()) << length << ": " << reason;
    }

    TempDir dir;
    const size_t step = full.size() / 11;
    for (size_t length = 20; length <= full.size(); length += (length < 60 ? 1 : step)) {
        SCOPED_TRACE(length);
        WriteBytes(dir.File("cut.show"),
                   std::vector<uint8_t>(full.begin(), full.begin() + ptrdiff_t(length)));
        dxShowFile show;
        LogCapture log;
        ASSERT_EQ(show.LoadShow(dir.File("cut.show")), 0) << log.Text();
        EXPECT_EQ(log.HasWarning(), length < full.size());
        const uint32_t t = show.ShowLength() / 2;
        for (auto [start, end] : {std::pair<uint32_t, uint32_t>{0, 0}, {t, show.ShowLength()}}) {
            ASSERT_TRUE(show.SaveShow(dir.File("saved.show"), start, end));
            dxShowFile again;
            EXPECT_EQ(again.LoadShow(dir.File("saved.show")), 0) << start << ".." << end;
        }
    }
}

// The empty show saved whole is a bare header; so is an empty area kept at
// offsets that lie past those 20 bytes.
TEST(ShowFileCheck, SavedEmptyShowsOpen) {
    TempDir dir;
    std::vector<uint8_t> far = HeaderBytes(9000, 9000);
    far.resize(9000, 0x55);
    WriteBytes(dir.File("far-empty.show"), far);
    for (const wxString& source : {wxString(), dir.File("far-empty.show")}) {
        SCOPED_TRACE(source);
        dxShowFile show;
        if (!source.empty()) {
            ASSERT_EQ(show.LoadShow(source), 0);
        }
        ASSERT_TRUE(show.SaveShow(dir.File("saved.show"), 0, 0));
        EXPECT_EQ(ReadBytes(dir.File("saved.show")).size(), 20u);
        dxShowFile again;
        EXPECT_EQ(again.LoadShow(dir.File("saved.show")), 0);
    }
}

// A bare header opens as a show without records and with its length,
// wherever its words place the area; only a recording cut right behind its
// header says that records are missing.
TEST(ShowFileCheck, BareHeadersOpenAsShowsWithoutRecords) {
    const struct {
        uint32_t dataEnd, dataOffset;
        bool warns;
    } cases[] = {{0, 0, false}, {20, 0, false}, {8, 0, false}, {20, 20, false}, {90000, 20, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dataEnd << ", " << c.dataOffset);
        dxShowFile show;
        LogCapture log;
        ASSERT_EQ(LoadShowBytes(show, HeaderBytes(c.dataEnd, c.dataOffset)), 0) << log.Text();
        EXPECT_EQ(show.RecordAreaSize(), 0u);
        EXPECT_EQ(show.ShowLength(), 5000u);
        EXPECT_EQ(log.HasWarning(), c.warns) << log.Text();
        EXPECT_FALSE(log.HasError()) << log.Text();
    }
}

// A refusal says what happened, then the reason as a sentence of its own.
TEST(ShowFileCheck, RefusalsSayWhatHappenedFirst) {
    const struct {
        const char* why;
        const char* message;
    } cases[] = {
        {"its record area ends (offset 9) before it begins (offset 20)",
         "'x.png' is not a show file.\nIts record area ends (offset 9) before it begins (offset "
         "20)."},
        {"It is empty.", "'x.png' is not a show file.\nIt is empty."},
        {"", "'x.png' is not a show file."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dxRefusalMessage("'x.png' is not a show file.", c.why), c.message) << c.why;
    }
}
