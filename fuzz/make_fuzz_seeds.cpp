// Writes the seed corpora of the fuzz targets: small shows built record by
// record, covering every record kind, the decoder's limits and the damaged
// forms a reader must survive.
// Also OLA show texts and FSEQ sequences of each version and compression
// for the importers' targets, without the opening those targets add.
//   make_fuzz_seeds OUTDIR   ->  OUTDIR/fuzz_load_walk/*  OUTDIR/fuzz_excerpt/*
//                                OUTDIR/fuzz_ola_import/*  OUTDIR/fuzz_fseq_import/*
#include <stdio.h>
#include <string.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include <wx/file.h>
#include <wx/filename.h>
#include <wx/init.h>

#include "dxFseqFile.h"
#include "dxShowBuilder.h"
#include "dxShowFile.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The length is kept beside the bytes because main derives excerpt times from it, and a seed such
// as the empty file has no header to read it from.
struct Seed {
    std::string name;
    Bytes bytes;
    uint32_t showLength;
};

// Words 0 and 4 stay zero. The offsets are written as given, without a check against `rest`, which
// is how the damaged headers below are made.
Bytes WithHeader(uint32_t dataEnd, uint32_t dataOffset, uint32_t showLength, const Bytes& rest) {
    Bytes bytes(20, 0);
    dxWriteU32(&bytes[4], dataEnd);
    dxWriteU32(&bytes[8], dataOffset);
    dxWriteU32(&bytes[12], showLength);
    bytes.insert(bytes.end(), rest.begin(), rest.end());
    return bytes;
}

// The gap between channels 4 and 70 is wider than the 31 channels that a control byte carrying
// levels can skip.
dxShowBuilder Example() {
    dxShowBuilder show;
    show.Compressed(0, 0, {{3, 128}, {4, 255}, {70, 64}})
        .Compressed(40, 1, {{2, 16}})
        .End()
        .ShowLength(100);
    return show;
}

