/*
 * Gathers channel levels in time order into one row per bucket, then turns the rows into one block
 * per changing channel, with a pyramid of coarser ranges above its buckets. Set, in the header,
 * calls Flush through MoveTo when time leaves the current bucket, and MakeDense when a channel
 * takes a second level. Finish closes the last rows, picks the final bucket time and releases the
 * rows, so it comes once, after the last Set. Span and Standing then answer from the blocks, or
 * from a single stored level for channels that never changed.
 */
#include "dxLevelSummary.h"

#include <algorithm>

namespace {

// Sizes of the pyramid's levels over `buckets` buckets: each level a quarter
// of the one below (rounded up), down to a single node.
std::vector<uint32_t> LevelSizes(uint32_t buckets) {
    // Ten buckets give the sizes 10, 3 and 1.
    std::vector<uint32_t> sizes{buckets};
    while (sizes.back() > 1) {
        sizes.push_back((sizes.back() + dxLevelSummary::kFanOut - 1) / dxLevelSummary::kFanOut);
    }
    return sizes;
}

// Nodes in one channel's block, all levels together: 14 for ten buckets.
uint64_t BlockSize(uint32_t buckets) {
    uint64_t total = 0;
    for (uint32_t size : LevelSizes(buckets)) {
        total += size;
    }
    return total;
}

}  // namespace

dxLevelSummary::Range dxLevelSummary::Span(uint32_t channel, uint32_t first, uint32_t end) const {
    Range range;
    end = std::min(end, m_buckets);
    if (channel >= kChannels || first >= end) {
        return range;
    }
    switch (m_kind[channel]) {
        case Kind::Unset:
            return range;
        case Kind::Constant:
            // The level holds from its first bucket to the end of the show, so a span contains it
            // as soon as it reaches past that bucket.
            if (end > m_first[channel]) {
                range.Add(m_constant[channel]);
            }
            return range;
        case Kind::Dense:
            break;
    }
    // For a dense channel m_first is a block number, not a bucket.
    const Range* block = m_ranges.data() + size_t(m_first[channel]) * m_blockSize;
    uint32_t lo = first, hi = end;
    for (size_t level = 0; lo < hi; ++level) {
        const Range* nodes = block + m_levelStart[level];
        // Buckets [3, 30) of 64 take nodes 3, 29 and 28 here, then nodes 1 to 6 one level up: 9
        // lookups instead of 27. Aligning drops at most three nodes from each side, so with more
        // than eight left lo cannot pass hi.
        if (level + 1 == m_levelStart.size() || hi - lo <= 2 * kFanOut) {
            for (uint32_t i = lo; i < hi; ++i) {
                range.Add(nodes[i]);
            }
            break;
        }
        // Whole groups of kFanOut are taken from the level above.
        while (lo % kFanOut != 0) {
            range.Add(nodes[lo++]);
        }
        while (hi % kFanOut != 0) {
            range.Add(nodes[--hi]);
        }
        lo /= kFanOut;
        hi /= kFanOut;
    }
    return range;
}

// A level set at 100 ms by a record after the first stands from 101 ms. With buckets of 100 ms,
// bucket 1 still gives -1 and bucket 2 gives the level, though Span already counts it in bucket 1.
int dxLevelSummary::Standing(uint32_t channel, uint32_t bucket) const {
    if (channel >= kChannels || bucket >= m_buckets || m_kind[channel] == Kind::Unset ||
        uint64_t(bucket) * m_bucketTime < m_standsFrom[channel]) {
        return -1;
    }
    if (m_kind[channel] == Kind::Constant) {
        return m_constant[channel];
    }
    return m_standing[size_t(m_first[channel]) * m_buckets + bucket];
}

dxLevelSummary::Range dxLevelSummary::SpanOfTimes(uint32_t channel, uint32_t from,
                                                  uint32_t to) const {
    if (m_bucketTime == 0 || to <= from) {
        return Range();
    }
    // `to` is exclusive: with buckets of 100 ms, [100, 200) is bucket 1 alone, while [100, 201)
    // takes bucket 2 as well.
    return Span(channel, from / m_bucketTime, (to - 1) / m_bucketTime + 1);
}

