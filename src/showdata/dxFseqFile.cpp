/*
 * Reads and writes FSEQ sequences of versions 1 and 2. On reading, ReadHeader checks the fields
 * and tables first, and the later stages rely on those checks for their bounds. dxReadFseq then
 * sends the channel data, raw or through DecompressBlock, into a single FrameAssembler, which cuts
 * the stream into frames and calls the sink. On writing, dxFseqWriter reserves zeroed room for the
 * header, takes exactly the announced number of frames through Frame, and Close or Finish puts the
 * finished header over the reserved room.
 */
#include "dxFseqFile.h"

#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <cstring>

#include "dxHugePages.h"
#include "dxShowFile.h"

namespace {

constexpr size_t kV1HeaderSize = 28;
constexpr size_t kV2HeaderSize = kFseqV2HeaderSize;
// Close stores the block count in the single byte 21 and leaves the upper bits of byte 20 at 0, so
// a written file can hold no more blocks than this; ReadHeader takes up to 4095.
constexpr uint32_t kMaxBlocks = 255;
constexpr uint64_t kBlockTarget = uint64_t(1) << 20;  // bytes of frames per zstd block
// Frames go to the compressor in pieces of this size, whatever the block's.
constexpr uint64_t kCompressPiece = uint64_t(1) << 18;
constexpr size_t kInflateChunk = 64 * 1024;
// Compressed bytes read at a time, and the most bytes of frames a zstd
// block may hold to be decoded in one call.
constexpr uint64_t kReadPiece = uint64_t(4) << 20;
constexpr uint64_t kWholeBlock = uint64_t(16) << 20;
// A header, its tables and variable headers lie before the channel data
// offset, a 16-bit number.
constexpr uint64_t kFseqHeadBytes = 0x10000;

uint32_t ReadU24(const uint8_t* p) {
    // Lowest byte first: 01 02 00 gives 1 + 2 * 256 = 513.
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
}

// The variable headers between `from` and the channel data: each a
// length (its own 4 bytes included), a two-letter code, then its bytes.
// Only printable text is kept; anything malformed ends the list, as the
// headers are information and the frames do not depend on them.
void ReadVariableHeaders(const uint8_t* data, uint64_t from, uint64_t to,
                         std::vector<std::pair<std::string, std::string>>& texts) {
    constexpr size_t kMostKept = 16;
    for (uint64_t at = from; at + 4 <= to && texts.size() < kMostKept;) {
        const uint16_t length = dxReadU16(data + at);
        // A length below 4 cannot cover its own header, and a 0 would keep the loop on the same
        // spot forever.
        if (length < 4 || at + length > to) {
            return;
        }
        const char* text = reinterpret_cast<const char*>(data + at + 4);
        size_t size = length - 4;
        // Closing zeros are not part of the text: a length of 13 leaves 9 bytes, of which
        // 'song.mp3' and its zero keep 8.
        while (size > 0 && text[size - 1] == 0) {
            --size;
        }
        // The cast keeps bytes from 0x80 up, as in UTF-8 text, which a signed char would make
        // negative. An empty text passes too.
        const bool printable = std::all_of(
            text, text + size, [](char c) { return static_cast<unsigned char>(c) >= 0x20; });
        if (printable) {
            texts.emplace_back(std::string(reinterpret_cast<const char*>(data + at + 2), 2),
                               std::string(text, size));
        }
        at += length;
    }
}

// Cuts the stream of frame bytes into frames and hands each to the sink
// with the asked-for window of channels filled in.
class FrameAssembler {
public:
    // A frame in the file holds the ranges one after another, without the gaps between them, so a
    // channel's place in the file differs from its number. With ranges (0, 100) and (500, 50), a
    // window of 20 channels from 510 becomes one segment: file positions 110 to 130, window index
    // 0. Channels outside the ranges stay at level 0 with m_known 0. The sink is kept by reference
    // and must outlive the assembler.
    FrameAssembler(const dxFseqHeader& header, uint32_t first, uint32_t count,
                   const dxFseqFrameSink& sink)
        : m_channels(header.channels), m_levels(count, 0), m_known(count, 0), m_sink(sink) {
        // Where each range meets the window: file positions and window index.
        uint64_t filePos = 0;
        for (const auto& [start, length] : header.ranges) {
            const uint64_t lo = std::max<uint64_t>(start, first);
            const uint64_t hi =
                std::min<uint64_t>(uint64_t(start) + length, uint64_t(first) + count);
            if (lo < hi) {
                m_segments.push_back(
                    {filePos + (lo - start), filePos + (hi - start), uint32_t(lo - first)});
                std::fill(m_known.begin() + (lo - first), m_known.begin() + (hi - first), 1);
            }
            filePos += length;
        }
        m_inPlace = m_segments.size() == 1 && m_segments[0].window == 0 &&
                    m_segments[0].fileEnd - m_segments[0].fileFirst == count;
    }

