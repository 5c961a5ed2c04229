#include "dxLivePlayer.h"

#include <algorithm>
#include <exception>
#include <new>

#include "dxPlayCursor.h"
#include "dxThreadPriority.h"

dxLivePlayer::dxLivePlayer(const dxShowFile& show, const dxPlayOptions& options,
                           std::unique_ptr<dxFrameOutput> output)
    : m_show(show), m_options(options), m_output(std::move(output)) {
    m_start = std::min(options.start, show.ShowLength());
    const uint32_t end = std::max(m_start, std::min(options.end, show.ShowLength()));
    m_span = end - m_start;
}

dxLivePlayer::~dxLivePlayer() {
    Stop();
}

void dxLivePlayer::Start() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_thread.joinable() || m_state != State::Playing) {
        return;
    }
    try {
        m_thread = std::thread([this] {
            dxPreferPunctualWakeups();
            Run();
        });
    } catch (const std::exception& e) {
        m_state = State::Failed;
        m_error = std::string("cannot start the player's thread: ") + e.what();
    }
}

void dxLivePlayer::Pause() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_state != State::Playing) {
        return;
    }
    if (m_clock) {
        m_clock->Pause(dxPlayClock::Clock::now());
    } else {
        m_pauseWanted = true;
    }
    m_state = State::Paused;
    m_wake.notify_all();
}

void dxLivePlayer::Resume() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_state != State::Paused) {
        return;
    }
    if (m_clock) {
        m_clock->Resume(dxPlayClock::Clock::now());
    }
    m_pauseWanted = false;
    m_state = State::Playing;
    m_wake.notify_all();
}

void dxLivePlayer::Stop() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopWanted = true;
        if (m_state == State::Playing || m_state == State::Paused) {
            m_state = State::Stopped;
        }
        m_wake.notify_all();
    }
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) {
        m_thread.join();
    }
}

uint32_t dxLivePlayer::Position() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_clock) {
        return m_start;
    }
    return m_start + m_clock->Offset(dxPlayClock::Clock::now());
}

dxLivePlayer::State dxLivePlayer::GetState() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_state;
}

bool dxLivePlayer::Active() const {
    const State state = GetState();
    return state == State::Playing || state == State::Paused;
}

std::string dxLivePlayer::Error() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_error;
}

uint64_t dxLivePlayer::FramesSent() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_framesSent;
}

uint64_t dxLivePlayer::Laps() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_clock ? m_clock->Laps() : 0;
}

std::optional<dxPlayClock::TimePoint> dxLivePlayer::StartedAt() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_startedAt;
}

void dxLivePlayer::Run() {
    std::unique_lock<std::mutex> lock(m_mutex);
    try {
        const uint32_t universes =
            uint32_t(std::min<size_t>(m_options.olaUniverses.size(), dxShowFormat::kUniverses));
        // Building the cursor replays the show up to the start: off the lock.
        lock.unlock();
        dxPlayCursor cursor(m_show, m_start, m_start + m_span, universes);
        dxPlayFrame frame;
        bool haveFrame = cursor.Next(frame);
        lock.lock();
        const auto now = dxPlayClock::Clock::now();
        m_clock.emplace(now, m_span);
        m_startedAt = now;
        if (m_pauseWanted) {
            m_clock->Pause(now);
        }
        while (!m_stopWanted) {
            if (m_clock->Paused()) {
                m_wake.wait(lock);
                continue;
            }
            const auto due = haveFrame ? m_clock->DueAt(frame.offset) : m_clock->DueAt(m_span);
            if (dxPlayClock::Clock::now() < due) {
                m_wake.wait_until(lock, due);
                continue;
            }
            if (haveFrame) {
                std::string error;
                lock.unlock();
                const bool sent =
                    m_output->Send(m_options.olaUniverses[frame.universe], frame.levels.data(),
                                   uint32_t(frame.levels.size()), error);
                if (sent && m_sendObserver) {
                    m_sendObserver(due, dxPlayClock::Clock::now());
                }
                haveFrame = sent && cursor.Next(frame);
                lock.lock();
                if (!sent) {
                    m_state = State::Failed;
                    m_error = error;
                    break;
                }
                ++m_framesSent;
                continue;
            }
            if (m_options.loop && m_span > 0) {
                m_clock->Wrap();
                lock.unlock();
                cursor.Rewind();
                haveFrame = cursor.Next(frame);
                lock.lock();
                continue;
            }
            m_state = State::Finished;
            break;
        }
    } catch (const std::bad_alloc&) {
        if (!lock.owns_lock()) {
            lock.lock();
        }
        m_state = State::Failed;
        m_error = "out of memory while playing";
    } catch (const std::exception& e) {
        if (!lock.owns_lock()) {
            lock.lock();
        }
        m_state = State::Failed;
        m_error = std::string("playing stopped: ") + e.what();
    } catch (...) {
        if (!lock.owns_lock()) {
            lock.lock();
        }
        m_state = State::Failed;
        m_error = "playing stopped by an unknown error";
    }
}
