/*
 * Walks a show's records time by time and hands out a frame for each universe whose levels
 * changed. Rewind queues the levels at the start; Next empties the queue in universe order, then
 * has AdvanceOneTime read further record times until something is queued or the span ends. m_sent
 * holds the levels last queued for each universe, and both the comparison and the frames handed
 * out use it.
 */
#include "dxPlayCursor.h"

#include <algorithm>
#include <cstring>

// m_end never falls below m_start: in a longer show, start 5000 with end 3000 gives a span of 0.
dxPlayCursor::dxPlayCursor(const dxShowFile& show, uint32_t start, uint32_t end,
                           uint32_t universeCount)
    : m_show(show),
      m_start(std::min(start, show.ShowLength())),
      m_end(std::max(m_start, std::min(end, show.ShowLength()))),
      m_universes(std::min(universeCount, dxShowFormat::kUniverses)) {
    Rewind();
}

void dxPlayCursor::Rewind() {
    m_queued.fill(false);
    m_queuedOffset = 0;
    m_recordsLeft = false;
    m_walker =
        std::make_unique<dxShowFileChannelWalker>(&m_show, dxShowFormat::kChannels, &m_checkpoints);
    // With no universe to play or a failed walk, nothing is queued and no records are left, so
    // Next returns false at once.
    if (m_universes == 0 || m_walker->GetTime(m_start) != 0) {
        return;
    }
    for (uint32_t u = 0; u < m_universes; ++u) {
        QueueUniverse(u, 0);
    }
    const dxRecordPosition position = m_show.LocateTime(m_start);
    m_recordOffset = position.offset;
    m_recordTime = position.absTime;
    m_recordsLeft = true;
    // Records at the start itself join the first frames: two frames of one
    // universe at one moment would only show the second.
    if (m_recordTime == m_start) {
        AdvanceOneTime();
    }
}

void dxPlayCursor::QueueUniverse(uint32_t universe, uint32_t offset) {
    const int32_t* values = m_walker->Values() + universe * dxShowFormat::kUniverseChannels;
    for (uint32_t c = 0; c < dxShowFormat::kUniverseChannels; ++c) {
        m_sent[universe][c] = values[c] < 0 ? 0 : uint8_t(values[c]);
    }
    m_queued[universe] = true;
    m_queuedOffset = offset;
}

bool dxPlayCursor::AdvanceOneTime() {
    if (!m_recordsLeft) {
        return false;
    }
    dxRecordCursor record(m_show.Records(), m_show.RecordAreaSize(), m_recordOffset);
    if (!record.AtRecord() || record.IsEnd() || m_recordTime >= m_end) {
        m_recordsLeft = false;
        return false;
    }
    const uint64_t time = m_recordTime;
    // Every record at this time: the walker applies them together.
    while (true) {
        if (!record.Step()) {
            m_recordsLeft = false;  // torn: the walker applies what the area holds
            break;
        }
        if (!record.AtRecord() || record.IsEnd()) {
            break;
        }
        // Now at the following record: with records at 2000, 2000 and 2040 ms, the first step
        // finds a delta of 0 and goes on, the second finds 40 and leaves the third record for the
        // next call.
        m_recordOffset = record.Offset();
        m_recordTime = time + record.Delta();
        if (m_recordTime != time) {
            break;
        }
    }
    // Reaching the end record stops later calls only; the records just passed are still compared
    // below.
    if (!record.AtRecord() || record.IsEnd()) {
        m_recordsLeft = false;
    }
    // Asks for one past the record time, so that the records at that time count in the values.
    if (m_walker->GetTime(uint32_t(time) + 1) != 0) {
        m_recordsLeft = false;
        return false;
    }
    // A compressed run may spill into the next universe, so every played
    // universe is compared rather than only those the records name.
    const uint32_t offset = uint32_t(time) - m_start;
    for (uint32_t u = 0; u < m_universes; ++u) {
        const int32_t* values = m_walker->Values() + u * dxShowFormat::kUniverseChannels;
        bool changed = false;
        // A negative value counts as 0, as in QueueUniverse, so a change from -1 to 0 queues
        // nothing.
        for (uint32_t c = 0; c < dxShowFormat::kUniverseChannels && !changed; ++c) {
            changed = (values[c] < 0 ? 0 : values[c]) != m_sent[u][c];
        }
        if (changed) {
            QueueUniverse(u, offset);
        }
    }
    return true;
}

bool dxPlayCursor::Next(dxPlayFrame& frame) {
    while (std::none_of(m_queued.begin(), m_queued.end(), [](bool queued) { return queued; })) {
        if (!AdvanceOneTime()) {
            return false;
        }
    }
    for (uint32_t u = 0; u < m_universes; ++u) {
        if (m_queued[u]) {
            m_queued[u] = false;
            frame.offset = m_queuedOffset;
            frame.universe = u;
            frame.levels = m_sent[u];
            return true;
        }
    }
    return false;
}