    // False when the sink asked to stop.
    bool Feed(const uint8_t* bytes, size_t size) {
        // Pieces need not end with a frame: m_pos remembers how far the current frame has come.
        // The pointers given to the sink lie in the input or in m_levels, which the next frame
        // overwrites, so the sink has to copy what it wants to keep. Without a sink the frames are
        // merely counted.
        while (size > 0) {
            if (m_inPlace && m_pos == 0 && size >= m_channels) {
                // A whole frame whose window is one stretch: no copy.
                if (m_sink && !m_sink(m_frame, bytes + m_segments[0].fileFirst, m_known.data())) {
                    return false;
                }
                ++m_frame;
                bytes += m_channels;
                size -= size_t(m_channels);
                continue;
            }
            const size_t piece = std::min<uint64_t>(size, m_channels - m_pos);
            const uint64_t lo = m_pos, hi = m_pos + piece;
            // With the segment 110 to 130, a piece covering 0 to 120 puts 10 bytes at window index
            // 0, and the next piece, starting at 120, puts the other 10 at index 10.
            for (const Segment& s : m_segments) {
                const uint64_t a = std::max(lo, s.fileFirst), b = std::min(hi, s.fileEnd);
                if (a < b) {
                    std::memcpy(&m_levels[s.window + (a - s.fileFirst)], bytes + (a - lo),
                                size_t(b - a));
                }
            }
            bytes += piece;
            size -= piece;
            m_pos += piece;
            if (m_pos == m_channels) {
                m_pos = 0;
                // m_levels is not cleared between frames: the segments are rewritten in full by
                // each frame, and the rest was 0 from the start.
                if (m_sink && !m_sink(m_frame, m_levels.data(), m_known.data())) {
                    return false;
                }
                ++m_frame;
            }
        }
        return true;
    }

private:
    struct Segment {
        uint64_t fileFirst, fileEnd;
        uint32_t window;
    };
    uint64_t m_channels;
    uint64_t m_pos = 0;
    uint32_t m_frame = 0;
    std::vector<uint8_t> m_levels;
    std::vector<uint8_t> m_known;
    std::vector<Segment> m_segments;
    bool m_inPlace = false;  // the window is one stretch of the frame, all held
    const dxFseqFrameSink& m_sink;
};

enum class Inflated { Done, Stopped, Failed };

// A reused buffer made to hold at least `size` bytes.
void Grow(std::vector<uint8_t>& buffer, size_t size) {
    // The old contents are dropped, not copied. Reserving first gives dxPreferHugePages the memory
    // before resize writes zeros to it.
    if (buffer.size() < size) {
        std::vector<uint8_t>().swap(buffer);
        buffer.reserve(size);
        dxPreferHugePages(buffer.data(), size);
        buffer.resize(size);
    }
}

// The compressed bytes of one block, in pieces: in place when the input
// lies in memory, otherwise read into a reused buffer.
class BlockInput {
public:
    // Copies share the buffer but keep their own position, which lets DecompressBlock try a block
    // with a copy and start over with the original. The offset and length must already lie within
    // the input, as ReadHeader makes sure, since input in memory is addressed directly.
    BlockInput(dxInputSource& input, std::vector<uint8_t>& buffer, uint64_t offset, uint64_t length)
        : m_input(input), m_buffer(buffer), m_offset(offset), m_left(length) {}
    // The next piece, size 0 at the end; false after a failed read.
    bool Next(const uint8_t*& data, size_t& size) {
        size = size_t(std::min<uint64_t>(m_left, kReadPiece));
        // Input in memory comes as one piece, however long; the 4 MiB limit applies to reads into
        // the buffer, whose bytes last until the next read.
        if (const uint8_t* bytes = m_input.Bytes()) {
            size = size_t(m_left);
            data = bytes + m_offset;
        } else if (size > 0) {
            Grow(m_buffer, size);
            if (!m_input.Read(m_offset, m_buffer.data(), size)) {
                return false;
            }
            data = m_buffer.data();
        }
        m_offset += size;
        m_left -= size;
        return true;
    }
    // The whole block at once, when it fits one piece.
    bool Whole(const uint8_t*& data, size_t& size) {
        // The size is tested before Next runs, so a block too long for one piece is not read at
        // all.
        return (m_input.Bytes() || m_left <= kReadPiece) && Next(data, size) && m_left == 0;
    }

private:
    dxInputSource& m_input;
    std::vector<uint8_t>& m_buffer;
    uint64_t m_offset;
    uint64_t m_left;
};

// What the blocks of one read share: the decoders and the buffers, made
// once.
struct Decoder {
    ~Decoder() {
        if (zstd) {
            ZSTD_freeDCtx(zstd);
        }
    }
    ZSTD_DCtx* zstd = nullptr;
    std::vector<uint8_t> in;
    std::vector<uint8_t> out;
};

// A zstd block whose frames fit kWholeBlock, decoded in one call straight
// into the output buffer, the way libzstd is fastest. False when it does
// not decode to exactly `expected` bytes: the streaming decoder then names
// the fault.
bool DecodeWhole(Decoder& decoder, const uint8_t* in, size_t inSize, uint64_t expected) {
    Grow(decoder.out, size_t(expected));
    // Output beyond `expected` makes libzstd return an error, since the buffer size given is
    // exactly that; a shorter result shows in the comparison.
    const size_t got =
        ZSTD_decompressDCtx(decoder.zstd, decoder.out.data(), size_t(expected), in, inSize);
    return !ZSTD_isError(got) && got == expected;
}

// Decompresses one block into the assembler; exactly `expected` bytes must
// come out.
Inflated DecompressBlock(uint8_t compression, BlockInput block, uint64_t expected,
                         FrameAssembler& frames, Decoder& decoder, wxString& why) {
    if (compression == kFseqCompressZstd && !decoder.zstd) {
        decoder.zstd = ZSTD_createDCtx();
        if (!decoder.zstd) {
            why = "cannot start the zstd decoder";
            return Inflated::Failed;
        }
    }
    const uint8_t* piece = nullptr;
    size_t pieceSize = 0;
    if (compression == kFseqCompressZstd && expected <= kWholeBlock) {
        // Working on a copy leaves `block` at its first byte for the streaming path. The assembler
        // is fed only after the whole block has decoded, so falling back does not deliver frames
        // twice.
        BlockInput whole = block;
        if (whole.Whole(piece, pieceSize) && DecodeWhole(decoder, piece, pieceSize, expected)) {
            return frames.Feed(decoder.out.data(), size_t(expected)) ? Inflated::Done
                                                                     : Inflated::Stopped;
        }
        ZSTD_DCtx_reset(decoder.zstd, ZSTD_reset_session_only);
    }
    std::vector<uint8_t> out(kInflateChunk);
    uint64_t produced = 0;
    auto deliver = [&](size_t n) -> Inflated {
        // Checked before feeding, so the assembler does not see bytes beyond the block's frames.
        if (produced + n > expected) {
            why = wxString::Format("decompresses to more than the %llu bytes of its frames",
                                   static_cast<unsigned long long>(expected));
            return Inflated::Failed;
        }
        produced += n;
        return frames.Feed(out.data(), n) ? Inflated::Done : Inflated::Stopped;
    };
    bool inputEnd = false;
    // The next piece of input once the last is used up; false after a
    // failed read.
    const auto more = [&](bool used) {
        if (!used || inputEnd) {
            return true;
        }
        if (!block.Next(piece, pieceSize)) {
            why = "cannot be read";
            return false;
        }
        inputEnd = pieceSize == 0;
        return true;
    };
    if (compression == kFseqCompressZstd) {
        ZSTD_DCtx* ctx = decoder.zstd;
        ZSTD_inBuffer input = {nullptr, 0, 0};
        // Holds libzstd's last answer, where 0 means a frame has ended and is fully flushed.
        // Starting from 1 keeps an empty input from passing as a finished frame.
        size_t last = 1;
        Inflated state = Inflated::Done;
        while (state == Inflated::Done) {
            if (!more(input.pos == input.size)) {
                state = Inflated::Failed;
                break;
            }
            if (input.pos == input.size && !inputEnd) {
                input = {piece, pieceSize, 0};
            }
            // The end of input alone is not enough: decoded bytes may still wait inside the
            // context, so the loop goes on until `last` is 0.
            if (inputEnd && input.pos == input.size && last == 0) {
                break;
            }
            ZSTD_outBuffer output = {out.data(), out.size(), 0};
            const size_t before = input.pos;
            last = ZSTD_decompressStream(ctx, &output, &input);
            if (ZSTD_isError(last)) {
                why = wxString::Format("does not decompress (zstd: %s)", ZSTD_getErrorName(last));
                state = Inflated::Failed;
                break;
            }
            // A round may consume input without giving output, and that just continues the loop.
            // It ends when neither side moves: with `last` at 0 that is a proper end, otherwise
            // the data was cut short.
            if (output.pos > 0) {
                state = deliver(output.pos);
            } else if (input.pos == before && (inputEnd || input.pos < input.size)) {
                if (last != 0) {
                    why = "does not decompress (zstd: the data ends inside a frame)";
                    state = Inflated::Failed;
                }
                break;
            }
        }
        ZSTD_DCtx_reset(ctx, ZSTD_reset_session_only);
        if (state != Inflated::Done) {
            return state;
        }
    } else {
        z_stream z = {};
        // 15 + 32: zlib or gzip wrapping, told by the first bytes.
        if (inflateInit2(&z, 15 + 32) != Z_OK) {
            why = "cannot start the zlib decoder";
            return Inflated::Failed;
        }
        int status = Z_OK;
        Inflated state = Inflated::Done;
        while (state == Inflated::Done && status != Z_STREAM_END) {
            if (!more(z.avail_in == 0)) {
                state = Inflated::Failed;
                break;
            }
            if (z.avail_in == 0 && !inputEnd) {
                // next_in lacks const, but inflate does not write to its input. The size fits
                // uInt, as a block's length is a 32-bit number in the table.
                z.next_in = const_cast<Bytef*>(piece);
                z.avail_in = uInt(pieceSize);
            }
            z.next_out = out.data();
            z.avail_out = uInt(out.size());
            status = inflate(&z, Z_NO_FLUSH);
            // Z_BUF_ERROR is not fatal to zlib: it says that no progress was possible in this
            // call. With input still to fetch the loop tries again; at the end of the input it
            // means the data was cut short.
            if (status == Z_BUF_ERROR && z.avail_in == 0 && !inputEnd) {
                continue;  // more input to come
            }
            if (status != Z_OK && status != Z_STREAM_END) {
                why = wxString::Format("does not decompress (zlib: %s)", status == Z_BUF_ERROR
                                                                             ? "the data ends early"
                                                                         : z.msg ? z.msg
                                                                                 : "error");
                state = Inflated::Failed;
                break;
            }
            state = deliver(out.size() - z.avail_out);
        }
        // Failures inside the loop break instead of returning, so the zlib state is released on
        // those paths as well.
        inflateEnd(&z);
        if (state != Inflated::Done) {
            return state;
        }
    }
    // deliver has caught a surplus; what remains to catch here is a shortfall, which would shift
    // the frames of the following blocks.
    if (produced != expected) {
        why = wxString::Format("decompresses to %llu bytes, not the %llu of its frames",
                               static_cast<unsigned long long>(produced),
                               static_cast<unsigned long long>(expected));
        return Inflated::Failed;
    }
    return Inflated::Done;
}

}  // namespace

