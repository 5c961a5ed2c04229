// Levels of the 2048 stored channels at regularly spaced frame records of one
// show, so that a replay can start near the record it needs instead of at the
// first record. Walkers fill it as they replay; it holds nothing else.
//
// Placement depends only on the show: with spacing S, slot k (k >= 1) holds
// the first record whose offset is at least k * S. A record reached straight
// from the one before it therefore knows whether it opens a slot, whichever
// walker gets there first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "dxShowFormat.h"

class dxCheckpointIndex {
public:
    // About 2.3 KiB per checkpoint: 3.5 % of the record area at most.
    static constexpr uint32_t kDefaultSpacing = 64 * 1024;

    struct Checkpoint {
        uint32_t offset = 0;              // entry index of the record
        bool endRecordPassed = false;     // an end record lies at or before it
        uint64_t absTime = 0;             // sum of the deltas up to it, without wrapping
        std::unique_ptr<uint8_t[]> data;  // 2048 levels, then one "set" bit per channel

        // 0 to 255, or -1 for a channel no record had set.
        int Level(uint32_t channel) const {
            const uint8_t set = data[dxShowFormat::kChannels + channel / 8] & (1u << (channel % 8));
            return set ? data[channel] : -1;
        }
    };

    // Bytes of record area between checkpoints; 0 turns the index off. Drops
    // every checkpoint held.
    void SetSpacing(uint32_t bytes);
    uint32_t Spacing() const { return m_spacing; }
    bool Enabled() const { return m_spacing != 0; }
    void Reset() { m_checkpoints.clear(); }

    // True when the record at `offset`, reached straight from the record at
    // `previousOffset`, opens a slot (it may already be filled).
    bool OpensSlot(uint32_t previousOffset, uint32_t offset) const {
        return m_spacing != 0 && offset / m_spacing > previousOffset / m_spacing;
    }
    // Keeps the levels standing after the record at `offset` (levels holds at
    // least 2048 entries, -1 for unset). A slot already filled is left alone,
    // and so is the index when there is no memory for one more.
    void Add(uint32_t offset, uint64_t absTime, bool endRecordPassed, const int32_t* levels);

    // Latest checkpoint whose absolute time is below `time`, or null.
    const Checkpoint* LatestBefore(uint32_t time) const;
    // The same, among checkpoints with no end record at or before them.
    const Checkpoint* LatestBeforeWithoutEnd(uint32_t time) const;

    // A walker restarts from a checkpoint only when that skips at least this
    // many bytes: copying 2048 levels costs about as much as decoding a few
    // frames.
    uint32_t JumpDistance() const { return m_spacing / 2 > 0 ? m_spacing / 2 : 1; }

    size_t Count() const { return m_checkpoints.size(); }
    // Heap bytes held for the checkpoints.
    size_t MemoryBytes() const;

private:
    uint32_t m_spacing = kDefaultSpacing;
    // By offset. Absolute times never decrease with the offset, and once an
    // end record is passed it stays passed, so both lookups are binary
    // searches.
    std::vector<Checkpoint> m_checkpoints;
};