std::vector<Seed> Shows() {
    std::vector<Seed> seeds;
    // `length` must repeat the value given to the builder's ShowLength, since main places its
    // excerpt times by it.
    auto add = [&seeds](const std::string& name, const dxShowBuilder& show, uint32_t length) {
        seeds.push_back({name, show.Bytes(), length});
    };

    add("example", Example(), 100);
    seeds.push_back({"empty-file", {}, 0});
    seeds.push_back({"header-only", WithHeader(20, 20, 0, {}), 0});

    // Only the first frame has a delta, so all four universes change at 10, filled with 1, 41, 81
    // and 121. At 35 the first and last channel of universe 2 change again.
    dxShowBuilder raw;
    for (uint8_t u = 0; u < 4; ++u) {
        raw.Raw(u == 0 ? 10 : 0, u, Bytes(512, uint8_t(40 * u + 1)));
    }
    raw.Compressed(25, 2, {{0, 9}, {511, 7}}).End().ShowLength(60);
    add("raw-frames", raw, 60);

    // Universes 4 and 255 start at channel 2048 or later, past the four universes an excerpt's
    // snapshot covers. Position 993 of universe 0 lands on channel 481 of universe 1.
    dxShowBuilder universes;
    universes.Compressed(0, 4, {{1, 1}})
        .Raw(5, 255, Bytes(512, 3))
        .Compressed(5, 3, {{600, 6}, {1000, 5}})  // spills beyond the universe
        .Compressed(5, 0, {{992 + 1, 5}})
        .End()
        .ShowLength(30);
    add("universes", universes, 30);

    // 0x20 means skip nothing and set one level, so each pair takes two bytes. The reference
    // decoder stops after 600 bytes, which is 300 levels; the other 100 and the closing zero are
    // never reached.
    Bytes singles;  // a level behind every control byte, past the scan limit
    for (int i = 0; i < 400; ++i) {
        singles.insert(singles.end(), {0x20, uint8_t(i)});
    }
    singles.push_back(0);
    dxShowBuilder limit;
    limit.Record(0, 0x1101, singles).End().ShowLength(10);
    add("scan-limit", limit, 10);

    // Type 0x0005 has no payload kind the reference decoder knows, yet it is not an end record,
    // because only a type of 0 is. The zero deltas put three records at time 7, and they must all
    // take effect together.
    dxShowBuilder kinds;
    kinds.Record(0, 0x0005, {1, 2, 3})
        .Record(7, 0x1300, {})
        .Compressed(0, 0, {{0, 1}})
        .Compressed(0, 0, {{1, 2}})
        .Compressed(13, 1, {{5, 9}})
        .End(4)
        .ShowLength(50);
    add("kinds-and-zero-deltas", kinds, 50);

    // The reference walker applies the first record on every rewind, whatever its delta, so
    // channel 0 already reads 200 at time 0. The second record, at 600, shows only from 601,
    // because a record counts once its time is below the one asked for.
    dxShowBuilder late;
    late.Compressed(500, 0, {{0, 200}}).Compressed(100, 0, {{0, 100}}).End().ShowLength(900);
    add("late-first-record", late, 900);

    // The records fill the area exactly, so WellFormed accepts the show without an end record and
    // the excerpt's playback can be compared too.
    dxShowBuilder noEnd;
    noEnd.Compressed(0, 0, {{0, 1}}).Compressed(20, 1, {{1, 2}}).ShowLength(40);
    add("no-end-record", noEnd, 40);

    // A raw frame needs 512 bytes and only 40 are there, so the reference model becomes undefined
    // once it reaches this record, and from then on only the range of the levels is checked.
    dxShowBuilder overlong;  // its length runs past the area
    overlong.Compressed(0, 0, {{0, 1}})
        .RecordWithLength(10, 0x1200, 600, Bytes(40, 8))
        .ShowLength(20);
    add("length-past-area", overlong, 20);

    dxShowBuilder rawShort;  // a raw frame at the end of the area with few bytes
    rawShort.Compressed(0, 0, {{0, 1}})
        .RecordWithLength(5, 0x1201, 512, Bytes(16, 4))
        .ShowLength(9);
    add("raw-cut-short", rawShort, 9);

    // The reference walker steps over the inner end record and applies what follows, while
    // WellFormed rejects such a show, so the excerpt's playback is not compared.
    dxShowBuilder endInMiddle;
    endInMiddle.Compressed(0, 0, {{0, 1}}).End(5).Compressed(5, 0, {{0, 2}}).End().ShowLength(20);
    add("end-record-in-middle", endInMiddle, 20);

    // 0xFFFFFFF0 + 0x20 wraps to 0x10, so the second record's 32-bit time is smaller than the
    // first one's.
    dxShowBuilder wrap;  // absolute times pass 2^32
    wrap.Compressed(0xFFFFFFF0u, 0, {{0, 1}})
        .Compressed(0x20, 0, {{0, 2}})
        .End()
        .ShowLength(0xFFFFFFFFu);
    add("time-wraps", wrap, 0xFFFFFFFFu);

    // The example's records without their 20-byte header, to be put behind other headers: an area
    // end of 5000 past the end of the file, an end of 10 before the start at 20, and the two
    // extreme show lengths.
    const Bytes example = Example().Bytes();
    const Bytes area(example.begin() + 20, example.end());
    Bytes gap(20, 0xEE);  // the area begins at 40, behind 20 unused bytes
    gap.insert(gap.end(), area.begin(), area.end());
    seeds.push_back({"area-at-40", WithHeader(uint32_t(40 + area.size()), 40, 100, gap), 100});
    seeds.push_back({"cut-short", WithHeader(5000, 20, 100, area), 100});
    seeds.push_back({"end-before-start", WithHeader(10, 20, 100, area), 100});
    seeds.push_back({"huge-length", WithHeader(uint32_t(20 + area.size()), 20, 0xFFFFFFFFu, area),
                     0xFFFFFFFFu});
    seeds.push_back({"length-zero", WithHeader(uint32_t(20 + area.size()), 20, 0, area), 0});

    // The fixed seed makes runs repeatable with the same standard library; the distribution's
    // algorithm may differ in another. Adding or reordering a pick changes every record after it.
    std::mt19937 rng(6);
    auto pick = [&rng](uint32_t lo, uint32_t hi) {
        return std::uniform_int_distribution<uint32_t>(lo, hi)(rng);
    };
    dxShowBuilder mixed;
    for (int i = 0; i < 30; ++i) {
        // About a third of the deltas are 0, which gives several records at one time. Universe 4
        // lies past the four of a snapshot, and channels up to 540 spill over the 512 of a
        // universe.
        const uint32_t delta = pick(0, 2) == 0 ? 0 : pick(1, 80);
        const uint8_t universe = uint8_t(pick(0, 4));
        if (pick(0, 5) == 0) {
            mixed.Raw(delta, universe, Bytes(512, uint8_t(pick(0, 255))));
        } else {
            // A channel picked twice keeps its last level, so a record may hold fewer levels than
            // were drawn.
            std::map<uint32_t, uint8_t> levels;
            for (uint32_t n = pick(1, 10); n > 0; --n) {
                levels[pick(0, 540)] = uint8_t(pick(0, 255));
            }
            mixed.Compressed(delta, universe, levels);
        }
    }
    mixed.End().ShowLength(mixed.LastTime() + 50);
    add("mixed", mixed, mixed.LastTime() + 50);

    // Header word 4 chooses a checkpoint spacing of that many bytes.
    for (const char* name : {"mixed", "raw-frames", "kinds-and-zero-deltas"}) {
        for (uint8_t spacing : {16, 100}) {
            // Iterates over a copy, because push_back may reallocate `seeds`. Names are compared
            // whole, so the copies made for spacing 16 are not copied again for 100.
            for (const Seed& seed : std::vector<Seed>(seeds)) {
                if (seed.name == name) {
                    Seed spaced = seed;
                    spaced.name += "-checkpoints-" + std::to_string(spacing);
                    // Byte 16 is the low byte of header word 4, the one UseInputCheckpointSpacing
                    // reads.
                    spaced.bytes[16] = spacing;
                    seeds.push_back(spaced);
                }
            }
        }
    }
    return seeds;
}