bool dxIsFseq(const uint8_t* data, size_t size) {
    return size >= 4 && std::memcmp(data, "PSEQ", 4) == 0;
}

namespace {

// The header of a file of `size` bytes from its first min(size, kFseqHeadBytes)
// bytes in `data`: every field, table and variable header lies before the
// channel data offset, a 16-bit number.
dxFseqReadResult ReadHeader(const uint8_t* data, uint64_t size, const wxString& name,
                            uint64_t maxFrameBytes) {
    dxFseqReadResult result;
    dxFseqHeader& h = result.header;
    // Does not set ok, and returns the result with the header fields read so far. The offset names
    // the place at fault, or the file's end when the header is cut short.
    auto fail = [&](uint64_t offset, const wxString& what) {
        result.error = wxString::Format("'%s' offset %llu: %s", name,
                                        static_cast<unsigned long long>(offset), what);
        return result;
    };
    if (!dxIsFseq(data, size_t(std::min<uint64_t>(size, 4)))) {
        return fail(0, "not an FSEQ file (no 'PSEQ' magic)");
    }
    if (size < 8) {
        return fail(size, "the file ends inside the header");
    }
    h.minor = data[6];
    h.major = data[7];
    if (h.major != 1 && h.major != 2) {
        return fail(6, wxString::Format("FSEQ version %u.%u is not supported (only 1 and 2)",
                                        h.major, h.minor));
    }
    const size_t headerSize = h.major == 1 ? kV1HeaderSize : kV2HeaderSize;
    if (size < headerSize) {
        return fail(size, wxString::Format("the file ends inside the %zu-byte header", headerSize));
    }
    h.dataOffset = dxReadU16(data + 4);
    h.channels = dxReadU32(data + 10);
    h.frames = dxReadU32(data + 14);
    h.step = data[18];
    if (h.dataOffset < headerSize) {
        return fail(
            4, wxString::Format("the channel data offset %u lies inside the header", h.dataOffset));
    }
    // A 16-bit offset that lies within the file also lies within the bytes of `data`, so what is
    // read below dataOffset from here on stays inside it.
    if (h.dataOffset > size) {
        return fail(4, wxString::Format("the channel data offset %u is past the end of the "
                                        "file (%llu bytes)",
                                        h.dataOffset, static_cast<unsigned long long>(size)));
    }
    if (h.channels == 0) {
        return fail(10, "the sequence has no channels");
    }
    if (h.step == 0) {
        return fail(18, "the step time is 0 ms");
    }
    // Times in milliseconds have to fit 32 bits: at 50 ms a step, 85899345 frames are accepted and
    // one more is refused.
    if (uint64_t(h.frames) * h.step > UINT32_MAX) {
        return fail(14, wxString::Format("%u frames of %u ms last longer than 4294967295 ms",
                                         h.frames, h.step));
    }
    // Two 32-bit factors cannot overflow the 64-bit product. The limit applies to the decoded
    // size, however small the compressed file is.
    const uint64_t frameBytes = uint64_t(h.frames) * h.channels;
    if (frameBytes > maxFrameBytes) {
        return fail(10, wxString::Format("%u frames of %u channels are more than the %llu "
                                         "bytes this reader takes",
                                         h.frames, h.channels,
                                         static_cast<unsigned long long>(maxFrameBytes)));
    }

    uint32_t blockCount = 0;
    uint32_t rangeCount = 0;
    if (h.major == 2) {
        // Byte 20 = 0x12 with byte 21 = 0x05 means compression type 2 and 256 + 5 = 261 blocks.
        h.compression = data[20] & 0x0F;
        // The upper four bits of byte 20 extend the block count.
        blockCount = data[21] | (uint32_t(data[20] >> 4) << 8);
        rangeCount = data[22];
        if (h.compression > kFseqCompressZlib) {
            return fail(20, wxString::Format("compression type %u is unknown", h.compression));
        }
        const uint64_t tableEnd = kV2HeaderSize + uint64_t(blockCount) * 8 + rangeCount * 6;
        if (tableEnd > size) {
            return fail(kV2HeaderSize,
                        wxString::Format("the block table and sparse ranges end at %llu, past "
                                         "the end of the file (%llu bytes)",
                                         static_cast<unsigned long long>(tableEnd),
                                         static_cast<unsigned long long>(size)));
        }
        if (tableEnd > h.dataOffset) {
            return fail(kV2HeaderSize,
                        wxString::Format("the block table and sparse ranges end at %llu, past "
                                         "the channel data offset %u",
                                         static_cast<unsigned long long>(tableEnd), h.dataOffset));
        }
        const uint8_t* ranges = data + kV2HeaderSize + size_t(blockCount) * 8;
        uint64_t covered = 0;
        for (uint32_t r = 0; r < rangeCount; ++r) {
            const uint32_t start = ReadU24(ranges + r * 6);
            const uint32_t length = ReadU24(ranges + r * 6 + 3);
            h.ranges.emplace_back(start, length);
            covered += length;
        }
        // FrameAssembler places ranges by adding up their lengths, so a sum other than the channel
        // count would put segments outside the frame or leave bytes without a channel.
        if (rangeCount > 0 && covered != h.channels) {
            return fail(kV2HeaderSize + uint64_t(blockCount) * 8,
                        wxString::Format("the sparse ranges hold %llu channels, the header "
                                         "says %u per frame",
                                         static_cast<unsigned long long>(covered), h.channels));
        }
        for (int b = 0; b < 8; ++b) {
            h.uniqueId |= uint64_t(data[24 + b]) << (8 * b);
        }
        // The offset in bytes 8 and 9 is not taken below the end of the tables, or table bytes
        // would be read as text.
        ReadVariableHeaders(data, std::max<uint64_t>(dxReadU16(data + 8), tableEnd), h.dataOffset,
                            h.texts);
    }
    // A file without sparse ranges becomes one range over the whole frame, which spares the
    // assembler a separate case.
    if (h.ranges.empty()) {
        h.ranges.emplace_back(0, h.channels);
    }

    if (h.compression == kFseqCompressNone) {
        const uint64_t frameBytes = uint64_t(h.frames) * h.channels;
        // dataOffset was found to be no more than the size, so the subtraction cannot wrap.
        if (frameBytes > size - h.dataOffset) {
            return fail(14,
                        wxString::Format("%u frames of %u channels need %llu bytes from "
                                         "offset %u, the file holds %llu",
                                         h.frames, h.channels,
                                         static_cast<unsigned long long>(frameBytes), h.dataOffset,
                                         static_cast<unsigned long long>(size - h.dataOffset)));
        }
        result.ok = true;
        return result;
    }
    // The block table: (first frame, compressed length); empty entries are
    // slots left unused.
    uint64_t offset = h.dataOffset;
    // The table holds no file offsets; blocks lie back to back from dataOffset. With dataOffset
    // 1000 and lengths 300 and 200 they start at 1000 and 1300.
    for (uint32_t b = 0; b < blockCount; ++b) {
        const uint8_t* entry = data + kV2HeaderSize + b * 8;
        const uint32_t firstFrame = dxReadU32(entry);
        const uint32_t length = dxReadU32(entry + 4);
        if (length == 0) {
            continue;
        }
        const uint64_t entryOffset = kV2HeaderSize + uint64_t(b) * 8;
        // First frames must start at 0 and rise strictly, which leaves no gap in the frames and
        // gives every block at least one. With 0 frames announced, a used entry is refused too.
        const uint32_t expectedFirst = h.blocks.empty() ? 0 : h.blocks.back().firstFrame + 1;
        if ((h.blocks.empty() && firstFrame != 0) || firstFrame < expectedFirst ||
            firstFrame >= h.frames) {
            return fail(entryOffset,
                        wxString::Format("block %u starts at frame %u, out of order or past "
                                         "the %u frames",
                                         b, firstFrame, h.frames));
        }
        if (offset + length > size) {
            return fail(entryOffset,
                        wxString::Format("block %u (%u bytes at offset %llu) runs past the "
                                         "end of the file (%llu bytes)",
                                         b, length, static_cast<unsigned long long>(offset),
                                         static_cast<unsigned long long>(size)));
        }
        // A block's frame count is known when the next one starts: with 100 frames and blocks
        // starting at 0 and 40, the first gets 40 here and the last gets 60 after the loop.
        if (!h.blocks.empty()) {
            h.blocks.back().frames = firstFrame - h.blocks.back().firstFrame;
        }
        h.blocks.push_back({firstFrame, 0, offset, length});
        offset += length;
    }
    if (h.blocks.empty()) {
        if (h.frames > 0) {
            return fail(
                21, wxString::Format("a compressed sequence of %u frames has no blocks", h.frames));
        }
    } else {
        h.blocks.back().frames = h.frames - h.blocks.back().firstFrame;
    }
    result.ok = true;
    return result;
}

}  // namespace

