// The show generator: the same seed gives the same bytes, and the show is
// well formed and shaped as asked.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "dxRecordScan.h"
#include "dxShowFileChannelWalker.h"
#include "dxShowSynth.h"

namespace {

using testing_support::LoadShowBytes;

TEST(Synth, SameSeedSameBytesOtherSeedOtherBytes) {
    dxSynthOptions options;
    options.seconds = 2;
    const std::vector<uint8_t> first = dxSynthShowBytes(options);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(dxSynthShowBytes(options), first);
    // Only the seed differs from the first run, so the changed bytes can come from nothing else.
    options.seed = 2;
    EXPECT_NE(dxSynthShowBytes(options), first);
}

TEST(Synth, WritesTheShowAskedFor) {
    // For {1, 2, 30, 7}, universe 0 sends 30 frames and universe 1 sends 30 - 30 / 5 = 24. That
    // makes 5 + 4 = 9 raw records, and the last record stands at 29 * 1000 / 30 = 966 ms.
    const struct {
        uint32_t seconds, universes, fps, rawEvery;
    } cases[] = {{2, 4, 40, 400}, {3, 1, 25, 0}, {1, 2, 30, 7}, {1, 3, 1000, 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.seconds << " s, " << c.universes << " universes, "
                                        << c.fps << " fps, raw every " << c.rawEvery);
        dxSynthOptions options;
        options.seconds = c.seconds;
        options.universes = c.universes;
        options.fps = c.fps;
        options.rawEvery = c.rawEvery;
        dxShowFile show;
        ASSERT_EQ(LoadShowBytes(show, dxSynthShowBytes(options)), 0);
        EXPECT_EQ(show.ShowLength(), c.seconds * 1000);

        const dxRecordScan scan =
            dxScanRecords(show.Records(), show.RecordAreaSize(), show.ShowLength());
        // The message after << is evaluated only when the check fails, so front() is not called on
        // an empty list.
        EXPECT_TRUE(scan.problems.empty()) << scan.problems.front();
        EXPECT_TRUE(scan.endsWithEndRecord);
        EXPECT_EQ(scan.other, 0u);
        EXPECT_EQ(scan.end, 1u);
        // Every universe sends one frame per frame period; with more than
        // one, the last starts a fifth of the way in.
        const uint64_t frames = uint64_t(c.seconds) * c.fps;
        uint64_t expectedRaw = 0;
        for (uint32_t u = 0; u < c.universes; ++u) {
            // A lone universe is also the last one, but it starts at once; without the first
            // condition its count would come out a fifth too low.
            const bool late = c.universes > 1 && u == c.universes - 1;
            const uint64_t sent = late ? frames - frames / 5 : frames;
            EXPECT_EQ(scan.universes.at(u), sent) << "universe " << u;
            // Rounds up, because a universe's first frame is raw and then every rawEvery-th one:
            // 24 frames with rawEvery 7 give (24 + 6) / 7 = 4. A rawEvery of 0 means no raw frames
            // and must not reach the division.
            expectedRaw += c.rawEvery ? (sent + c.rawEvery - 1) / c.rawEvery : 0;
        }
        EXPECT_EQ(scan.universes.size(), c.universes);
        EXPECT_EQ(scan.raw, expectedRaw);
        EXPECT_EQ(scan.lastRecordTime, uint32_t((frames - 1) * 1000 / c.fps));
    }
}

// Channels named by a compressed payload, decoded by the file format's
// run/skip rules.
std::vector<uint32_t> NamedChannels(const unsigned char* payload, uint32_t length) {
    // A control byte holds a run length in its top 3 bits and a skip in its low 5; with a run
    // length of 0 it skips 32 channels per unit instead. The bytes 01 43 followed by two levels
    // skip 32, then 3, and name channels 35 and 36. A control byte of 0 ends the payload.
    std::vector<uint32_t> named;
    uint32_t p = 0, channel = 0;
    while (p < length && payload[p] != 0) {
        const uint8_t control = payload[p++];
        if (control < 0x20) {
            channel += control * 32u;
            continue;
        }
        channel += control & 0x1F;
        // Steps over the level bytes as it counts, so a level of 0 is not taken for the end mark.
        // The check on p stops a run that claims more levels than the payload has.
        for (uint32_t n = control >> 5; n > 0 && p < length; --n, ++p) {
            named.push_back(channel++);
        }
    }
    return named;
}

TEST(Synth, CompressedFramesNameOnlyChangedChannelsAndTheLateUniverseStartsLate) {
    dxSynthOptions options;
    options.seconds = 3;
    options.rawEvery = 50;
    dxShowFile show;
    ASSERT_EQ(LoadShowBytes(show, dxSynthShowBytes(options)), 0);

    // Replays the records one by one, as the walker applies them.
    dxShowFileChannelWalker walker(&show, dxShowFile::kChannels);
    std::vector<bool> universeSeen(4, false);
    uint32_t offset = 0, time = 0, changedLevels = 0, compressedAfterFirst = 0;
    while (true) {
        // A record is a 4-byte time step, a 2-byte payload length and a 2-byte type, then the
        // payload. The low byte of the type is the universe and the high byte the kind.
        const unsigned char* record = show.Records() + offset;
        const uint16_t type = dxReadU16(record + 6);
        const uint32_t universe = type & 0xFF;
        time += dxReadU32(record);
        // Type 0 is the end record and the only normal way out of this loop, so the show must have
        // one.
        if (type == 0) {
            break;
        }
        if (universe == 3 && !universeSeen[3]) {
            EXPECT_GE(time, 600u) << "the last universe starts a fifth of the way in";
        }
        // Taken before the walker moves on, since applying the record overwrites the levels it is
        // compared with.
        std::vector<int> before(dxShowFile::kChannels);
        for (uint32_t c = 0; c < dxShowFile::kChannels; ++c) {
            before[c] = walker.GetValue(c);
        }
        if (offset > 0) {
            ASSERT_EQ(walker.SetEntryIndex(offset), 0);
        }
        // A universe's first frame has no earlier level to differ from, so the check starts with
        // its second.
        if ((type >> 8) == dxShowFile::kKindCompressed && universeSeen[universe]) {
            ++compressedAfterFirst;
            for (const uint32_t c : NamedChannels(record + 8, dxReadU16(record + 4))) {
                // The walker numbers channels across universes, 512 to each: channel 3 of universe
                // 2 is 1027.
                const uint32_t flat = universe * 512 + c;
                EXPECT_NE(walker.GetValue(flat), before[flat]) << "channel " << flat;
                ++changedLevels;
            }
        }
        universeSeen[universe] = true;
        offset += 8 + dxReadU16(record + 4);
    }
    EXPECT_EQ(universeSeen, std::vector<bool>(4, true));
    // Makes sure the comparison above really ran on many frames; with none it would pass without
    // checking anything.
    EXPECT_GT(compressedAfterFirst, 300u);
    EXPECT_GT(changedLevels, compressedAfterFirst) << "the show moves";
}

TEST(Synth, RefusesOptionsOutOfRange) {
    // Each row puts one option just outside its range and leaves the others valid, so the reason
    // can only be about that one.
    const struct {
        uint32_t seconds, universes, fps;
        const char* reason;
    } cases[] = {{0, 4, 40, "length"},     {kSynthMaxSeconds + 1, 4, 40, "length"},
                 {10, 0, 40, "universes"}, {10, 5, 40, "universes"},
                 {10, 4, 0, "frame rate"}, {10, 4, 1001, "frame rate"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        dxSynthOptions options;
        options.seconds = c.seconds;
        options.universes = c.universes;
        options.fps = c.fps;
        EXPECT_TRUE(dxCheckSynthOptions(options).Contains(c.reason));
        // The generator checks its options itself and gives no bytes, even when the caller has not
        // asked for the reason first.
        EXPECT_TRUE(dxSynthShowBytes(options).empty());
    }
}

}  // namespace