size_t dxLevelSummary::MemoryBytes() const {
    return m_ranges.capacity() * sizeof(Range) + m_standing.capacity() +
           (m_levelStart.capacity() + m_levelSize.capacity()) * sizeof(uint32_t);
}

// ---------------------------------------------------------------------------
// Builder

dxLevelSummary::Builder::Builder(uint32_t showLength, uint32_t bucketTime)
    : m_bucketTime(std::max<uint32_t>(bucketTime, 1)),
      m_buckets(showLength / m_bucketTime + 1),
      m_lastTime(showLength),
      m_bucketEnd(m_bucketTime) {}

void dxLevelSummary::Builder::MoveTo(uint32_t time) {
    Flush(time / m_bucketTime);
}

void dxLevelSummary::Builder::Flush(uint32_t bucket) {
    bucket = std::min(bucket, m_buckets);
    const size_t width = m_denseChannels.size();
    // The set of dense channels cannot change during a flush, so these rows share one width. Later
    // rows may be wider, which is why each row's start is recorded.
    for (uint32_t b = m_bucket; b < bucket; ++b) {
        m_rowStart.push_back(m_rows.size());
        if (b == m_bucket) {
            for (uint32_t channel : m_denseChannels) {
                m_rows.push_back(m_current[channel]);
                m_standingRows.push_back(m_start[channel]);
            }
        } else {
            // Nothing changed since: every level stands.
            m_rows.resize(m_rows.size() + width);
            // Taken after the resize, which may move the storage.
            Range* row = m_rows.data() + m_rows.size() - width;
            for (size_t d = 0; d < width; ++d) {
                const uint8_t value = m_channels[m_denseChannels[d]].value;
                row[d] = Range();
                row[d].Add(value);
                m_standingRows.push_back(value);
            }
        }
    }
    // The new bucket opens with the level carried over, so that level counts even if no record
    // repeats it.
    for (uint32_t channel : m_denseChannels) {
        m_current[channel] = Range();
        m_current[channel].Add(m_channels[channel].value);
        m_start[channel] = m_channels[channel].value;
    }
    m_bucket = bucket;
    m_bucketEnd = (uint64_t(bucket) + 1) * m_bucketTime;
}

// If a channel held 10 and takes 200 in bucket 5, that bucket's range is 10 to 200 and its rows
// begin there. Finish fills the earlier buckets from heldValue, so the old value must be saved
// before it is replaced.
void dxLevelSummary::Builder::MakeDense(uint32_t channel, uint8_t level) {
    Channel& state = m_channels[channel];
    state.heldValue = state.value;
    state.denseFrom = m_bucket;
    m_start[channel] = state.value;
    m_current[channel] = Range();
    m_current[channel].Add(state.value);
    m_current[channel].Add(level);
    state.kind = Kind::Dense;
    state.value = level;
    state.dense = uint32_t(m_denseChannels.size());
    m_denseChannels.push_back(channel);
}