dxFseqReadResult dxReadFseqHeader(const uint8_t* data, size_t size, const wxString& name,
                                  uint64_t maxFrameBytes) {
    return ReadHeader(data, size, name, maxFrameBytes);
}

dxFseqReadResult dxReadFseqHeader(dxInputSource& input, const wxString& name,
                                  uint64_t maxFrameBytes) {
    if (const uint8_t* bytes = input.Bytes()) {
        return ReadHeader(bytes, input.Size(), name, maxFrameBytes);
    }
    // Just the head is read, but ReadHeader gets the full file size, as it checks frames and
    // blocks against the end of the file.
    std::vector<uint8_t> head(size_t(std::min<uint64_t>(input.Size(), kFseqHeadBytes)));
    if (!input.Read(0, head.data(), head.size())) {
        dxFseqReadResult result;
        result.error = input.Error();
        return result;
    }
    return ReadHeader(head.data(), input.Size(), name, maxFrameBytes);
}

dxFseqReadResult dxReadFseq(const uint8_t* data, size_t size, const wxString& name, uint32_t first,
                            uint32_t count, const dxFseqFrameSink& sink, uint64_t maxFrameBytes) {
    dxMemoryInput input(data, size);
    return dxReadFseq(input, name, first, count, sink, maxFrameBytes);
}

