// The lowest and highest level each channel took over fixed time buckets of
// a show, with coarser levels above the buckets (each node covering four of
// the level below), so that the range of any run of buckets costs a few
// lookups instead of a replay of the records in it.
//
// What a bucket holds: bucket k covers the show times [k * B, (k + 1) * B)
// for a bucket time B. Its range is every level the channel took in that
// time: the level standing at the bucket's start (when one is set) and every
// level a record in the bucket set. A channel with no level at all in the
// bucket gives an empty range. The first record counts at time 0, as a
// walker always applies it.
//
// Memory: only channels whose level changes keep a range per bucket; a
// channel set to one level and never changed keeps that level and the bucket
// it was first set in, and a channel never set keeps nothing. The builder
// doubles the bucket time until the ranges fit the budget it is given.
//
// Each bucket also keeps the level standing at its start (what a walker
// reports at that time), so that the levels at bucket starts and the ranges
// between them are exactly what a replay gives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class dxLevelSummary {
public:
    static constexpr uint32_t kChannels = 2048;
    // Nodes of one level of the pyramid cover this many of the level below.
    static constexpr uint32_t kFanOut = 4;

    struct Range {
        uint8_t min = 255;  // min > max: no level
        uint8_t max = 0;

        bool Empty() const { return min > max; }
        void Add(uint8_t level) {
            min = level < min ? level : min;
            max = level > max ? level : max;
        }
        void Add(Range other) {
            min = other.min < min ? other.min : min;
            max = other.max > max ? other.max : max;
        }
        bool operator==(Range other) const {
            return (Empty() && other.Empty()) || (min == other.min && max == other.max);
        }
    };

    // Milliseconds per bucket; 0 for the empty summary (no show analysed).
    uint32_t BucketTime() const { return m_bucketTime; }
    uint32_t Buckets() const { return m_buckets; }
    bool Ready() const { return m_bucketTime != 0; }

    // Levels the channel took in buckets [first, end); buckets past the last
    // one hold no level.
    Range Span(uint32_t channel, uint32_t first, uint32_t end) const;
    // Levels the channel took in [from, to) rounded outwards to whole buckets:
    // the buckets from the one holding `from` to the one holding `to - 1`.
    Range SpanOfTimes(uint32_t channel, uint32_t from, uint32_t to) const;

    // The level standing at the start of the bucket (after the first record
    // and every other record before the bucket's time), -1 for none.
    int Standing(uint32_t channel, uint32_t bucket) const;

    // Channels that keep a range per bucket.
    uint32_t ChangingChannels() const { return m_denseCount; }
    // Heap bytes held.
    size_t MemoryBytes() const;

    // Fills a summary from levels given in time order.
    class Builder {
    public:
        // Buckets of `bucketTime` ms (at least 1) covering [0, showLength].
        Builder(uint32_t showLength, uint32_t bucketTime);

        // Levels set from now on come from the first record, which counts as
        // standing at time 0 (a walker always applies it).
        void SetFirstRecord(bool first) { m_firstRecord = first; }

        // The channel took `level` at `time` (times never decrease).
        // Channels from kChannels up are ignored.
        void Set(uint32_t time, uint32_t channel, uint8_t level) {
            if (channel >= kChannels || time > m_lastTime) {
                return;
            }
            if (time >= m_bucketEnd) {
                MoveTo(time);
            }
            Channel& state = m_channels[channel];
            if (state.kind == Kind::Dense) {
                m_current[channel].Add(level);
                state.value = level;
            } else if (state.kind == Kind::Unset) {
                state.kind = Kind::Constant;
                state.value = level;
                state.firstBucket = m_bucket;
                state.standsFrom = m_firstRecord ? 0 : uint64_t(time) + 1;
            } else if (level != state.value) {
                MakeDense(channel, level);
            }
        }

        // The summary, its bucket time doubled until the ranges and the
        // levels above them take at most `maxBytes` (or a single bucket is
        // left).
        dxLevelSummary Finish(size_t maxBytes);

        // Heap bytes held so far.
        size_t MemoryBytes() const {
            return m_rows.capacity() * sizeof(Range) + m_standingRows.capacity() +
                   m_rowStart.capacity() * sizeof(size_t) +
                   m_denseChannels.capacity() * sizeof(uint32_t);
        }

    private:
        enum class Kind : uint8_t { Unset, Constant, Dense };
        struct Channel {
            Kind kind = Kind::Unset;
            uint8_t value = 0;         // the level standing
            uint8_t heldValue = 0;     // the one level held before it changed
            uint32_t firstBucket = 0;  // first set
            uint32_t denseFrom = 0;    // first bucket with a row entry
            uint32_t dense = 0;        // its place in every row from then on
            uint64_t standsFrom = 0;   // first time at which a level stands
        };
        void MoveTo(uint32_t time);
        void MakeDense(uint32_t channel, uint8_t level);
        // Writes the current bucket's row and the standing levels of the
        // buckets up to `bucket`, which becomes the current one.
        void Flush(uint32_t bucket);

        uint32_t m_bucketTime;
        uint32_t m_buckets;
        uint32_t m_lastTime;
        uint32_t m_bucket = 0;
        uint64_t m_bucketEnd;
        Channel m_channels[kChannels];
        Range m_current[kChannels];
        std::vector<uint32_t> m_denseChannels;  // in the order of their row places
        // Bucket by bucket, the range of every channel dense by then, in
        // row order: one pass writes it in sequence, and Finish turns it
        // into a block per channel.
        std::vector<Range> m_rows;
        std::vector<uint8_t> m_standingRows;  // the same places: level at the bucket's start
        std::vector<size_t> m_rowStart;       // per bucket, and one past the last
        uint8_t m_start[kChannels] = {};      // dense channels: level at the current bucket's start
        bool m_firstRecord = false;
    };

private:
    enum class Kind : uint8_t { Unset, Constant, Dense };

    uint32_t m_bucketTime = 0;
    uint32_t m_buckets = 0;
    // Per channel: never set; one level (m_constant) from bucket m_first on;
    // or ranges per bucket in block m_first of m_ranges.
    Kind m_kind[kChannels] = {};
    uint8_t m_constant[kChannels] = {};
    uint32_t m_first[kChannels] = {};
    uint64_t m_standsFrom[kChannels] = {};
    uint32_t m_denseCount = 0;
    std::vector<uint8_t> m_standing;  // Buckets() per dense channel
    // Where each pyramid level starts within a channel's block, and its size;
    // level 0 is the buckets.
    std::vector<uint32_t> m_levelStart;
    std::vector<uint32_t> m_levelSize;
    uint32_t m_blockSize = 0;
    std::vector<Range> m_ranges;
};
