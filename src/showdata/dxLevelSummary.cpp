#include "dxLevelSummary.h"

#include <algorithm>

namespace {

// Sizes of the pyramid's levels over `buckets` buckets: each level a quarter
// of the one below (rounded up), down to a single node.
std::vector<uint32_t> LevelSizes(uint32_t buckets) {
    std::vector<uint32_t> sizes{buckets};
    while (sizes.back() > 1) {
        sizes.push_back((sizes.back() + dxLevelSummary::kFanOut - 1) / dxLevelSummary::kFanOut);
    }
    return sizes;
}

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
            if (end > m_first[channel]) {
                range.Add(m_constant[channel]);
            }
            return range;
        case Kind::Dense:
            break;
    }
    const Range* block = m_ranges.data() + size_t(m_first[channel]) * m_blockSize;
    uint32_t lo = first, hi = end;
    for (size_t level = 0; lo < hi; ++level) {
        const Range* nodes = block + m_levelStart[level];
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

dxLevelSummary::Range dxLevelSummary::SpanOfTimes(uint32_t channel, uint32_t from,
                                                  uint32_t to) const {
    if (m_bucketTime == 0 || to <= from) {
        return Range();
    }
    return Span(channel, from / m_bucketTime, (to - 1) / m_bucketTime + 1);
}

size_t dxLevelSummary::MemoryBytes() const {
    return m_ranges.capacity() * sizeof(Range) +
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
    for (uint32_t channel : m_denseChannels) {
        const Channel& state = m_channels[channel];
        std::vector<Range>& ranges = m_dense[state.dense];
        Range standing;
        standing.Add(state.value);
        ranges[m_bucket] = m_current[channel];
        std::fill(ranges.begin() + m_bucket + 1, ranges.begin() + std::min(bucket, m_buckets),
                  standing);
        m_current[channel] = standing;
    }
    m_bucket = bucket;
    m_bucketEnd = (uint64_t(bucket) + 1) * m_bucketTime;
}

void dxLevelSummary::Builder::MakeDense(uint32_t channel, uint8_t level) {
    Channel& state = m_channels[channel];
    Range held;
    held.Add(state.value);
    std::vector<Range> ranges(m_buckets);
    std::fill(ranges.begin() + state.firstBucket, ranges.begin() + m_bucket, held);
    m_current[channel] = held;
    m_current[channel].Add(level);
    state.kind = Kind::Dense;
    state.value = level;
    state.dense = uint32_t(m_dense.size());
    m_dense.push_back(std::move(ranges));
    m_denseChannels.push_back(channel);
}

dxLevelSummary dxLevelSummary::Builder::Finish(size_t maxBytes) {
    Flush(m_buckets);

    // Coarsen: each pair of buckets becomes one of twice the time.
    uint32_t bucketTime = m_bucketTime;
    uint32_t buckets = m_buckets;
    auto bytes = [this](uint32_t count) {
        return uint64_t(m_dense.size()) * BlockSize(count) * sizeof(Range);
    };
    uint32_t halvings = 0;
    while (buckets > 1 && bytes(buckets) > maxBytes && bucketTime <= UINT32_MAX / 2) {
        const uint32_t merged = (buckets + 1) / 2;
        for (std::vector<Range>& ranges : m_dense) {
            for (uint32_t i = 0; i < merged; ++i) {
                Range range = ranges[2 * i];
                if (2 * i + 1 < buckets) {
                    range.Add(ranges[2 * i + 1]);
                }
                ranges[i] = range;
            }
        }
        buckets = merged;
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
    summary.m_denseCount = uint32_t(m_dense.size());
    summary.m_ranges.resize(size_t(summary.m_blockSize) * m_dense.size());
    for (uint32_t channel = 0; channel < kChannels; ++channel) {
        const Channel& state = m_channels[channel];
        summary.m_kind[channel] = dxLevelSummary::Kind(state.kind);
        summary.m_constant[channel] = state.value;
        summary.m_first[channel] = state.firstBucket >> halvings;
        if (state.kind != Kind::Dense) {
            continue;
        }
        summary.m_first[channel] = state.dense;
        std::vector<Range>& ranges = m_dense[state.dense];
        Range* block = summary.m_ranges.data() + size_t(state.dense) * summary.m_blockSize;
        std::copy_n(ranges.begin(), buckets, block);
        std::vector<Range>().swap(ranges);
        for (size_t level = 1; level < summary.m_levelSize.size(); ++level) {
            const Range* below = block + summary.m_levelStart[level - 1];
            Range* nodes = block + summary.m_levelStart[level];
            const uint32_t belowSize = summary.m_levelSize[level - 1];
            for (uint32_t i = 0; i < summary.m_levelSize[level]; ++i) {
                Range range;
                for (uint32_t k = i * kFanOut; k < std::min(belowSize, (i + 1) * kFanOut); ++k) {
                    range.Add(below[k]);
                }
                nodes[i] = range;
            }
        }
    }
    return summary;
}
