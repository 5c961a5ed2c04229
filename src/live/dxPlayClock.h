// Where a playback stands on the steady clock: every due time is computed
// from one anchor (a clock reading and the show offset standing at it), so
// waiting late for one frame never shifts the frames after it. Pausing moves
// the anchor; a loop moves it by exactly the span played. Pure: every call
// takes the clock reading, so tests drive it with made-up times.
#pragma once

#include <chrono>
#include <cstdint>

class dxPlayClock {
public:
    using Clock = std::chrono::steady_clock;
    using TimePoint = Clock::time_point;

    // Offsets are milliseconds from the start of the span played, which is
    // `span` ms long (0: ends at once).
    dxPlayClock(TimePoint started, uint32_t span);

    // The offset standing at `now`, clamped to the span; frozen while paused.
    uint32_t Offset(TimePoint now) const;
    // When the frame at `offset` is due (meaningless while paused).
    TimePoint DueAt(uint32_t offset) const;
    // True once `now` has reached the end of the span (never while paused).
    bool Ended(TimePoint now) const;

    void Pause(TimePoint now);
    void Resume(TimePoint now);
    bool Paused() const { return m_paused; }

    // Starts the span over at its exact end, however late this is called.
    void Wrap();
    uint32_t Span() const { return m_span; }
    uint64_t Laps() const { return m_laps; }

private:
    TimePoint m_anchor;           // clock reading at which m_anchorOffset stood
    uint32_t m_anchorOffset = 0;  // ms
    uint32_t m_span;
    bool m_paused = false;
    Clock::duration m_pausedRemainder{};  // below 1 ms, kept across a pause
    uint64_t m_laps = 0;
};
