/*
 * Converts between steady-clock readings and show offsets through one anchor pair, which Pause,
 * Resume and Wrap change while Offset, DueAt and Ended only read it.
 */
#include "dxPlayClock.h"

dxPlayClock::dxPlayClock(TimePoint started, uint32_t span) : m_anchor(started), m_span(span) {}

uint32_t dxPlayClock::Offset(TimePoint now) const {
    if (m_paused || now <= m_anchor) {
        return m_anchorOffset;
    }
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - m_anchor);
    const uint64_t offset = uint64_t(m_anchorOffset) + uint64_t(elapsed.count());
    return offset < m_span ? uint32_t(offset) : m_span;
}

dxPlayClock::TimePoint dxPlayClock::DueAt(uint32_t offset) const {
    return m_anchor + std::chrono::milliseconds(int64_t(offset) - int64_t(m_anchorOffset));
}

bool dxPlayClock::Ended(TimePoint now) const {
    return !m_paused && now >= DueAt(m_span);
}

void dxPlayClock::Pause(TimePoint now) {
    if (m_paused) {
        return;
    }
    // Sub-millisecond time played is kept, so pause and resume lose nothing.
    const auto elapsed = now > m_anchor ? now - m_anchor : Clock::duration::zero();
    const auto played = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed);
    // Read before m_paused is set, since Offset returns the old anchor offset once paused.
    m_anchorOffset = Offset(now);
    m_pausedRemainder = elapsed - played;
    m_paused = true;
}

void dxPlayClock::Resume(TimePoint now) {
    if (!m_paused) {
        return;
    }
    // Paused at offset 1500.4 ms and resumed at clock time 9000 ms, the anchor becomes 8999.6 ms
    // with offset 1500.
    m_anchor = now - m_pausedRemainder;
    m_paused = false;
}

void dxPlayClock::Wrap() {
    // DueAt needs the old offset, so the anchor moves before that is cleared.
    m_anchor = DueAt(m_span);
    m_anchorOffset = 0;
    ++m_laps;
}
