// FSEQ sequences, as the xLights and Falcon Player tools write them: a
// "PSEQ" header, then one frame of channel levels every `step` ms.
// Version 1 holds the frames raw; version 2 may compress them in blocks
// (zstd or zlib) and may hold only some channels ("sparse ranges").
#pragma once

#include <memory>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <wx/string.h>

#include "dxByteSink.h"
#include "dxInputSource.h"

constexpr uint8_t kFseqCompressNone = 0;
constexpr uint8_t kFseqCompressZstd = 1;
constexpr uint8_t kFseqCompressZlib = 2;
// The fixed part of a version 2 header.
constexpr uint32_t kFseqV2HeaderSize = 32;

// True when the bytes open with the "PSEQ" magic.
bool dxIsFseq(const uint8_t* data, size_t size);

struct dxFseqHeader {
    uint8_t major = 0;
    uint8_t minor = 0;
    uint32_t dataOffset = 0;
    uint32_t channels = 0;  // per frame in the file
    uint32_t frames = 0;
    uint8_t step = 0;  // ms
    uint8_t compression = kFseqCompressNone;
    // Sequence channels held by each frame, in order: (first, count).
    std::vector<std::pair<uint32_t, uint32_t>> ranges;
    struct Block {
        uint32_t firstFrame;
        uint32_t frames;
        uint64_t offset;  // in the file
        uint32_t length;  // compressed bytes
    };
    std::vector<Block> blocks;  // the non-empty ones, when compressed
    uint64_t uniqueId = 0;      // version 2: bytes 24 to 31, often a creation time
    // Version 2 variable headers that hold text ("mf" the media file, "sp"
    // the program that wrote it): code and text, a closing NUL left out.
    std::vector<std::pair<std::string, std::string>> texts;
    // The text of variable header `code`, empty without one.
    std::string Text(const char* code) const;
};

// Receives frame `frame` (played at frame x step ms): the levels of the
// sequence channels [first, first + count) that the reader was asked for,
// `known[k]` telling whether the file holds channel first + k at all.
// False stops the reading.
using dxFseqFrameSink =
    std::function<bool(uint32_t frame, const uint8_t* levels, const uint8_t* known)>;

struct dxFseqReadResult {
    bool ok = false;
    bool stopped = false;
    wxString error;  // names the file and the byte offset
    dxFseqHeader header;
};

// Checks the header, the block table and the sparse ranges against the
// file, reading no frame.
dxFseqReadResult dxReadFseqHeader(const uint8_t* data, size_t size, const wxString& name,
                                  uint64_t maxFrameBytes = uint64_t(64) << 30);
dxFseqReadResult dxReadFseqHeader(dxInputSource& input, const wxString& name,
                                  uint64_t maxFrameBytes = uint64_t(64) << 30);

// Checks the header, the block table and the sparse ranges against the file
// before reading any frame, then streams the frames to `sink`. Refused: an
// unknown version or compression type, sizes that disagree with the file, a
// block table past the end, a block that does not decompress to exactly its
// frames, and more than `maxFrameBytes` bytes of frames in all. A file
// is read in pieces of a few MiB; a failed read is an error.
dxFseqReadResult dxReadFseq(dxInputSource& input, const wxString& name, uint32_t first,
                            uint32_t count, const dxFseqFrameSink& sink,
                            uint64_t maxFrameBytes = uint64_t(64) << 30);
dxFseqReadResult dxReadFseq(const uint8_t* data, size_t size, const wxString& name, uint32_t first,
                            uint32_t count, const dxFseqFrameSink& sink,
                            uint64_t maxFrameBytes = uint64_t(64) << 30);

// Writes an FSEQ version 2.0 file, frame by frame; zstd blocks hold up to
// about a megabyte of frames (more for very long sequences, which keep to
// 255 blocks).
struct dxFseqLayout {
    // Sequence channels held by each frame, (first from 0, count) in order;
    // empty: `channels` channels from channel 0, no sparse ranges.
    std::vector<std::pair<uint32_t, uint32_t>> ranges;
    uint64_t uniqueId = 0;
    std::string media;     // "mf" header when not empty
    std::string producer;  // "sp" header when not empty
};

struct ZSTD_CCtx_s;
typedef struct ZSTD_CCtx_s ZSTD_CCtx;

class dxFseqWriter {
public:
    // `channels`: bytes per frame (the ranges' sum when sparse). The file
    // goes to `sink` in pieces, its header rewritten at the end; null keeps
    // it in memory for Finish.
    dxFseqWriter(uint32_t channels, uint32_t frames, uint8_t step, bool zstd,
                 const dxFseqLayout& layout = {}, dxByteSink* sink = nullptr);
    // `levels` holds `channels` bytes.
    bool Frame(const uint8_t* levels);
    // Writes the rest and the header. False when compression or the sink
    // failed or the frame count is not the one announced.
    bool Close();
    // Close, then the whole file of a writer without a sink; empty on a
    // failure.
    std::vector<uint8_t> Finish();
    uint32_t FramesPerBlock() const { return m_framesPerBlock; }

private:
    bool CompressPending(bool endOfBlock);
    bool FlushData();

    struct CompressorFree {
        void operator()(ZSTD_CCtx* context) const;
    };

    uint32_t m_channels;
    uint32_t m_frames;
    uint8_t m_step;
    bool m_zstd;
    dxByteSink* m_sink;
    dxMemorySink m_memory;
    uint32_t m_framesPerBlock = 0;
    uint32_t m_written = 0;
    bool m_failed = false;
    // A block is compressed as it fills, a piece at a time, so memory stays
    // bounded however many frames a block must hold (a file has at most 255).
    std::unique_ptr<ZSTD_CCtx, CompressorFree> m_compressor;
    std::vector<uint8_t> m_pending;  // frames not yet given to the compressor
    uint32_t m_blockFirst = 0;       // first frame of the block being filled
    uint32_t m_blockFrames = 0;      // frames the block being filled will hold
    uint64_t m_blockBytes = 0;       // its compressed bytes so far
    size_t m_reserved = 0;           // bytes for the header in front of the data
    std::vector<uint8_t> m_data;     // bytes not yet handed to the sink
    std::vector<std::pair<uint32_t, uint32_t>> m_blocks;  // first frame, length
    dxFseqLayout m_layout;
    size_t m_variableOffset = 0;  // where the variable headers begin
};