dxFseqReadResult dxReadFseq(dxInputSource& input, const wxString& name, uint32_t first,
                            uint32_t count, const dxFseqFrameSink& sink, uint64_t maxFrameBytes) {
    dxFseqReadResult result = dxReadFseqHeader(input, name, maxFrameBytes);
    if (!result.ok) {
        return result;
    }
    // The header's ok says nothing about the frames; it is set again when they have been
    // delivered. After a stop or a failure the header stays filled in.
    result.ok = false;
    const dxFseqHeader& h = result.header;
    FrameAssembler frames(h, first, count, sink);
    const uint64_t frameBytes = uint64_t(h.frames) * h.channels;
    Decoder decoder;
    if (h.compression == kFseqCompressNone) {
        // In pieces of whole frames or less, so a stop comes soon.
        BlockInput data(input, decoder.in, h.dataOffset, frameBytes);
        const uint8_t* piece = nullptr;
        size_t pieceSize = 0;
        for (uint64_t done = 0; done < frameBytes;) {
            if (!data.Next(piece, pieceSize)) {
                result.error = input.Error();
                return result;
            }
            for (size_t at = 0; at < pieceSize;) {
                // Parts do not line up with frames: at 1000 channels, 65536 bytes are 65 whole
                // frames and 536 bytes, which the assembler keeps until the next part completes
                // the frame.
                const size_t part = std::min<size_t>(pieceSize - at, 1 << 16);
                if (!frames.Feed(piece + at, part)) {
                    result.stopped = true;
                    return result;
                }
                at += part;
            }
            done += pieceSize;
        }
        result.ok = true;
        return result;
    }

    for (size_t b = 0; b < h.blocks.size(); ++b) {
        const dxFseqHeader::Block& block = h.blocks[b];
        wxString why;
        const Inflated state = DecompressBlock(
            h.compression, BlockInput(input, decoder.in, block.offset, block.length),
            uint64_t(block.frames) * h.channels, frames, decoder, why);
        if (state == Inflated::Stopped) {
            result.stopped = true;
            return result;
        }
        // A failed read also comes back as Failed with a bare 'cannot be read'; the input's own
        // message takes its place.
        if (!input.Error().empty()) {
            result.error = input.Error();
            return result;
        }
        if (state == Inflated::Failed) {
            // Blocks hold at least one frame, so the last frame's number cannot wrap: a start of
            // 40 and 60 frames give 'frames 40 to 99'.
            result.error = wxString::Format("'%s' offset %llu: block %zu (frames %u to %u) ", name,
                                            static_cast<unsigned long long>(block.offset), b,
                                            block.firstFrame, block.firstFrame + block.frames - 1) +
                           why;
            return result;
        }
    }
    result.ok = true;
    return result;
}