// Lines alternate between a universe with its levels and a wait. The last two texts break one rule
// each: 256 does not fit a level byte, and a wait is negative.
std::vector<std::pair<std::string, Bytes>> OlaSeeds() {
    std::vector<std::pair<std::string, Bytes>> seeds;
    auto add = [&seeds](const std::string& name, const std::string& text) {
        seeds.emplace_back(name, Bytes(text.begin(), text.end()));
    };
    add("frames", "1 0,5,255,7\n25\n2 9,9\n0\n1 1,2\n40\n");
    add("crlf-trailing-comma", "1 0,0,0,\r\n463\r\n1 208,0,228\r\n553\r\n");
    add("no-last-wait", "3 1\n10\n4 2\n10\n5 3\n10\n6 4\n10\n7 5\n");
    add("blank-line", "1 1\n10\n\n1 2\n");
    add("empty-frame", "1 \n10\n1 3\n");
    std::string full = "1 ";
    for (int c = 0; c < 512; ++c) {
        full += (c ? "," : "") + std::to_string(c % 256);
    }
    add("full-universe", full + "\n10000\n" + full + "\n20\n");
    add("bad-level", "1 1,256\n");
    add("bad-wait", "1 1\n-4\n");
    return seeds;
}

std::vector<std::pair<std::string, Bytes>> FseqSeeds() {
    std::vector<std::pair<std::string, Bytes>> seeds;
    const uint32_t channels = 24, frames = 12;
    Bytes levels(channels);
    for (const bool zstd : {false, true}) {
        dxFseqWriter writer(channels, frames, 25, zstd);
        for (uint32_t f = 0; f < frames; ++f) {
            for (uint32_t c = 0; c < channels; ++c) {
                // The levels change only every third frame, so runs of equal frames occur. High
                // values wrap: channel 23 in frame 9 gives 207 + 120 = 327, stored as 71.
                levels[c] = uint8_t(c * 9 + (f / 3) * 40);
            }
            writer.Frame(levels.data());
        }
        seeds.emplace_back(zstd ? "v2-zstd" : "v2-none", writer.Finish());
    }
    // Version 1 and a zlib version 2 with sparse ranges, by hand.
    Bytes v1(28, 0);
    // The data offset and the header length are both 28, so the levels follow the header directly:
    // 8 channels times 3 frames make the 24 bytes appended below.
    memcpy(v1.data(), "PSEQ", 4);
    dxWriteU16(&v1[4], 28);
    v1[7] = 1;
    dxWriteU16(&v1[8], 28);
    dxWriteU32(&v1[10], 8);
    dxWriteU32(&v1[14], 3);
    v1[18] = 50;
    for (int i = 0; i < 24; ++i) {
        v1.push_back(uint8_t(i * 10));
    }
    seeds.emplace_back("v1", v1);

    Bytes raw(2 * 6);
    for (size_t i = 0; i < raw.size(); ++i) {
        raw[i] = uint8_t(i * 20);
    }
    // compressBound gives the worst case; compress2 then sets packedSize to the real size, which
    // the buffer must be cut to before its length goes into the block table.
    uLongf packedSize = compressBound(raw.size());
    Bytes packed(packedSize);
    compress2(packed.data(), &packedSize, raw.data(), raw.size(), 6);
    packed.resize(packedSize);
    // 32 bytes of fixed header, 8 for one compression block and 12 for two sparse ranges make 52,
    // which is also the offset of the packed data.
    Bytes v2(32 + 8 + 12, 0);
    memcpy(v2.data(), "PSEQ", 4);
    dxWriteU16(&v2[4], uint16_t(v2.size()));
    v2[7] = 2;
    dxWriteU16(&v2[8], uint16_t(v2.size()));
    dxWriteU32(&v2[10], 6);
    dxWriteU32(&v2[14], 2);
    v2[18] = 25;
    v2[20] = kFseqCompressZlib;
    v2[21] = 1;
    v2[22] = 2;
    dxWriteU32(&v2[36], uint32_t(packed.size()));
    // Each range is a 3-byte start and a 3-byte count, low byte first: {0, 2, 0} is 512. The
    // counts 4 + 2 must add up to the 6 channels declared above.
    const uint8_t ranges[12] = {0, 2, 0, 4, 0, 0, 0, 8, 0, 2, 0, 0};  // 512+4, 2048+2
    memcpy(&v2[40], ranges, sizeof ranges);
    v2.insert(v2.end(), packed.begin(), packed.end());
    seeds.emplace_back("v2-zlib-sparse", v2);
    // Cut last, since the fuzz target puts "PSEQ" back in front; the offsets stored in the headers
    // still count those four bytes.
    for (auto& seed : seeds) {
        seed.second.erase(seed.second.begin(), seed.second.begin() + 4);  // the opening
    }
    return seeds;
}