dxLevelSummary dxLevelSummary::Builder::Finish(size_t maxBytes) {
    Flush(m_buckets);
    m_rowStart.push_back(m_rows.size());

    // Coarsen: each pair of buckets becomes one of twice the time.
    const uint64_t denseCount = m_denseChannels.size();
    uint32_t bucketTime = m_bucketTime;
    uint32_t buckets = m_buckets;
    uint32_t halvings = 0;
    // Each dense channel costs its block of ranges plus one standing byte per bucket. One such
    // channel over 1000 buckets needs 1334 * 2 + 1000 = 3668 bytes; a budget of 2000 halves it
    // once, to 668 * 2 + 500 = 1836. The last test keeps the doubled time within 32 bits.
    while (buckets > 1 && denseCount * (BlockSize(buckets) * sizeof(Range) + buckets) > maxBytes &&
           bucketTime <= UINT32_MAX / 2) {
        buckets = (buckets + 1) / 2;
        bucketTime *= 2;
        ++halvings;
    }

    dxLevelSummary summary;
    summary.m_bucketTime = bucketTime;
    summary.m_buckets = buckets;
    summary.m_levelSize = LevelSizes(buckets);
    uint32_t start = 0;
    for (uint32_t size : summary.m_levelSize) {
        summary.m_levelStart.push_back(start);
        start += size;
    }
    summary.m_blockSize = start;
    summary.m_denseCount = uint32_t(denseCount);
    summary.m_ranges.resize(size_t(summary.m_blockSize) * denseCount);
    for (uint32_t channel = 0; channel < kChannels; ++channel) {
        const Channel& state = m_channels[channel];
        summary.m_kind[channel] = dxLevelSummary::Kind(state.kind);
        summary.m_constant[channel] = state.value;
        // The first bucket was counted in fine buckets: after one halving, 5 becomes 2.
        summary.m_first[channel] =
            state.kind == Kind::Dense ? state.dense : state.firstBucket >> halvings;
        // A time, not a bucket number, so coarsening leaves it as it is.
        summary.m_standsFrom[channel] = state.standsFrom;
    }
    summary.m_standing.resize(size_t(buckets) * denseCount);

    // Rows into blocks, a few buckets at a time so that the rows read stay
    // in the cache while every block is written.
    constexpr uint32_t kTile = 64;
    for (uint32_t tile = 0; tile < m_buckets; tile += kTile) {
        const uint32_t tileEnd = std::min(m_buckets, tile + kTile);
        for (uint64_t d = 0; d < denseCount; ++d) {
            const Channel& state = m_channels[m_denseChannels[d]];
            Range* block = summary.m_ranges.data() + d * summary.m_blockSize;
            for (uint32_t b = tile; b < tileEnd; ++b) {
                Range range;
                // Before denseFrom there is no row entry to read: the channel held one level from
                // firstBucket on, and none before that. An empty range changes nothing when
                // merged.
                if (b >= state.denseFrom) {
                    range = m_rows[m_rowStart[b] + d];
                } else if (b >= state.firstBucket) {
                    range.Add(state.heldValue);
                }
                block[b >> halvings].Add(range);
                // With two halvings this picks fine buckets 0, 4, 8 and so on. Up to and including
                // denseFrom the level at the start is the held one; where none stood yet, Standing
                // returns -1 before it reads this entry.
                if ((b & ((1u << halvings) - 1)) == 0) {
                    // A coarse bucket starts where its first fine one does.
                    summary.m_standing[d * buckets + (b >> halvings)] =
                        b > state.denseFrom ? m_standingRows[m_rowStart[b] + d] : state.heldValue;
                }
            }
        }
    }
    // Swapping with an empty vector gives the memory back, which clear() would not.
    std::vector<Range>().swap(m_rows);
    std::vector<uint8_t>().swap(m_standingRows);

    for (uint64_t d = 0; d < denseCount; ++d) {
        Range* block = summary.m_ranges.data() + d * summary.m_blockSize;
        // Goes upwards, since each level is built from the finished one below.
        for (size_t level = 1; level < summary.m_levelSize.size(); ++level) {
            const Range* below = block + summary.m_levelStart[level - 1];
            Range* nodes = block + summary.m_levelStart[level];
            const uint32_t belowSize = summary.m_levelSize[level - 1];
            for (uint32_t i = 0; i < summary.m_levelSize[level]; ++i) {
                Range range;
                // The last node may cover fewer than four: with ten buckets, node 2 takes only
                // buckets 8 and 9.
                for (uint32_t k = i * kFanOut; k < std::min(belowSize, (i + 1) * kFanOut); ++k) {
                    range.Add(below[k]);
                }
                nodes[i] = range;
            }
        }
    }
    return summary;
}