std::string dxFseqHeader::Text(const char* code) const {
    // The first header with the code wins. An absent one and an empty one both give an empty
    // string.
    for (const auto& [have, text] : texts) {
        if (have == code) {
            return text;
        }
    }
    return {};
}

dxFseqWriter::dxFseqWriter(uint32_t channels, uint32_t frames, uint8_t step, bool zstd,
                           const dxFseqLayout& layout, dxByteSink* sink)
    : m_channels(channels),
      m_frames(frames),
      m_step(step),
      m_zstd(zstd),
      m_sink(sink ? sink : &m_memory),
      m_layout(layout) {
    // A block holds about 1 MiB of frames, or more where 255 blocks would not be enough. With 2000
    // channels the target is 524 frames: 100000 frames need at least 393 a block, so 524 stands
    // and gives 191 blocks, while 500000 frames raise it to 1961 and give 255.
    if (m_zstd) {
        const uint64_t perTarget = std::max<uint64_t>(1, kBlockTarget / std::max(1u, channels));
        const uint64_t perLimit = (uint64_t(frames) + kMaxBlocks - 1) / kMaxBlocks;
        m_framesPerBlock = uint32_t(std::max(perTarget, perLimit));
    }
    // The header goes in front of the frames; its size is known now.
    const uint64_t blocks =
        m_zstd && frames ? (uint64_t(frames) + m_framesPerBlock - 1) / m_framesPerBlock : 0;
    m_variableOffset = size_t(kV2HeaderSize + blocks * 8 + m_layout.ranges.size() * 6);
    m_reserved = m_variableOffset;
    for (const std::string* text : {&m_layout.media, &m_layout.producer}) {
        if (!text->empty()) {
            // Length, code, text and closing zero: 'song.mp3' takes 4 + 8 + 1 = 13 bytes. Close
            // has to write the texts by the same sum.
            m_reserved += 4 + text->size() + 1;
        }
    }
    // Zeros stand in for the header and go to the sink with the first flush, so the frames land at
    // their final offset before the block table is known.
    m_data.resize(m_reserved);
}

