// Import of OLA show files and FSEQ sequences, export to both, and the show
// encoder they share: levels checked against a model of the source at every
// time that matters, hostile input against the error it must name.
#include <sys/statvfs.h>
#include <unistd.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <string>

#include <gtest/gtest.h>
#include <wx/dir.h>
#include <wx/filename.h>

#include "../../fuzz/ExchangeChecks.h"
#include "TestSupport.h"
#include "dxFseqFile.h"
#include "dxInputFile.h"
#include "dxOlaShow.h"
#include "dxShowEncoder.h"
#include "dxShowExchange.h"
#include "dxShowFileChannelWalker.h"
#include "dxShowSynth.h"

using namespace testing_support;

namespace {

// Free bytes where `folder` lies: the refusal of a file too large for the
// disk is checked only where the disk is smaller than that file.
uint64_t FreeBytes(const wxString& folder) {
    // The `struct` keyword is needed because the function statvfs carries the same name as the
    // type.
    struct statvfs fs;
    // f_bfree counts blocks of f_frsize bytes, and it includes those reserved for the superuser,
    // so the result can be higher than what a normal user may write. A failed call gives 0, which
    // makes the caller run its check rather than skip it.
    return statvfs(folder.utf8_str(), &fs) == 0 ? uint64_t(fs.f_bfree) * fs.f_frsize : 0;
}

constexpr uint32_t kChannels = dxShowFile::kChannels;

std::vector<uint8_t> Bytes(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Returns void because ASSERT_EQ leaves the function with a plain return. That return ends this
// helper and not the test, so after a failed load the caller goes on with whatever `show` then
// holds.
void Load(const std::vector<uint8_t>& bytes, dxShowFile& show) {
    ASSERT_EQ(show.LoadShowFromMemory(bytes.data(), bytes.size(), "imported"), 0);
}

// Timed levels of flat channels, as a source gives them.
struct Event {
    uint32_t time;
    // A flat 0-based channel, universe index * 512 + channel in the universe: 513 is the second
    // channel of universe 2. levels[k] belongs to channel first + k.
    uint32_t first;
    std::vector<uint8_t> levels;
};

// The source's levels at `time`: those of every event before it.
std::vector<int> ModelAt(const std::vector<Event>& events, uint32_t time) {
    // -1 marks a channel without a level, as LevelsAt gives it, so that a channel set to 0 and one
    // that was not set compare as different.
    std::vector<int> levels(kChannels, -1);
    for (const Event& e : events) {
        // Strictly before: an event at 25 shows at 26 and not yet at 25, the rule by which the
        // walker replays records. Stopping at the first later event needs `events` in time order;
        // of several events on one channel the last one wins.
        if (e.time >= time) {
            break;
        }
        for (size_t k = 0; k < e.levels.size() && e.first + k < kChannels; ++k) {
            levels[e.first + k] = e.levels[k];
        }
    }
    return levels;
}

// Every record of a show area: (time, type, payload length).
struct RecordInfo {
    // Absolute time in ms: the sum of the deltas up to and including this record.
    uint32_t time;
    uint16_t type;
    uint16_t length;
};
std::vector<RecordInfo> Records(const std::vector<uint8_t>& show) {
    std::vector<RecordInfo> out;
    uint32_t time = 0;
    // A record is an 8-byte header (u32 delta, u16 payload length, u16 type) and then its payload.
    // The loop stops when fewer than 8 bytes are left, and it lists the end record as well, which
    // is why the expected lists below close with one of type 0.
    for (size_t p = dxShowFile::kHeaderSize; p + 8 <= show.size();) {
        time += dxReadU32(&show[p]);
        out.push_back({time, dxReadU16(&show[p + 6]), dxReadU16(&show[p + 4])});
        p += 8 + dxReadU16(&show[p + 4]);
    }
    return out;
}

// ---------------------------------------------------------------------------
// The encoder

TEST(ShowEncoder, ReplaysTheSourceLevelsAtEveryTime) {
    // Random frames: partial and whole universes, repeats, several events at
    // one time, and gaps longer than the key interval.
    std::mt19937 random(7);
    // The events go both to the encoder and to ModelAt, so the test compares two independent ways
    // to the same levels. The fixed seed makes a failure repeatable.
    std::vector<Event> events;
    uint32_t time = 0;
    for (int i = 0; i < 300; ++i) {
        // Events 49, 99, 149 and so on come 12 s after the one before, longer than the 10 s
        // between keys. Of the others about a third share the time of their predecessor, and the
        // rest follow within 39 ms.
        time += i % 50 == 49 ? 12000 : random() % 3 == 0 ? 0 : random() % 40;
        Event e{time, uint32_t(random() % 4) * 512, {}};
        // Kind 0 is a whole universe, kind 1 its first 1 to 30 channels, kind 2 a run of 1 to 12
        // channels somewhere inside it, and kind 3 an event without levels.
        const uint32_t kind = random() % 4;
        const uint32_t count = kind == 0 ? 512 : kind == 1 ? 1 + random() % 30 : 0;
        // The offset is at most 499 and the run at most 12 long, so the run ends at channel index
        // 510 or before and stays within its universe.
        e.first += kind == 2 ? random() % 500 : 0;
        e.levels.resize(kind == 2 ? 1 + random() % 12 : count);
        for (uint8_t& level : e.levels) {
            // About a third of the levels are forced to 0, so that channels often go to 0, which
            // the show has to keep apart from having no level.
            level = uint8_t(random() % 3 == 0 ? 0 : random());
        }
        events.push_back(e);
    }
    dxShowEncoder encoder;
    for (const Event& e : events) {
        encoder.Set(e.time, e.first, e.levels.data(), uint32_t(e.levels.size()));
    }
    const std::vector<uint8_t> bytes = encoder.Finish(time + 40);
    dxShowFile show;
    Load(bytes, show);
    EXPECT_EQ(show.ShowLength(), time + 40);
    for (const Event& e : events) {
        // At e.time the event itself must not show yet; one ms later it must, together with the
        // other events of the same moment.
        for (const uint32_t t : {e.time, e.time + 1}) {
            if (t == 0) {
                continue;  // the walker applies the first record at 0 whatever its time
            }
            SCOPED_TRACE(t);
            ASSERT_EQ(LevelsAt(show, t), ModelAt(events, t));
        }
    }
}

// Room reserved for the records changes nothing in the show, whether they
// fit it or spill past it into more pieces (over 8 MiB of records here).
TEST(ShowEncoder, ReservedRoomGivesTheSameShow) {
    // Seeds its own generator, so that each call encodes the same levels and the reserved size is
    // the one thing that differs between the results.
    const auto encode = [](uint64_t reserve) {
        dxShowEncoder encoder;
        // 0 means that Reserve is not called at all, which gives the show the other two are
        // compared with.
        if (reserve > 0) {
            encoder.Reserve(reserve);
        }
        std::mt19937 random(7);
        std::vector<uint8_t> levels(kChannels);
        for (uint32_t frame = 0; frame < 10000; ++frame) {
            for (uint8_t& level : levels) {
                // About one channel in four draws a new level and the others keep theirs from the
                // frame before, so each frame has plenty of changes scattered over the universes
                // and the records grow large.
                level = random() % 4 == 0 ? uint8_t(random()) : level;
            }
            encoder.Set(frame * 25, 0, levels.data(), kChannels);
        }
        return encoder.Finish(10000 * 25);
    };
    const std::vector<uint8_t> plain = encode(0);
    // Guards the test itself: with a smaller show the case that spills into more pieces would no
    // longer be reached, and the comparisons below would pass without checking it.
    ASSERT_GT(plain.size(), size_t(8) << 20);
    // The size of the finished show includes its header, so the records fit this reserve; with
    // 1000 bytes they outgrow it early on.
    EXPECT_EQ(encode(plain.size()), plain);
    EXPECT_EQ(encode(1000), plain);
}

TEST(ShowEncoder, WritesChangesOnlyWithAKeyEveryTenSeconds) {
    std::vector<uint8_t> full(512, 9);
    dxShowEncoder encoder;
    encoder.Set(0, 0, full.data(), 512);         // universe 1: whole
    encoder.Set(0, 512, full.data(), 3);         // universe 2: three channels
    for (uint32_t t = 25; t < 12000; t += 25) {  // nothing changes ...
        encoder.Set(t, 0, full.data(), 512);
    }
    const uint8_t two[2] = {1, 2};
    encoder.Set(12000, 100, two, 2);  // ... until two channels do
    std::vector<uint8_t> others(512, 200);
    encoder.Set(12025, 0, others.data(), 512);
    // Finish is given 12050, yet the end record is expected at 12025, the time of the last frame:
    // the length of the show does not move the end record. No key falls between 10000 and 12025,
    // since the next one would be due 10 s after the last.
    const std::vector<RecordInfo> records = Records(encoder.Finish(12050));

    // At 0 a raw frame for the whole universe, a compressed one for the
    // partial; at 10000 both keyed again; at 12000 the two channels; at
    // 12025 a raw frame, smaller than naming 512 changed channels.
    const uint16_t raw0 = 0x1200, comp0 = 0x1100, comp1 = 0x1101;
    // Columns are time, type and payload length. The low byte of the type is the universe counted
    // from 0, so 0x1101 is a compressed frame for universe 2. The records of one moment come in
    // universe order.
    const std::vector<std::tuple<uint32_t, uint16_t, uint16_t>> expected = {
        {0, raw0, 512},    {0, comp1, 5},      {10000, raw0, 512}, {10000, comp1, 5},
        {12000, comp0, 5}, {12025, raw0, 512}, {12025, 0, 0}};
    // Must stop the test on a mismatch, since the loop below uses one index for both lists.
    ASSERT_EQ(records.size(), expected.size());
    for (size_t r = 0; r < records.size(); ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(records[r].time, std::get<0>(expected[r]));
        EXPECT_EQ(records[r].type, std::get<1>(expected[r]));
        EXPECT_EQ(records[r].length, std::get<2>(expected[r]));
    }
}

// ---------------------------------------------------------------------------
// OLA show files

struct OlaFrame {
    uint32_t line, universe;
    uint64_t time;
    std::vector<uint8_t> levels;
};

// Runs the reader over `text` under the name in.ola, which the error checks below look for. Frames
// are copied into `frames` when it is given; without it just the result counts.
dxOlaReadResult ReadOla(const std::string& text, std::vector<OlaFrame>* frames = nullptr) {
    const std::vector<uint8_t> bytes = Bytes(text);
    return dxReadOlaShow(
        bytes.data(), bytes.size(), "in.ola",
        [&](uint32_t line, uint32_t universe, uint64_t time, const uint8_t* levels, uint32_t count,
            size_t) {
            if (frames) {
                frames->push_back({line, universe, time, {levels, levels + count}});
            }
            return true;
        });
}

TEST(OlaShow, ReadsFramesAndWaitsAsTheRecorderPlaysThem) {
    std::vector<OlaFrame> frames;
    // A partial frame with a trailing comma, CRLF line ends, a wait of 0.
    const dxOlaReadResult read =
        ReadOla("OLA Show\r\n1 0,5,255,\r\n463\r\n3 7\r\n0\n1 \n100\n", &frames);
    ASSERT_TRUE(read.ok) << read.error;
    ASSERT_EQ(frames.size(), 3u);
    // The comma at the end of the line opens a fourth level, which reads as 0.
    EXPECT_EQ(frames[0].levels, (std::vector<uint8_t>{0, 5, 255, 0}));
    EXPECT_EQ(frames[1].universe, 3u);
    // Times are the running sum of the waits: the first frame plays at 0, this one after 463 ms,
    // and the third at the same 463 because the wait between them is 0.
    EXPECT_EQ(frames[1].time, 463u);
    EXPECT_EQ(frames[1].line, 4u);
    EXPECT_EQ(frames[2].time, 463u);
    // A universe number followed by a space and nothing else is a valid frame that sets no
    // channel.
    EXPECT_TRUE(frames[2].levels.empty());
    EXPECT_EQ(read.length, 563u);  // the last frame plus the wait after it

    // Without a wait after the last frame (or with a wait of 0), the last
    // frame lasts the median of the waits above 0; 25 ms without any.
    const struct {
        const char* text;
        uint64_t length;
    } lengths[] = {
        {"OLA Show\n1 1\n40\n1 2\n", 80},
        {"OLA Show\n1 1\n40\n1 2\n0\n", 80},
        {"OLA Show\n1 1\n", 25},
        {"OLA Show\n1 1\n0\n2 1\n40\n1 2\n0\n2 2\n30\n1 3\n0\n2 3\n", 100},
        {"OLA Show\n1 1\n10\n1 1\n5000\n1 1\n10\n1 1\n", 5030},
    };
    // Fourth text: the waits are 0, 40, 0, 30 and 0, the last frame plays at 70, and of 30 and 40
    // the lower is taken as the median, so 70 + 30 = 100. Fifth text: the waits are 10, 5000 and
    // 10, the last frame plays at 5020 and lasts 10, which gives 5030; a mean would let the one
    // long pause stretch the end.
    for (const auto& c : lengths) {
        SCOPED_TRACE(c.text);
        const dxOlaReadResult read = ReadOla(c.text);
        // Covers the second text too: a final wait of 0 counts as no trailing wait.
        EXPECT_FALSE(read.trailingWait);
        EXPECT_EQ(read.length, c.length);
    }
    // A blank line ends the show, with a warning when more follows.
    const dxOlaReadResult blank = ReadOla("OLA Show\n1 1\n40\n\n1 2\n");
    EXPECT_TRUE(blank.ok);
    EXPECT_EQ(blank.frames, 1u);
    EXPECT_NE(blank.warning.Find("line 4"), wxNOT_FOUND) << blank.warning;
}

TEST(OlaShow, RefusesBadLinesNamingThem) {
    // A frame line for universe 1 with one level too many: the first 0 is in the opening text and
    // the loop adds 512 more. The case with a trailing comma cuts the last \",0\" off, which
    // leaves 512 levels, and then the bare comma opens number 513.
    const std::string levels513 = [] {
        std::string s = "1 0";
        for (int i = 1; i < 513; ++i) {
            s += ",0";
        }
        return s;
    }();
    const struct {
        const char* what;
        std::string text;
        // The start of the expected message, not the whole of it. Messages count both lines and
        // levels from 1, so in \"1 1,256\" the level 256 is number 2.
        const char* message;
    } cases[] = {
        {"header", "OLA show\n1 1\n", "line 1: not an OLA show"},
        {"level over 255", "OLA Show\n1 1,256\n", "line 2: level 2 is 256, over 255"},
        {"513 levels", "OLA Show\n" + levels513 + "\n", "line 2: more than 512 levels"},
        {"512 levels and a trailing comma",
         "OLA Show\n" + levels513.substr(0, levels513.size() - 2) + ",\n",
         "line 2: more than 512 levels"},
        {"missing wait", "OLA Show\n1 1\n2 3\n", "line 3: a wait in ms was expected"},
        {"negative wait", "OLA Show\n1 1\n-5\n1 2\n", "line 3: the wait '-5' is negative"},
        {"text wait", "OLA Show\n1 1\nsoon\n", "line 3: the wait 'soon' is not a whole number"},
        {"wait past 32 bits", "OLA Show\n1 1\n4294967296\n", "line 3: the wait"},
        {"level not a number", "OLA Show\n1 1,x2\n", "line 2: level 2 ('x2') is not"},
        {"empty level", "OLA Show\n1 1,,2\n", "line 2: level 2 is empty"},
        {"universe not a number", "OLA Show\nu1 1\n", "line 2: the universe"},
        {"no levels part", "OLA Show\n1 1\n20\n7\n", "line 4: expected a frame"},
        {"two spaces", "OLA Show\n1  1\n", "line 2: a frame line holds one space"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const dxOlaReadResult read = ReadOla(c.text);
        EXPECT_FALSE(read.ok);
        // The file name is put directly in front of the message, so the check also fails if the
        // error leaves the name out or puts other words between the two.
        EXPECT_NE(read.error.Find(wxString("'in.ola' ") + c.message), wxNOT_FOUND) << read.error;
    }
}

TEST(OlaImport, MapsTheFirstFourUniversesAndCountsTheRest) {
    // Levels 1 to 6 mark the frames in file order. They play at 0, 10, 20, 30, 40 and 50 ms, and
    // the wait after the last one ends the show at 60.
    const std::string text = "OLA Show\n9 1\n10\n2 2\n10\n5 3\n10\n7 4\n10\n3 5\n10\n9 6\n10\n";
    const std::vector<uint8_t> bytes = Bytes(text);
    {
        // Universes 2, 3, 5 and 7 become 1 to 4; the two frames of 9 go.
        const dxImportResult result = dxImportShow(bytes.data(), bytes.size(), "in.ola", {});
        ASSERT_TRUE(result.ok) << result.error;
        ASSERT_EQ(result.warnings.size(), 1u);
        EXPECT_NE(result.warnings[0].Find("2 frames of universe(s) 9 left out"), wxNOT_FOUND)
            << result.warnings[0];
        dxShowFile show;
        Load(result.show, show);
        EXPECT_EQ(show.ShowLength(), 60u);
        const std::vector<int> at = LevelsAt(show, 60);
        // The universes are ordered by number and not by where they first appear: 2, 3, 5 and 7
        // hold levels 2, 5, 3 and 4. Universe 9 opens the file and is still the one left out.
        EXPECT_EQ((std::vector<int>{at[0], at[512], at[1024], at[1536]}),
                  (std::vector<int>{2, 5, 3, 4}));
    }
    {
        dxImportOptions options;
        // Naming the universes sets their places as well: 9 becomes the show's universe 1 and 7
        // its universe 2, in the order given and not by number.
        options.universes = {9, 7};
        const dxImportResult result = dxImportShow(bytes.data(), bytes.size(), "in.ola", options);
        ASSERT_TRUE(result.ok) << result.error;
        dxShowFile show;
        Load(result.show, show);
        // Universe 9's levels: 1 until its second frame at 50 ms, then 6.
        EXPECT_EQ(LevelsAt(show, 50)[0], 1);
        EXPECT_EQ(LevelsAt(show, 51)[0], 6);
        EXPECT_EQ(LevelsAt(show, 60)[512], 4);
        // Two universes were asked for, so the show's third one stays without levels instead of
        // being filled from the rest of the file.
        EXPECT_EQ(LevelsAt(show, 60)[1024], -1);
    }
}

TEST(OlaImport, KeepsTheLastFrameOfEachUniverseOfARecording) {
    // As the recorder writes a live recording: waits of 0 between the
    // universes of one moment, jitter, and no wait after the last frame.
    const std::string text =
        "OLA Show\n1 10,11\n0\n2 20\n0\n3 30\n41\n1 12,13\n0\n2 21\n39\n3 31\n0\n"
        "1 14,15\n40\n2 22\n0\n3 32\n";
    // The moments are 0, 41, 80 and 120 ms. Universe 1 plays at 0, 41 and 80, universe 2 at 0, 41
    // and 120, and universe 3 at 0, 80 and 120.
    const std::vector<uint8_t> bytes = Bytes(text);
    const dxImportResult result = dxImportShow(bytes.data(), bytes.size(), "rec.ola", {});
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_TRUE(result.warnings.empty());
    dxShowFile show;
    Load(result.show, show);
    // The last frames play at 120 ms; the median wait above 0 is 40.
    EXPECT_EQ(show.ShowLength(), 160u);
    const std::vector<int> end = LevelsAt(show, show.ShowLength());
    EXPECT_EQ((std::vector<int>{end[0], end[1], end[512], end[1024]}),
              (std::vector<int>{14, 15, 22, 32}));
    // At 120 itself the frames of that moment are not in yet: universes 2 and 3 still show 21 and
    // 31, while universe 1 has had its last frame since 80.
    const std::vector<int> before = LevelsAt(show, 120);
    EXPECT_EQ((std::vector<int>{before[0], before[1], before[512], before[1024]}),
              (std::vector<int>{14, 15, 21, 31}));
}

// ---------------------------------------------------------------------------
// FSEQ sequences, built here byte by byte

struct FseqLayout {
    uint8_t major = 2;
    uint8_t compression = kFseqCompressNone;
    uint32_t channels = 0;  // per frame in the file
    uint8_t step = 25;
    // Matters for compressed files alone; without compression the frames are written one after
    // another and there are no blocks.
    uint32_t framesPerBlock = 3;
    uint32_t emptyBlockSlots = 0;  // unused table entries after the blocks
    // Pairs of first channel (0-based) and channel count. BuildFseq writes them without checking
    // that the counts add up to `channels`, and one of the refusal cases depends on that.
    std::vector<std::pair<uint32_t, uint32_t>> ranges;
};

FseqLayout Layout(uint8_t major, uint8_t compression, uint32_t channels, uint8_t step = 25,
                  uint32_t framesPerBlock = 3, uint32_t emptyBlockSlots = 0) {
    FseqLayout layout;
    layout.major = major;
    layout.compression = compression;
    layout.channels = channels;
    layout.step = step;
    layout.framesPerBlock = framesPerBlock;
    layout.emptyBlockSlots = emptyBlockSlots;
    return layout;
}

std::vector<uint8_t> Compress(uint8_t compression, const std::vector<uint8_t>& raw) {
    std::vector<uint8_t> out;
    if (compression == kFseqCompressZstd) {
        // The buffer gets the worst-case size first and is then cut to the length the compressor
        // returns, as the block table has to hold the exact size.
        out.resize(ZSTD_compressBound(raw.size()));
        out.resize(ZSTD_compress(out.data(), out.size(), raw.data(), raw.size(), 1));
    } else {
        // Read and written by compress2: the room in the buffer going in, the bytes used coming
        // out.
        uLongf length = compressBound(raw.size());
        out.resize(length);
        EXPECT_EQ(compress2(out.data(), &length, raw.data(), raw.size(), 6), Z_OK);
        out.resize(length);
    }
    return out;
}

// `frames`: each `layout.channels` bytes.
std::vector<uint8_t> BuildFseq(const FseqLayout& layout,
                               const std::vector<std::vector<uint8_t>>& frames) {
    // A version 1 header is a fixed 28 bytes. The fields for compression, blocks and ranges are
    // skipped for it, so a version 1 layout has to be uncompressed and without ranges.
    const bool v1 = layout.major == 1;
    std::vector<std::vector<uint8_t>> blocks;
    std::vector<uint32_t> firstFrames;
    if (layout.compression != kFseqCompressNone) {
        // The last block takes what is left: 10 frames at 3 per block give blocks of 3, 3, 3 and 1
        // frames, which start at frames 0, 3, 6 and 9.
        for (size_t f = 0; f < frames.size(); f += layout.framesPerBlock) {
            std::vector<uint8_t> raw;
            for (size_t g = f; g < std::min(frames.size(), f + layout.framesPerBlock); ++g) {
                raw.insert(raw.end(), frames[g].begin(), frames[g].end());
            }
            blocks.push_back(Compress(layout.compression, raw));
            firstFrames.push_back(uint32_t(f));
        }
    }
    // Empty slots count as table entries, both for the size of the header and in the count byte.
    // They stay all zero, because the loop below fills in the real blocks only.
    const uint32_t slots = uint32_t(blocks.size()) + layout.emptyBlockSlots;
    // A version 2 header is 32 fixed bytes, 8 per table entry and 6 per range. With two blocks and
    // no ranges that is 32 + 16 = 48, the offset at which the refusal test expects block 0.
    const size_t header = v1 ? 28 : 32 + slots * 8 + layout.ranges.size() * 6;
    std::vector<uint8_t> file(header, 0);
    std::memcpy(file.data(), "PSEQ", 4);
    // Offset 4 holds where the frame data starts; here that is right after the header. The minor
    // version at offset 6 stays 0.
    dxWriteU16(&file[4], uint16_t(header));
    file[7] = layout.major;
    dxWriteU16(&file[8], uint16_t(header));
    dxWriteU32(&file[10], layout.channels);
    dxWriteU32(&file[14], uint32_t(frames.size()));
    file[18] = layout.step;
    if (!v1) {
        file[20] = layout.compression;
        // The counts of table entries and of ranges are one byte each, so a layout must stay at
        // 255 or below for both.
        file[21] = uint8_t(slots);
        file[22] = uint8_t(layout.ranges.size());
        for (size_t b = 0; b < blocks.size(); ++b) {
            // A table entry is the block's first frame and then its compressed length. Blocks have
            // no offset of their own: the start of a block follows from the lengths of those
            // before it.
            dxWriteU32(&file[32 + b * 8], firstFrames[b]);
            dxWriteU32(&file[32 + b * 8 + 4], uint32_t(blocks[b].size()));
        }
        for (size_t r = 0; r < layout.ranges.size(); ++r) {
            // The ranges follow the whole table, empty slots included. Start and count take three
            // bytes each, lowest byte first: 600 is 0x000258 and is written as 58 02 00.
            uint8_t* p = &file[32 + slots * 8 + r * 6];
            for (int i = 0; i < 3; ++i) {
                p[i] = uint8_t(layout.ranges[r].first >> (8 * i));
                p[3 + i] = uint8_t(layout.ranges[r].second >> (8 * i));
            }
        }
    }
    if (layout.compression == kFseqCompressNone) {
        for (const auto& frame : frames) {
            file.insert(file.end(), frame.begin(), frame.end());
        }
    } else {
        for (const auto& block : blocks) {
            file.insert(file.end(), block.begin(), block.end());
        }
    }
    return file;
}

// Frames whose level at channel c of frame f is a simple function of both.
std::vector<std::vector<uint8_t>> PatternFrames(uint32_t count, uint32_t channels) {
    std::vector<std::vector<uint8_t>> frames(count, std::vector<uint8_t>(channels));
    for (uint32_t f = 0; f < count; ++f) {
        for (uint32_t c = 0; c < channels; ++c) {
            // Most channels hold still for a few frames, as real ones do.
            frames[f][c] = uint8_t((c * 7 + (f / (1 + c % 4)) * 31) & 0xFF);
        }
    }
    return frames;
}

TEST(FseqImport, EveryVersionAndCompressionGivesTheFrameLevels) {
    const uint32_t channels = 1100;  // universes 1 and 2 whole, 3 in part
    const auto frames = PatternFrames(10, channels);
    const struct {
        const char* what;
        FseqLayout layout;
    } cases[] = {
        {"version 1", Layout(1, kFseqCompressNone, channels)},
        {"version 2 uncompressed", Layout(2, kFseqCompressNone, channels)},
        {"version 2 zstd", Layout(2, kFseqCompressZstd, channels, 25, 3)},
        {"version 2 zlib", Layout(2, kFseqCompressZlib, channels, 25, 4)},
        {"zstd with unused block slots", Layout(2, kFseqCompressZstd, channels, 25, 5, 3)},
    };
    // The levels are the same in all five cases; only the container changes. With 10 frames,
    // blocks of 3 and of 4 leave a shorter last block, while blocks of 5 come out even and are
    // followed by three empty table entries.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> file = BuildFseq(c.layout, frames);
        const dxImportResult result = dxImportShow(file.data(), file.size(), "in.fseq", {});
        ASSERT_TRUE(result.ok) << result.error;
        dxShowFile show;
        Load(result.show, show);
        EXPECT_EQ(show.ShowLength(), 10u * 25);
        for (uint32_t f = 0; f < 10; ++f) {
            // Frame f starts at f * 25, and one ms later is the first moment at which its levels
            // show.
            const std::vector<int> at = LevelsAt(show, f * 25 + 1);
            for (uint32_t ch = 0; ch < kChannels; ++ch) {
                // Channels past the 1100 of the sequence must stay unset and not become 0, also in
                // universe 3, where the first 76 channels do have levels.
                ASSERT_EQ(at[ch], ch < channels ? frames[f][ch] : -1) << f << " " << ch;
            }
        }
    }
}

TEST(FseqImport, SparseRangesAndTheFirstChannelPlaceTheLevels) {
    // The file holds sequence channels 100-109 and 600-1099 (0-based).
    FseqLayout layout = Layout(2, kFseqCompressZstd, 510, 50, 2);
    // The ranges hold 10 + 500 = 510 channels, the number the header gives. Within a frame their
    // bytes lie back to back, so byte 10 is already sequence channel 600.
    layout.ranges = {{100, 10}, {600, 500}};
    const auto frames = PatternFrames(4, 510);
    const std::vector<uint8_t> file = BuildFseq(layout, frames);
    dxImportOptions options;
    options.firstChannel = 101;  // sequence channel 100 (0-based) becomes 1.1
    const dxImportResult result = dxImportShow(file.data(), file.size(), "in.fseq", options);
    ASSERT_TRUE(result.ok) << result.error;
    dxShowFile show;
    Load(result.show, show);
    for (uint32_t f = 0; f < 4; ++f) {
        const std::vector<int> at = LevelsAt(show, f * 50 + 1);
        for (uint32_t ch = 0; ch < kChannels; ++ch) {
            // Show channel `ch` is sequence channel 100 + ch. Show channels 0 to 9 come from the
            // first range and 500 to 999 from the second (600 - 100 = 500); the gap between them
            // belongs to no range and stays unset.
            const int expected = ch < 10                  ? frames[f][ch]
                                 : ch >= 500 && ch < 1000 ? frames[f][10 + ch - 500]
                                                          : -1;
            ASSERT_EQ(at[ch], expected) << f << " " << ch;
        }
    }
}

TEST(FseqImport, WideSequencesArePickedOnPurpose) {
    // Four controller universes of 510 channels and 60 more: 2100 channels.
    const auto frames = PatternFrames(3, 2100);
    const std::vector<uint8_t> file = BuildFseq(Layout(2, kFseqCompressZstd, 2100), frames);
    {
        // By default the first 2048, with a word on the 52 left out.
        const dxImportResult result = dxImportShow(file.data(), file.size(), "wide.fseq", {});
        ASSERT_TRUE(result.ok) << result.error;
        ASSERT_EQ(result.warnings.size(), 1u);
        EXPECT_NE(result.warnings[0].Find("holds 2100 channels; the show takes 2048 of them "
                                          "(channels 1 to 2048) and leaves out 52: "
                                          "--first-channel N or --map"),
                  wxNOT_FOUND)
            << result.warnings[0];
    }
    {
        // Universes of 510 channels where controllers put them; the show's
        // universe 3 stays empty, and its last two channels of each are unset.
        dxImportOptions options;
        // One entry for each universe of the show: the 1-based sequence channel its levels start
        // at, with 0 for a universe left empty. 1531 is 3 * 510 + 1, the start of the fourth
        // controller universe.
        options.map = {1, 511, 0, 1531};
        options.universeSize = 510;
        const dxImportResult result = dxImportShow(file.data(), file.size(), "wide.fseq", options);
        ASSERT_TRUE(result.ok) << result.error;
        dxShowFile show;
        Load(result.show, show);
        // One ms into frame 2, the last of the three.
        const std::vector<int> at = LevelsAt(show, 2 * 25 + 1);
        for (uint32_t ch = 0; ch < kChannels; ++ch) {
            const uint32_t u = ch / 512;
            const uint32_t k = ch % 512;
            // The map is 1-based and the frames are indexed from 0, so universe 4 starts at index
            // 1530. A universe takes 510 channels, which leaves its channels 510 and 511 unset
            // rather than filled from the next controller universe.
            const int expected = u == 2 || k >= 510 ? -1 : frames[2][(u == 3 ? 1530 : u * 510) + k];
            ASSERT_EQ(at[ch], expected) << ch;
        }
        EXPECT_EQ(result.warnings.size(), 1u);  // 2100 - 3 x 510 channels left out
    }
    // Nothing of the sequence in the channels asked for: refused.
    const struct {
        const char* what;
        dxImportOptions options;
        const char* message;
    } refusals[] = {
        {"first channel past the end",
         [] {
             dxImportOptions o;
             // The first channel past the end of a 2100-channel sequence. With 2100 one channel
             // would still overlap, and the import would have something to place.
             o.firstChannel = 2101;
             return o;
         }(),
         "'wide.fseq': the sequence's channels (1 to 2100) hold none of the channels asked for "
         "(channels 2101 to 4148)"},
        {"map past the end",
         [] {
             dxImportOptions o;
             o.map = {5000};
             return o;
         }(),
         "(universe 1 at 5000, 512 channels each)"},
        {"universe size over 512",
         [] {
             dxImportOptions o;
             o.map = {1};
             o.universeSize = 513;
             return o;
         }(),
         "a universe holds 1 to 512 channels, not 513"},
    };
    for (const auto& c : refusals) {
        SCOPED_TRACE(c.what);
        const dxImportResult result =
            dxImportShow(file.data(), file.size(), "wide.fseq", c.options);
        EXPECT_FALSE(result.ok);
        // A refused import must not hand out a part of a show along with its error.
        EXPECT_TRUE(result.show.empty());
        EXPECT_NE(result.error.Find(c.message), wxNOT_FOUND) << result.error;
    }
}

TEST(FseqImport, RefusesFilesThatDisagreeWithThemselves) {
    // Small enough to work out by hand: 6 frames of 40 channels are 240 bytes, and blocks of 3
    // frames hold 120 bytes before compression.
    const auto frames = PatternFrames(6, 40);
    const std::vector<uint8_t> plain = BuildFseq(Layout(2, kFseqCompressNone, 40), frames);
    const std::vector<uint8_t> zstd = BuildFseq(Layout(2, kFseqCompressZstd, 40, 25, 3), frames);
    const std::vector<uint8_t> zlib = BuildFseq(Layout(2, kFseqCompressZlib, 40, 25, 3), frames);
    // Takes the file by value, so the good one stays as it is for the next case. The patch
    // overwrites bytes in place and has to lie within the file.
    auto with = [](std::vector<uint8_t> bytes, size_t at, std::vector<uint8_t> patch) {
        std::copy(patch.begin(), patch.end(), bytes.begin() + at);
        return bytes;
    };
    auto cut = [](std::vector<uint8_t> bytes, size_t keep) {
        bytes.resize(keep);
        return bytes;
    };
    // zstd block 1 starts at 32 + 16 + the length of block 0.
    const size_t block1 = 48 + dxReadU32(&zstd[36]);
    // Each case breaks one thing in a file that is otherwise good, and expects the error to point
    // at it. Patching offset 40 to 4 claims that block 1 starts at frame 4, so block 0 should hold
    // frames 0 to 3, 160 bytes, but it unpacks to the 120 bytes of three frames.
    const struct {
        const char* what;
        std::vector<uint8_t> file;
        const char* message;
    } cases[] = {
        {"version 3", with(plain, 7, {3}), "offset 6: FSEQ version 3.0 is not supported"},
        {"frames past the end", cut(plain, plain.size() - 1),
         "offset 14: 6 frames of 40 channels need 240 bytes from offset 32, the file holds 239"},
        {"data offset past the end", with(plain, 4, {0xFF, 0xFF}), "offset 4:"},
        {"data offset in the header", with(plain, 4, {10, 0}), "offset 4:"},
        {"unknown compression", with(plain, 20, {3}), "offset 20: compression type 3 is unknown"},
        {"block table past the end", with(zstd, 21, {200}),
         "offset 32: the block table and sparse ranges end at"},
        {"block past the end", with(zstd, 36, {0xFF, 0xFF, 0, 0}), "offset 32: block 0"},
        {"block out of order", with(zstd, 40, {9}), "offset 40: block 1 starts at frame 9"},
        {"zstd block that does not decompress", with(zstd, block1, {0, 0, 0, 0}),
         "block 1 (frames 3 to 5) does not decompress (zstd"},
        {"zlib block that does not decompress", with(zlib, 48, {0x12, 0x34}),
         "block 0 (frames 0 to 2) does not decompress (zlib"},
        {"zstd block cut short", with(zstd, 44, {uint8_t(zstd[44] - 3)}),
         "block 1 (frames 3 to 5) does not decompress"},
        {"block holding fewer frames", with(zstd, 40, {4}),
         "block 0 (frames 0 to 3) decompresses to 120 bytes, not the 160"},
        {"sparse ranges that disagree",
         [&] {
             FseqLayout layout = Layout(2, kFseqCompressNone, 40);
             // The range covers 30 channels while the frames and the header keep 40, so the two
             // counts in the file contradict each other.
             layout.ranges = {{0, 30}};
             return BuildFseq(layout, frames);
         }(),
         "the sparse ranges hold 30 channels, the header says 40"},
        {"no channels", with(plain, 10, {0, 0, 0, 0}), "offset 10: the sequence has no channels"},
        {"step 0", with(plain, 18, {0}), "offset 18: the step time is 0 ms"},
        {"short header", cut(plain, 20), "the file ends inside the 32-byte header"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const dxImportResult result = dxImportShow(c.file.data(), c.file.size(), "in.fseq", {});
        EXPECT_FALSE(result.ok);
        EXPECT_TRUE(result.show.empty());
        EXPECT_NE(result.error.Find("'in.fseq' "), wxNOT_FOUND) << result.error;
        EXPECT_NE(result.error.Find(c.message), wxNOT_FOUND) << result.error;
    }
    // Opens like neither format, so it is refused before a reader for one of them is chosen.
    const std::vector<uint8_t> text = Bytes("not a show\n");
    EXPECT_NE(dxImportShow(text.data(), text.size(), "x", {}).error.Find("neither an OLA show"),
              wxNOT_FOUND);
}

// ---------------------------------------------------------------------------
// Export, and import of what was exported

class ExportRoundTrip : public testing::Test {
protected:
    void SetUp() override {
        dxSynthOptions options;
        options.seconds = 12;  // past a key interval
        options.fps = 40;      // every record on the 25 ms step
        options.rawEvery = 0;
        Load(dxSynthShowBytes(options), m_show);
    }

    // Exports m_show, imports the result with default options and loads it into m_back. The
    // returned reference is to that one member, so the next call overwrites what it shows. The
    // checks are EXPECT because ASSERT cannot be used in a function that returns a value.
    dxShowFile& Reimport(const dxExportOptions& options, dxExportResult& exported) {
        exported = dxExportShow(m_show, options);
        EXPECT_TRUE(exported.ok) << exported.error;
        const dxImportResult imported =
            dxImportShow(exported.bytes.data(), exported.bytes.size(), "exported", {});
        EXPECT_TRUE(imported.ok) << imported.error;
        Load(imported.show, m_back);
        return m_back;
    }

    dxShowFile m_show;
    dxShowFile m_back;
};

TEST_F(ExportRoundTrip, ReplaysLikeTheShowAtEveryStepTime) {
    const struct {
        const char* what;
        dxExchangeFormat format;
        bool zstd;
        // The part to export in ms, start included and end excluded. An end of 0 means the end of
        // the show.
        uint32_t start, end;
        uint32_t step;  // asked for; 0 the default
    } cases[] = {
        {"FSEQ", dxExchangeFormat::Fseq, false, 0, 0, 0},
        {"FSEQ zstd, a part", dxExchangeFormat::Fseq, true, 5000, 11500, 0},
        {"OLA as recorded", dxExchangeFormat::Ola, false, 0, 0, 0},
        {"OLA as recorded, a part", dxExchangeFormat::Ola, false, 2500, 10000, 0},
        {"OLA sampled, a part", dxExchangeFormat::Ola, false, 2500, 10000, 25},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dxExportOptions options;
        options.format = c.format;
        options.zstd = c.zstd;
        options.start = c.start;
        options.end = c.end;
        options.step = c.step;
        dxExportResult exported;
        const dxShowFile& back = Reimport(options, exported);
        // FSEQ: the synthesised show's frame interval; OLA: as recorded.
        const bool recorded = c.format == dxExchangeFormat::Ola && c.step == 0;
        // An OLA export without a step asked for writes the record times as they are, and reports
        // this as step 0.
        EXPECT_EQ(exported.step, recorded ? 0u : 25u);
        const uint32_t end = c.end ? c.end : m_show.ShowLength();
        EXPECT_EQ(back.ShowLength(), end - c.start);
        dxShowFileChannelWalker original(&m_show, kChannels);
        dxShowFileChannelWalker copy(&back, kChannels);
        // Compares at the ends of the steps, where both sides have applied everything before start
        // + t and nothing at that time. The starts in the table are multiples of 25, so the frames
        // of the part fall on the same grid as the records of the show.
        for (uint32_t t = 25; t <= end - c.start; t += 25) {
            original.GetTime(c.start + t);
            copy.GetTime(t);
            for (uint32_t ch = 0; ch < kChannels; ++ch) {
                // Channels without a level travel as 0.
                ASSERT_EQ(copy.GetValue(ch) < 0 && c.format == dxExchangeFormat::Ola
                              ? 0
                              : copy.GetValue(ch),
                          std::max(original.GetValue(ch), 0))
                    << t << " " << ch;
            }
        }
    }
}

TEST(Export, OlaAsRecordedKeepsIrregularTimesExactly) {
    // Times off any grid, records at one time, a run that spills from
    // universe 0 into universe 1, a universe that starts late, and a
    // record at the part's start.
    dxShowBuilder builder;
    // The first number is the delta to the record before, so the records lie at 0, 7, 7, 20, 21,
    // 250, 253 and 254, and the end record at 271. In the record at 20, channel 512 of universe 0
    // is the first channel of universe 1.
    builder.Compressed(0, 0, {{0, 10}, {511, 1}})
        .Compressed(7, 2, {{3, 200}})
        .Compressed(0, 0, {{1, 11}})
        .Compressed(13, 0, {{510, 5}, {511, 6}, {512, 7}})
        .Compressed(1, 3, {{0, 255}})
        .Compressed(229, 2, {{3, 0}})
        .Raw(3, 1, std::vector<uint8_t>(512, 42))
        .Compressed(1, 0, {{0, 0}})
        .End(17)
        .ShowLength(290);
    dxShowFile show;
    Load(builder.Bytes(), show);
    // 21 is the time of a record: it belongs to the part and must show from its first ms. 100 lies
    // in the long gap between 21 and 250, so the part has to open with levels set before it.
    for (const uint32_t start : {0u, 21u, 100u}) {
        SCOPED_TRACE(start);
        dxExportOptions options;
        options.format = dxExchangeFormat::Ola;
        options.start = start;
        const dxExportResult exported = dxExportShow(show, options);
        ASSERT_TRUE(exported.ok) << exported.error;
        EXPECT_EQ(exported.step, 0u);
        const dxImportResult imported =
            dxImportShow(exported.bytes.data(), exported.bytes.size(), "out.ola", {});
        ASSERT_TRUE(imported.ok) << imported.error;
        dxShowFile back;
        Load(imported.show, back);
        ASSERT_EQ(back.ShowLength(), 290u - start);
        // Every ms from the first: a universe with any level travels whole,
        // its channels without one as 0.
        for (uint32_t t = 1; t <= 290 - start; ++t) {
            // The show's levels at start + t, then adjusted to what an OLA file can carry. A frame
            // lists levels from channel 1 on without gaps, so a channel that was not set arrives
            // as 0 once its universe has a level.
            std::vector<int> want = LevelsAt(show, start + t);
            const std::vector<int> got = LevelsAt(back, t);
            for (uint32_t u = 0; u < dxShowFile::kUniverses; ++u) {
                const auto first = want.begin() + u * 512;
                // A universe without a level at this time is left at -1: the import must not show
                // it before its first record.
                if (std::any_of(first, first + 512, [](int level) { return level >= 0; })) {
                    std::replace(first, first + 512, -1, 0);
                }
            }
            ASSERT_EQ(got, want) << "at " << t;
        }
    }
}

TEST(Export, SamplesEachStepAtItsEndAndKeepsTheHalfOpenPart) {
    // Records off the 100 ms grid: the frame of a step holds every record
    // before the step's end; a record at the part's end stays out.
    dxShowBuilder builder;
    // The records lie at 0, 130, 200 and 300. The steps are 0-100, 100-200 and 200-300, so the
    // frames hold 10, 20 and 30, and 40 must not appear.
    builder.Compressed(0, 0, {{0, 10}})
        .Compressed(130, 0, {{0, 20}})  // 130: in step 100-200
        .Compressed(70, 0, {{0, 30}})   // 200: exactly at a step's end: next step
        .Compressed(100, 0, {{0, 40}})  // 300: the part's end
        .End()
        .ShowLength(400);
    dxShowFile show;
    Load(builder.Bytes(), show);
    dxExportOptions options;
    options.end = 300;
    options.step = 100;
    const dxExportResult exported = dxExportShow(show, options);
    ASSERT_TRUE(exported.ok) << exported.error;
    ASSERT_EQ(exported.frames, 3u);
    // The u16 at offset 4 is where the frame data starts. The frames follow without gaps,
    // kChannels bytes each, so frame 2 begins at 2 * kChannels.
    const uint8_t* data = exported.bytes.data() + dxReadU16(&exported.bytes[4]);
    EXPECT_EQ(int(data[0]), 10);
    EXPECT_EQ(int(data[kChannels]), 20);
    EXPECT_EQ(int(data[2 * kChannels]), 30);
    // The header and exactly three frames, with nothing after them.
    EXPECT_EQ(exported.bytes.size(), size_t(dxReadU16(&exported.bytes[4])) + 3 * kChannels);

    options.format = dxExchangeFormat::Ola;
    const dxExportResult ola = dxExportShow(show, options);
    ASSERT_TRUE(ola.ok);
    const std::string text(ola.bytes.begin(), ola.bytes.end());
    // The 511 channels after the first, which have no level and are written as 0.
    const std::string zeros = [] {
        std::string s;
        for (int i = 1; i < 512; ++i) {
            s += ",0";
        }
        return s;
    }();
    // Even the last frame is followed by its wait, so the length of 300 ms can be read back
    // without estimating it from the other waits. Universes 2 to 4 have no levels and get no
    // lines.
    EXPECT_EQ(text,
              "OLA Show\n1 10" + zeros + "\n100\n1 20" + zeros + "\n100\n1 30" + zeros + "\n100\n");
}

TEST(Export, FseqPlacesTheShowAtItsFirstChannelOrInSparseRanges) {
    dxShowBuilder builder;
    builder.Compressed(0, 0, {{0, 10}, {1, 11}})
        .Compressed(25, 1, {{88, 5}})
        .Compressed(25, 0, {{1, 12}})
        .End(25)
        .ShowLength(75);
    dxShowFile show;
    Load(builder.Bytes(), show);
    dxExportOptions options;
    options.format = dxExchangeFormat::Fseq;
    options.firstChannel = 101;
    // Eight different bytes, so that a wrong byte order or a field cut short shows up in the
    // comparison.
    options.uniqueId = 0x0102030405060708ull;
    options.media = "song.mp3";
    for (const bool sparse : {false, true}) {
        SCOPED_TRACE(sparse);
        options.sparse = sparse;
        const dxExportResult exported = dxExportShow(show, options);
        ASSERT_TRUE(exported.ok) << exported.error;
        const dxFseqReadResult read =
            dxReadFseqHeader(exported.bytes.data(), exported.bytes.size(), "out.fseq");
        ASSERT_TRUE(read.ok) << read.error;
        const dxFseqHeader& header = read.header;
        EXPECT_EQ(header.uniqueId, options.uniqueId);
        EXPECT_EQ(header.Text("mf"), "song.mp3");
        EXPECT_EQ(header.Text("sp"), kFseqProducer);
        using Ranges = std::vector<std::pair<uint32_t, uint32_t>>;
        // Channels 1 and 2 of universe 1 and channel 89 of universe 2 have levels, the flat
        // channels 0, 1 and 600. With the show placed at sequence channel 101 these are 100, 101
        // and 700 (0-based). Written in full, the sequence also holds the 100 channels in front of
        // the show.
        const Ranges ranges = sparse ? Ranges{{100, 2}, {700, 1}} : Ranges{{0, 100 + 2048}};
        EXPECT_EQ(header.ranges, ranges);
        EXPECT_EQ(header.channels, sparse ? 3u : 2148u);

        dxImportOptions from;
        // The same first channel as in the export, so the levels return to the channels they came
        // from.
        from.firstChannel = 101;
        const dxImportResult back =
            dxImportShow(exported.bytes.data(), exported.bytes.size(), "out.fseq", from);
        ASSERT_TRUE(back.ok) << back.error;
        EXPECT_EQ(back.media, "song.mp3");
        // Counts up to the end of the last range, 700 + 1 for the sparse file, and not the 3
        // channels stored in it.
        EXPECT_EQ(back.sourceChannels, sparse ? 701u : 2148u);
        dxShowFile again;
        Load(back.show, again);
        for (const uint32_t t : {25u, 50u, 75u}) {
            // Channels the sequence holds travel as 0 before their first level.
            std::vector<int> want = LevelsAt(show, t);
            if (!sparse) {
                std::replace(want.begin(), want.end(), -1, 0);
            } else {
                // Flat channel 600 gets its first level from the record at 25, so at 25 the show
                // still has none while the first frame holds a 0. The two other channels in the
                // ranges have levels from time 0, and those outside the ranges stay unset.
                want[600] = std::max(want[600], 0);
            }
            EXPECT_EQ(LevelsAt(again, t), want) << t;
        }
    }
}

TEST(Export, DefaultStepIsTheMostCommonInterval) {
    dxShowBuilder builder;
    builder.Compressed(0, 0, {{0, 1}});
    for (int i = 0; i < 5; ++i) {
        // Two records at each moment: the delta of 0 between the universes must not be counted as
        // an interval, or it would be found as often as the 40.
        builder.Compressed(40, 0, {{0, 1}}).Compressed(0, 1, {{0, 1}});
    }
    builder.Compressed(33, 0, {{0, 1}}).Compressed(3, 0, {{0, 1}}).Compressed(3, 0, {{0, 1}});
    builder.Compressed(3, 0, {{0, 1}}).Compressed(600, 0, {{0, 1}}).End().ShowLength(2000);
    dxShowFile show;
    Load(builder.Bytes(), show);
    // The records lie at 0, 40, 80, 120, 160, 200, 233, 236, 239, 242 and 842. That makes five
    // intervals of 40, three of 3, and one each of 33 and 600.
    EXPECT_EQ(dxDefaultExportStep(show, 0, 2000, dxExchangeFormat::Fseq), 40u);
    // Only the 3 ms intervals in the part: at least 10 ms.
    EXPECT_EQ(dxDefaultExportStep(show, 234, 245, dxExchangeFormat::Fseq), 10u);
    // Only the 600 ms interval: FSEQ steps stop at 255, OLA's do not.
    EXPECT_EQ(dxDefaultExportStep(show, 240, 2000, dxExchangeFormat::Fseq), 255u);
    EXPECT_EQ(dxDefaultExportStep(show, 240, 2000, dxExchangeFormat::Ola), 600u);
    // There is no record from 1000 on, so no interval to go by, and the step falls back to 25 ms.
    EXPECT_EQ(dxDefaultExportStep(show, 1000, 2000, dxExchangeFormat::Ola), 25u);
    dxExportOptions options;
    // A part that starts where it ends holds no time at all and is refused.
    options.start = 500;
    options.end = 500;
    EXPECT_FALSE(dxExportShow(show, options).ok);
}

TEST(Exchange, CancellingLeavesNoBytes) {
    dxSynthOptions synth;
    synth.seconds = 3;
    dxShowFile show;
    Load(dxSynthShowBytes(synth), show);
    for (const dxExchangeFormat format : {dxExchangeFormat::Fseq, dxExchangeFormat::Ola}) {
        dxExportOptions options;
        options.format = format;
        // A full export first: it shows that the options are good, and its bytes are the input for
        // the cancelled import below.
        const dxExportResult whole = dxExportShow(show, options);
        ASSERT_TRUE(whole.ok);
        // A progress callback that returns false cancels the work. This one does so as soon as
        // half is reported done, when a part of the output can already exist.
        const auto cancelAtHalf = [](uint64_t done, uint64_t total) { return done < total / 2; };
        const dxExportResult cancelled = dxExportShow(show, options, cancelAtHalf);
        EXPECT_TRUE(cancelled.cancelled);
        EXPECT_FALSE(cancelled.ok);
        EXPECT_TRUE(cancelled.bytes.empty());
        const dxImportResult imported =
            dxImportShow(whole.bytes.data(), whole.bytes.size(), "x", {}, cancelAtHalf);
        EXPECT_TRUE(imported.cancelled);
        EXPECT_TRUE(imported.show.empty());
    }
}

TEST(Exchange, ExportToFileIsDoneOnlyOnceTheFileIsOnTheDisk) {
    dxSynthOptions synth;
    synth.seconds = 20;
    dxShowFile show;
    Load(dxSynthShowBytes(synth), show);
    TempDir dir;
    const wxString path = dir.File("out.fseq");
    for (const dxExchangeFormat format : {dxExchangeFormat::Fseq, dxExchangeFormat::Ola}) {
        dxExportOptions options;
        options.format = format;
        options.uniqueId = 7;  // the same file twice
        // Until the last report the file is not there; at it, it is whole.
        uint64_t reports = 0;
        bool early = false;
        const dxExportResult done = dxExportShowToFile(
            show, options, path, dxReplaceMode::Replace, [&](uint64_t at, uint64_t total) {
                ++reports;
                early = early || (at < total && wxFileExists(path));
                return true;
            });
        ASSERT_TRUE(done.ok) << done.error;
        EXPECT_FALSE(early);
        // Without reports the callback would not look for the file, and the check for `early`
        // would pass on nothing.
        EXPECT_GT(reports, 2u);
        EXPECT_EQ(ReadBytes(path), dxExportShow(show, options).bytes);
        // Clears the folder: the cases below check that it is empty after a stop, and the next
        // format has to start without the file.
        ASSERT_TRUE(wxRemoveFile(path));

        // A cancel or a lack of memory anywhere up to the last piece leaves no
        // file, temporary or not.
        const struct {
            const char* what;
            uint64_t at;  // thousandths
            bool throws;
            const char* message;
        } stops[] = {
            {"cancel near the end", 990, false, ""},
            {"memory at the start", 0, true, "not enough memory while exporting the frames to '"},
            {"memory near the end", 990, true, "not enough memory while exporting the frames to '"},
        };
        for (const auto& stop : stops) {
            SCOPED_TRACE(stop.what);
            const dxExportResult stopped = dxExportShowToFile(
                show, options, path, dxReplaceMode::Replace, [&](uint64_t at, uint64_t total) {
                    // Goes on until the share done reaches stop.at thousandths, compared without a
                    // division. With 990 it stops at the first report of 99 % or more, with 0 at
                    // the very first report.
                    if (at * 1000 < stop.at * total) {
                        return true;
                    }
                    if (stop.throws) {
                        // Throwing from the callback puts the failure at a known point of the
                        // work, without having to use up real memory.
                        throw std::bad_alloc();
                    }
                    return false;
                });
            EXPECT_FALSE(stopped.ok);
            // Lack of memory is an error with a message and must not be taken for a cancel, which
            // the user asked for.
            EXPECT_EQ(stopped.cancelled, !stop.throws);
            EXPECT_NE(stopped.error.Find(stop.message), wxNOT_FOUND) << stopped.error;
            EXPECT_TRUE(dir.Entries().empty());
        }
    }
}

TEST(Exchange, ImportOutOfMemoryNamesTheFileAndTheStep) {
    dxSynthOptions synth;
    synth.seconds = 3;
    dxShowFile show;
    Load(dxSynthShowBytes(synth), show);
    for (const dxExchangeFormat format : {dxExchangeFormat::Fseq, dxExchangeFormat::Ola}) {
        dxExportOptions options;
        options.format = format;
        const std::vector<uint8_t> file = dxExportShow(show, options).bytes;
        const dxImportResult result = dxImportShow(file.data(), file.size(), "big.in", {},
                                                   [](uint64_t done, uint64_t total) -> bool {
                                                       // Lets the first half of the import succeed, so that
                                                       // there is work in hand when the exception comes.
                                                       if (done * 2 >= total) {
                                                           throw std::bad_alloc();
                                                       }
                                                       return true;
                                                   });
        EXPECT_FALSE(result.ok);
        EXPECT_TRUE(result.show.empty());
        EXPECT_NE(result.error.Find("'big.in': not enough memory while"), wxNOT_FOUND)
            << result.error;
    }
}

// Another program shortens the file while it is imported: the read that
// finds it short is an error naming the file, not a fault.
TEST(Exchange, FileShortenedDuringImportIsAnError) {
    dxSynthOptions synth;
    synth.seconds = 60;  // past the reader's first piece, or several zstd blocks
    dxShowFile show;
    Load(dxSynthShowBytes(synth), show);
    struct Case {
        const char* what;
        dxExchangeFormat format;
        bool zstd;
    };
    const Case cases[] = {{"ola", dxExchangeFormat::Ola, false},
                          {"fseq", dxExchangeFormat::Fseq, false},
                          {"fseq zstd", dxExchangeFormat::Fseq, true}};
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dxExportOptions options;
        options.format = c.format;
        options.zstd = c.zstd;
        const wxString path = dir.File("shrinking.in");
        WriteBytes(path, dxExportShow(show, options).bytes);
        dxInputFile input;
        // Opened before it is shortened. truncate changes this same file in place, so the open
        // reader is the one that meets the missing bytes.
        ASSERT_TRUE(input.Open(path));
        // The uncompressed files must need more than one read. If the reader had the whole file in
        // memory by a third of the way, the cut would go unnoticed and the import would succeed.
        if (!c.zstd) {
            ASSERT_GT(input.Size(), uint64_t(4) << 20);  // read in more than one piece
        }
        bool shortened = false;
        const dxImportResult result =
            dxImportShow(input, path, {}, [&](uint64_t done, uint64_t total) {
                // Cuts the file once, at the first report of a third or more, down to 1000 bytes,
                // so what is still to be read lies past the new end.
                if (!shortened && done * 3 >= total) {
                    shortened = truncate(path.utf8_str(), 1000) == 0;
                    EXPECT_TRUE(shortened);
                }
                return true;
            });
        EXPECT_TRUE(shortened);
        EXPECT_FALSE(result.ok);
        // The callback returns true throughout, so the import has to end with the read error and
        // not as cancelled.
        EXPECT_FALSE(result.cancelled);
        EXPECT_TRUE(result.show.empty());
        EXPECT_NE(result.error.Find("'" + path + "' offset "), wxNOT_FOUND) << result.error;
        EXPECT_NE(result.error.Find("another program changed it"), wxNOT_FOUND) << result.error;
    }
}

TEST(Export, WarnsWhenTheLengthRunsFarPastTheLastRecord) {
    // The smallest such show: one record at 0, the longest length.
    dxShowBuilder builder;
    // The length is in ms and UINT32_MAX is its largest value, nearly 50 days, against a single
    // record at 0.
    builder.Compressed(0, 0, {{0, 9}}).End().ShowLength(UINT32_MAX);
    dxShowFile show;
    Load(builder.Bytes(), show);
    dxExportOptions options;
    options.format = dxExchangeFormat::Ola;
    const dxExportResult ola = dxExportShow(show, options);
    ASSERT_TRUE(ola.ok) << ola.error;
    ASSERT_EQ(ola.warnings.size(), 1u);
    EXPECT_NE(ola.warnings[0].Find("the rest repeats the last levels; --end"), wxNOT_FOUND)
        << ola.warnings[0];
    // Written as recorded, the one moment with levels gives one frame, and the long tail is just
    // the wait after it.
    EXPECT_EQ(ola.frames, 1u);
    // A tail as long as the records' part, or a minute, is not worth a word.
    options.end = 60000;
    EXPECT_TRUE(dxExportShow(show, options).warnings.empty());

    // FSEQ of the whole length would not fit: refused before any work, with
    // the figures.
    TempDir dir;
    options.format = dxExchangeFormat::Fseq;
    // Back to the whole length. At 25 ms a step that is 4294967295 / 25, rounded up to 171798692
    // frames, and at 2048 bytes each 327.7 GiB.
    options.end = 0;
    // Skipped where the file could fit, since the export would then start writing it. The cast
    // comes before the shift because 330 << 30 does not fit an int.
    if (FreeBytes(dir.Path()) > (uint64_t(330) << 30)) {
        GTEST_SKIP() << "the disk could hold the 328 GiB file";
    }
    const dxExportResult fseq =
        dxExportShowToFile(show, options, dir.File("out.fseq"), dxReplaceMode::Replace);
    EXPECT_FALSE(fseq.ok);
    EXPECT_NE(fseq.error.Find("would take 327.7 GiB (171798692 frames of 2048 channels), the "
                              "file system holds"),
              wxNOT_FOUND)
        << fseq.error;
    EXPECT_NE(fseq.error.Find("--end narrows"), wxNOT_FOUND);
    // The refusal comes before a file is created, so not even a temporary one is found.
    EXPECT_TRUE(dir.Entries().empty());
}

TEST(Exchange, ReadsRegularFilesAndWritesOnlyWhereAllowed) {
    TempDir dir;
    const wxString path = dir.File("out.fseq");
    LogCapture log;
    ASSERT_TRUE(dxWriteExchangeFile(path, {1, 2, 3}, dxReplaceMode::KeepExisting));
    // The file is there from the line before, so KeepExisting has to refuse, and the read below
    // shows that its three bytes are unchanged.
    EXPECT_FALSE(dxWriteExchangeFile(path, {4}, dxReplaceMode::KeepExisting));
    EXPECT_TRUE(log.HasError());
    {
        dxInputFile read;
        ASSERT_TRUE(read.Open(path));
        std::vector<uint8_t> bytes(read.Size());
        ASSERT_TRUE(read.Read(0, bytes.data(), bytes.size()));
        EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 2, 3}));
        // Three bytes from offset 1 would need a fourth byte in the file. Read fails then instead
        // of delivering the two it could.
        EXPECT_FALSE(read.Read(1, bytes.data(), 3));  // past the end
    }
    ASSERT_TRUE(dxWriteExchangeFile(path, {4}, dxReplaceMode::Replace));
    EXPECT_EQ(ReadBytes(path), (std::vector<uint8_t>{4}));
    EXPECT_EQ(dir.Entries().size(), 1u);  // no temporary file left behind
    // The checks below search the captured text, so messages from the steps above must be gone
    // first.
    log.Clear();
    EXPECT_FALSE(dxInputFile().Open(dir.Path()));  // a folder
    EXPECT_NE(log.Text().find("' is neither an OLA show nor an FSEQ sequence.\nIt is a folder"),
              std::string::npos)
        << log.Text();
    log.Clear();
    EXPECT_FALSE(dxInputFile().Open(dir.File("missing.ola")));
    EXPECT_NE(log.Text().find("Cannot open '" + dir.File("missing.ola").utf8_string() +
                              "'.\nNo such file or directory."),
              std::string::npos)
        << log.Text();
}

}  // namespace

