/*
 * Keeps snapshots of channel levels sorted by record offset, so that a replay can resume near the
 * time it wants. Add packs a snapshot and inserts it at its sorted place; the two lookups then
 * search by time, which works because offset order is time order as well. Pointers from the
 * lookups refer into the vector, so an Add, Reset or SetSpacing may invalidate them.
 */
#include "dxCheckpointIndex.h"

#include <algorithm>
#include <new>

namespace {

constexpr size_t kDataBytes = dxShowFormat::kChannels + dxShowFormat::kChannels / 8;

}  // namespace

void dxCheckpointIndex::SetSpacing(uint32_t bytes) {
    m_spacing = bytes;
    m_checkpoints.clear();
    m_checkpoints.shrink_to_fit();
}

void dxCheckpointIndex::Add(uint32_t offset, uint64_t absTime, bool endRecordPassed,
                            const int32_t* levels) {
    auto at = std::lower_bound(
        m_checkpoints.begin(), m_checkpoints.end(), offset,
        [](const Checkpoint& checkpoint, uint32_t value) { return checkpoint.offset < value; });
    if (at != m_checkpoints.end() && at->offset == offset) {
        return;
    }
    Checkpoint checkpoint;
    checkpoint.offset = offset;
    checkpoint.endRecordPassed = endRecordPassed;
    checkpoint.absTime = absTime;
    // A cache: without memory for one more checkpoint the replay goes on
    // without it (a paint must not fail for it).
    checkpoint.data.reset(new (std::nothrow) uint8_t[kDataBytes]());
    if (!checkpoint.data) {
        return;
    }
    uint8_t* setBits = checkpoint.data.get() + dxShowFormat::kChannels;
    for (uint32_t channel = 0; channel < dxShowFormat::kChannels; ++channel) {
        // Channel 10 has its level in byte 10 and its set bit in byte 2048 + 1, as bit 2; the bit
        // tells a level of 0 from an unset channel.
        if (levels[channel] >= 0) {
            checkpoint.data[channel] = uint8_t(levels[channel]);
            setBits[channel / 8] |= uint8_t(1u << (channel % 8));
        }
    }
    try {
        m_checkpoints.insert(at, std::move(checkpoint));
    } catch (const std::bad_alloc&) {
        // The index is left as it was.
    }
}

const dxCheckpointIndex::Checkpoint* dxCheckpointIndex::LatestBefore(uint32_t time) const {
    auto after = std::partition_point(
        m_checkpoints.begin(), m_checkpoints.end(),
        [time](const Checkpoint& checkpoint) { return checkpoint.absTime < time; });
    return after == m_checkpoints.begin() ? nullptr : &*(after - 1);
}

const dxCheckpointIndex::Checkpoint* dxCheckpointIndex::LatestBeforeWithoutEnd(
    uint32_t time) const {
    // A checkpoint past an end record fails the test like a late one, so the matches still form
    // one leading run, as partition_point needs.
    auto after = std::partition_point(
        m_checkpoints.begin(), m_checkpoints.end(), [time](const Checkpoint& checkpoint) {
            return !checkpoint.endRecordPassed && checkpoint.absTime < time;
        });
    return after == m_checkpoints.begin() ? nullptr : &*(after - 1);
}

size_t dxCheckpointIndex::MemoryBytes() const {
    return m_checkpoints.capacity() * sizeof(Checkpoint) + m_checkpoints.size() * kDataBytes;
}