void dxFseqWriter::CompressorFree::operator()(ZSTD_CCtx* context) const {
    ZSTD_freeCCtx(context);
}

bool dxFseqWriter::Frame(const uint8_t* levels) {
    // A frame too many fails the writer for good, so Close refuses the output as well.
    if (m_written >= m_frames || m_failed) {
        m_failed = true;
        return false;
    }
    if (!m_zstd) {
        ++m_written;
        m_data.insert(m_data.end(), levels, levels + m_channels);
        return m_data.size() < kBlockTarget || FlushData();
    }
    if (m_blockFrames == 0) {
        // A new block: one zstd frame that says its size, as readers expect.
        if (!m_compressor) {
            m_compressor.reset(ZSTD_createCCtx());
        }
        m_blockFirst = m_written;
        // The last block takes what is left: 100000 frames at 524 a block leave 440.
        m_blockFrames = std::min(m_framesPerBlock, m_frames - m_written);
        m_blockBytes = 0;
        // The pledged size belongs to one session and is set anew for each block. Ending the zstd
        // frame with another number of bytes makes libzstd fail, so m_blockFrames must be the
        // number really fed.
        if (!m_compressor ||
            ZSTD_isError(ZSTD_CCtx_reset(m_compressor.get(), ZSTD_reset_session_only)) ||
            ZSTD_isError(ZSTD_CCtx_setParameter(m_compressor.get(), ZSTD_c_compressionLevel, 3)) ||
            ZSTD_isError(ZSTD_CCtx_setPledgedSrcSize(m_compressor.get(),
                                                     uint64_t(m_blockFrames) * m_channels))) {
            m_failed = true;
            return false;
        }
    }
    ++m_written;
    m_pending.insert(m_pending.end(), levels, levels + m_channels);
    const bool endOfBlock = m_written == m_blockFirst + m_blockFrames;
    // Frames gather in m_pending up to 256 KiB, which at 2000 channels is 132 frames, or until the
    // block ends, so that small frames do not cost a compressor call each.
    if (endOfBlock || m_pending.size() >= kCompressPiece) {
        return CompressPending(endOfBlock);
    }
    return true;
}