TEST(ExchangeRegressions, KeptImporterInputsPassTheFuzzInvariants) {
    // Found from the path of this source file as it was compiled: the folder fuzz_regressions next
    // to the one this file is in. The test therefore needs the source tree where it runs.
    wxFileName folder(wxString::FromUTF8(__FILE__));
    folder.RemoveLastDir();
    folder.AppendDir("fuzz_regressions");
    wxDir dir(folder.GetPath());
    ASSERT_TRUE(dir.IsOpened());
    int replayed = 0;
    wxString name;
    for (bool more = dir.GetFirst(&name, "", wxDIR_FILES); more; more = dir.GetNext(&name)) {
        // The start of the file name tells which importer an input belongs to, and with it the
        // opening bytes put to use below. Files with other names are passed over.
        const bool ola = name.StartsWith("fuzz_ola_import-");
        if (!ola && !name.StartsWith("fuzz_fseq_import-")) {
            continue;
        }
        SCOPED_TRACE(std::string(name.utf8_str()));
        const std::vector<uint8_t> input = ReadBytes(folder.GetPath() + "/" + name);
        // A broken rule is reported with ADD_FAILURE, which does not stop the test, so the
        // remaining inputs are still replayed and the trace above names the one that failed.
        exchange_checks::CheckImport(
            exchange_checks::WithOpening(ola ? "OLA Show\n" : "PSEQ", input.data(), input.size()),
            [](const std::string& what) { ADD_FAILURE() << what; });
        ++replayed;
    }
    // An empty folder or renamed inputs would otherwise let the test pass without having replayed
    // anything.
    EXPECT_GE(replayed, 4);  // the hand-made ones at least
}
