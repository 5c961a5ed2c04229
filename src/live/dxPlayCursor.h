// The frames a playback sends, in order: first the levels standing at the
// start (those of the records at the start itself included) for every
// universe played, then, at each later record time up to (not including)
// the end, each played universe whose 512 levels the
// records at that time changed. Reads the show through a walker with a
// checkpoint cache of its own, so it never touches the show's shared index
// and may run on a thread of its own while other walkers read the show.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "dxCheckpointIndex.h"
#include "dxShowFile.h"
#include "dxShowFileChannelWalker.h"

struct dxPlayFrame {
    uint32_t offset = 0;    // ms from the start of the span
    uint32_t universe = 0;  // the show's universe, 0 to 3
    std::array<uint8_t, dxShowFormat::kUniverseChannels> levels{};
};

class dxPlayCursor {
public:
    // Plays universes 0 to universeCount - 1 (at most 4) of `show` from
    // `start` up to `end`, clamped to the show length; the show must stay
    // unchanged while the cursor lives.
    dxPlayCursor(const dxShowFile& show, uint32_t start, uint32_t end, uint32_t universeCount);
    dxPlayCursor(const dxPlayCursor&) = delete;
    dxPlayCursor& operator=(const dxPlayCursor&) = delete;

    uint32_t Start() const { return m_start; }
    uint32_t End() const { return m_end; }
    uint32_t Span() const { return m_end - m_start; }

    // The next frame; false when the span holds no more.
    bool Next(dxPlayFrame& frame);
    // Back to the first frame (the snapshot at the start).
    void Rewind();

private:
    // Reads the records at the next record time and queues the universes
    // they changed; false when no record time is left in the span.
    bool AdvanceOneTime();
    void QueueUniverse(uint32_t universe, uint32_t offset);

    const dxShowFile& m_show;
    uint32_t m_start;
    uint32_t m_end;
    uint32_t m_universes;
    dxCheckpointIndex m_checkpoints;
    std::unique_ptr<dxShowFileChannelWalker> m_walker;
    uint32_t m_recordOffset = 0;  // next record to read
    uint64_t m_recordTime = 0;    // its absolute time
    bool m_recordsLeft = false;   // false past the end record or a torn record
    std::array<std::array<uint8_t, dxShowFormat::kUniverseChannels>, dxShowFormat::kUniverses>
        m_sent{};
    // Frames found but not yet handed out, per universe in order.
    std::array<bool, dxShowFormat::kUniverses> m_queued{};
    uint32_t m_queuedOffset = 0;
};