bool dxFseqWriter::CompressPending(bool endOfBlock) {
    ZSTD_inBuffer in{m_pending.data(), m_pending.size(), 0};
    const ZSTD_EndDirective directive = endOfBlock ? ZSTD_e_end : ZSTD_e_continue;
    size_t left = 0;
    do {
        // m_data is lengthened by one output window, filled, then cut back to what was written.
        // The pointer is taken after the resize, which may move the buffer.
        const size_t before = m_data.size();
        m_data.resize(before + ZSTD_CStreamOutSize());
        ZSTD_outBuffer out{m_data.data() + before, ZSTD_CStreamOutSize(), 0};
        // Under ZSTD_e_end the result is the number of bytes still held back, so the loop repeats
        // until it is 0; under ZSTD_e_continue it is enough that the input is used up.
        left = ZSTD_compressStream2(m_compressor.get(), &out, &in, directive);
        m_data.resize(before + out.pos);
        if (ZSTD_isError(left)) {
            m_failed = true;
            return false;
        }
        // Counted apart from m_data, which a flush may empty in the middle of a block.
        m_blockBytes += out.pos;
        if (m_data.size() >= kBlockTarget && !FlushData()) {
            return false;
        }
    } while (in.pos < in.size || (endOfBlock && left != 0));
    m_pending.clear();
    if (endOfBlock) {
        if (m_blockBytes > UINT32_MAX) {
            m_failed = true;
            return false;
        }
        // The table keeps no offset, so blocks must reach the sink back to back and in this order.
        m_blocks.emplace_back(m_blockFirst, uint32_t(m_blockBytes));
        m_blockFrames = 0;
        return FlushData();
    }
    return true;
}

bool dxFseqWriter::FlushData() {
    // A failure sticks: later data is dropped without another call to the sink, and m_data is
    // emptied either way so that it does not grow.
    if (!m_failed && !m_data.empty()) {
        m_failed = !m_sink->Write(m_data.data(), m_data.size());
    }
    m_data.clear();
    return !m_failed;
}

std::vector<uint8_t> dxFseqWriter::Finish() {
    // Serves a writer that was given no sink: with one, m_memory stays empty and so does the
    // result, even on success.
    return Close() ? m_memory.Take() : std::vector<uint8_t>();
}

bool dxFseqWriter::Close() {
    // Sends the remaining bytes, and for a sequence of no frames the reserved zeros, so that
    // WriteAt finds the header's place already written.
    FlushData();
    const size_t variableOffset = kV2HeaderSize + m_blocks.size() * 8 + m_layout.ranges.size() * 6;
    // The number of blocks really written must match the constructor's reckoning, or the header
    // would overlap the frames or leave a gap before them. The 16-bit limit comes from the channel
    // data offset.
    if (m_failed || m_written != m_frames || variableOffset != m_variableOffset ||
        m_reserved > UINT16_MAX) {
        return false;
    }
    std::vector<uint8_t> header(m_reserved);
    uint8_t* file = header.data();
    std::memcpy(file, "PSEQ", 4);
    dxWriteU16(&file[4], uint16_t(m_reserved));
    file[6] = 0;  // version 2.0
    file[7] = 2;
    dxWriteU16(&file[8], uint16_t(variableOffset));
    dxWriteU32(&file[10], m_channels);
    dxWriteU32(&file[14], m_frames);
    file[18] = m_step;
    file[19] = 0;
    file[20] = m_zstd ? kFseqCompressZstd : kFseqCompressNone;
    file[21] = uint8_t(m_blocks.size());
    file[22] = uint8_t(m_layout.ranges.size());
    file[23] = 0;
    for (int b = 0; b < 8; ++b) {
        file[24 + b] = uint8_t(m_layout.uniqueId >> (8 * b));
    }
    size_t at = kV2HeaderSize;
    for (const auto& [first, length] : m_blocks) {
        dxWriteU32(&file[at], first);
        dxWriteU32(&file[at + 4], length);
        at += 8;
    }
    for (const auto& [first, count] : m_layout.ranges) {
        // Both numbers go out as 24 bits, lowest byte first, as ReadU24 takes them.
        for (int b = 0; b < 3; ++b) {
            file[at + size_t(b)] = uint8_t(first >> (8 * b));
            file[at + 3 + size_t(b)] = uint8_t(count >> (8 * b));
        }
        at += 6;
    }
    const std::pair<const char*, const std::string*> texts[] = {{"mf", &m_layout.media},
                                                                {"sp", &m_layout.producer}};
    for (const auto& [code, text] : texts) {
        if (text->empty()) {
            continue;
        }
        dxWriteU16(&file[at], uint16_t(4 + text->size() + 1));
        std::memcpy(&file[at + 2], code, 2);
        std::memcpy(&file[at + 4], text->data(), text->size());
        file[at + 4 + text->size()] = 0;
        at += 4 + text->size() + 1;
    }
    // Written last: until then the output starts with zeros, which dxIsFseq does not recognise, so
    // an unfinished file is not taken for a sequence.
    return m_sink->WriteAt(0, header.data(), header.size());
}
