// Plays a stretch of a show to an output from a thread of its own, each
// universe's levels at the time of the records that change them, against one
// steady clock from the moment playing starts. Every member may be called
// from any thread; the show must stay unchanged until the player is
// destroyed (which stops it).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "dxFrameOutput.h"
#include "dxPlayClock.h"
#include "dxShowFile.h"

struct dxPlayOptions {
    uint32_t start = 0;
    uint32_t end = 0;  // clamped to the show length; at or below start plays nothing
    // The output universe numbers of the show's universes 1 to 4 in order;
    // fewer play only the first universes.
    std::vector<uint32_t> olaUniverses = {1, 2, 3, 4};
    bool loop = false;
};

class dxLivePlayer {
public:
    enum class State { Playing, Paused, Finished, Stopped, Failed };

    dxLivePlayer(const dxShowFile& show, const dxPlayOptions& options,
                 std::unique_ptr<dxFrameOutput> output);
    // Told on the player's thread, after each frame went out, when it was
    // due and when the output had taken its moment's frames; set before
    // Start (for measuring).
    using SendObserver = std::function<void(dxPlayClock::TimePoint, dxPlayClock::TimePoint)>;
    void SetSendObserver(SendObserver observer) { m_sendObserver = std::move(observer); }
    ~dxLivePlayer();
    dxLivePlayer(const dxLivePlayer&) = delete;
    dxLivePlayer& operator=(const dxLivePlayer&) = delete;

    // Starts the thread (once); the clock starts when its first frame is
    // ready to go.
    void Start();
    void Pause();
    void Resume();
    // Stops and waits for the thread; what was sent stays sent.
    void Stop();

    // The show time playing now: the start until the clock starts, then
    // the start plus the clock's offset (the end once finished).
    uint32_t Position() const;
    State GetState() const;
    bool Active() const;  // playing or paused
    std::string Error() const;
    uint64_t FramesSent() const;
    uint64_t Laps() const;
    // When the clock started (empty before), for measuring lateness.
    std::optional<dxPlayClock::TimePoint> StartedAt() const;

private:
    void Run();

    const dxShowFile& m_show;
    const dxPlayOptions m_options;
    std::unique_ptr<dxFrameOutput> m_output;
    SendObserver m_sendObserver;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::optional<dxPlayClock> m_clock;
    std::optional<dxPlayClock::TimePoint> m_startedAt;
    State m_state = State::Playing;
    bool m_pauseWanted = false;  // before the clock starts
    bool m_stopWanted = false;
    // Counts Pause, Resume and Stop, so the thread sees them while it waits
    // out the last stretch before a moment without taking the lock.
    std::atomic<uint64_t> m_steered{0};
    std::string m_error;
    uint64_t m_framesSent = 0;
    uint32_t m_start = 0;  // clamped
    uint32_t m_span = 0;
    std::thread m_thread;
};
