// The lowest and highest level each of a window of channels takes while a
// walker replays records, for a view that must show every level a channel
// passed through between two times, not only the level at each of them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

class dxLevelRangeTracker {
public:
    // Watches channels [first, first + count), a window within the walker's
    // channels (first + count fits in 32 bits); every range starts out empty.
    void Watch(uint32_t first, uint32_t count) {
        m_first = first;
        m_count = count;
        m_end = first + count;
        m_low.assign(count, -1);
        m_high.assign(count, -1);
    }
    // Starts every range afresh at the level `levels[first + i]` stands at
    // (-1: none yet), for channels below `available`.
    void Restart(const int32_t* levels, uint32_t available) {
        for (uint32_t i = 0; i < m_count; ++i) {
            const uint64_t channel = uint64_t(m_first) + i;
            const int32_t level = levels && channel < available ? levels[channel] : -1;
            m_low[i] = m_high[i] = int16_t(level);
        }
    }
    // Lowest and highest level of watched channel `first + i` since the last
    // Restart; -1 when it had none.
    int Low(uint32_t i) const { return i < m_count ? m_low[i] : -1; }
    int High(uint32_t i) const { return i < m_count ? m_high[i] : -1; }
    uint32_t First() const { return m_first; }
    uint32_t Count() const { return m_count; }

    // The walker wrote levels[channel .. channel + n - 1]; -1 (none) is
    // ignored.
    void Written(uint32_t channel, uint32_t n, const int32_t* levels) {
        // Most writes miss the window: one test each.
        if (channel >= m_end || channel + n <= m_first) {
            return;
        }
        const uint32_t begin = std::max(channel, m_first);
        const uint32_t end = std::min(channel + n, m_end);
        for (uint32_t c = begin; c < end; ++c) {
            const int32_t level = levels[c];
            if (level < 0) {
                continue;
            }
            int16_t& low = m_low[c - m_first];
            int16_t& high = m_high[c - m_first];
            if (low < 0) {
                low = high = int16_t(level);
            } else {
                low = std::min(low, int16_t(level));
                high = std::max(high, int16_t(level));
            }
        }
    }

private:
    uint32_t m_first = 0;
    uint32_t m_count = 0;
    uint32_t m_end = 0;
    std::vector<int16_t> m_low;
    std::vector<int16_t> m_high;
};