// Replaces an existing file, so seed names must be unique within their folder.
bool Write(const wxString& path, const Bytes& bytes) {
    wxFile file;
    return file.Create(path, true) && file.Write(bytes.data(), bytes.size()) == bytes.size();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s OUTDIR\n", argv[0]);
        return 2;
    }
    // Keeps wxBase initialised until main returns.
    wxInitializer toolkit;
    const wxString out = wxString::FromUTF8(argv[1]);
    const wxString walkDir = out + "/fuzz_load_walk", excerptDir = out + "/fuzz_excerpt";
    if (!wxFileName::Mkdir(walkDir, 0777, wxPATH_MKDIR_FULL) ||
        !wxFileName::Mkdir(excerptDir, 0777, wxPATH_MKDIR_FULL)) {
        return 1;
    }
    int written = 0;
    for (const Seed& seed : Shows()) {
        if (!Write(walkDir + "/" + seed.name, seed.bytes)) {
            return 1;
        }
        ++written;
        const uint32_t n = seed.showLength;
        // {0, 0} asks for a whole save; {n, n} (unless n is 0) and {70, 30} for an empty one. With
        // n = 0xFFFFFFFF the last span wraps to {4, 49}.
        const std::pair<uint32_t, uint32_t> spans[] = {
            {0, 0}, {0, n},   {n / 3, 2 * (n / 3)}, {40, 100}, {1, 41},
            {n, n}, {70, 30}, {n + 5, n + 50},
        };
        int index = 0;
        for (auto [start, end] : spans) {
            // Start and then end, little-endian, in the order fuzz_excerpt reads them before the
            // show's bytes.
            Bytes input(8);
            dxWriteU32(&input[0], start);
            dxWriteU32(&input[4], end);
            input.insert(input.end(), seed.bytes.begin(), seed.bytes.end());
            if (!Write(excerptDir + "/" + seed.name + "-" + std::to_string(index++), input)) {
                return 1;
            }
            ++written;
        }
    }
    // make_pair turns both names into plain pointers, so the two pairs have one type, as the
    // braced list requires.
    for (const auto& [dirName, seeds] : {std::make_pair("fuzz_ola_import", OlaSeeds()),
                                         std::make_pair("fuzz_fseq_import", FseqSeeds())}) {
        const wxString dir = out + "/" + dirName;
        if (!wxFileName::Mkdir(dir, 0777, wxPATH_MKDIR_FULL)) {
            return 1;
        }
        for (const auto& [name, bytes] : seeds) {
            if (!Write(dir + "/" + name, bytes)) {
                return 1;
            }
            ++written;
        }
    }
    printf("%d seeds written to %s\n", written, argv[1]);
    return 0;
}
