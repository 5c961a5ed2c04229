/*
 * Plays a stretch of a recorded show in real time, on a thread of its own, to a dxFrameOutput. Run
 * takes frames from a dxPlayCursor, groups those due at the same moment, waits for that moment on
 * a dxPlayClock and sends the group. Start, Pause, Resume and Stop steer it from other threads:
 * under m_mutex they change the state and the clock, then raise m_steered and wake the thread,
 * which works out its next wait afresh. Slow work, such as reading frames and sending them, is
 * done with the mutex released.
 */
#include "dxLivePlayer.h"

#include <algorithm>
#include <array>
#include <exception>
#include <new>
#include <utility>

#include "dxPlayCursor.h"
#include "dxThreadPriority.h"

namespace {

// A timed wait may wake a few hundred microseconds late on a busy machine:
// it ends this long before a moment, and the thread watches the clock for
// the rest.
constexpr dxPlayClock::Clock::duration kLastStretch = std::chrono::microseconds(300);

}  // namespace

// Both bounds are limited to the show, and the end is never before the start, so the unsigned
// subtraction cannot wrap: start 5000 with end 2000 gives a span of 0.
dxLivePlayer::dxLivePlayer(const dxShowFile& show, const dxPlayOptions& options,
                           std::unique_ptr<dxFrameOutput> output)
    : m_show(show), m_options(options), m_output(std::move(output)) {
    m_start = std::min(options.start, show.ShowLength());
    const uint32_t end = std::max(m_start, std::min(options.end, show.ShowLength()));
    m_span = end - m_start;
}

// Joins the thread before the members it uses are destroyed.
dxLivePlayer::~dxLivePlayer() {
    Stop();
}

// Does nothing if a thread was already started or the state is no longer Playing. A thread that
// cannot be created is reported through State::Failed and Error, not by an exception.
void dxLivePlayer::Start() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_thread.joinable() || m_state != State::Playing) {
        return;
    }
    try {
        // The new thread waits in Run for the mutex held here, so m_thread is assigned before it
        // does any work.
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
        // There is no clock until Run has prepared the first frames; Run reads this flag once it
        // has made one.
        m_pauseWanted = true;
    }
    m_state = State::Paused;
    ++m_steered;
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
    ++m_steered;
    m_wake.notify_all();
}

// Can be called repeatedly. A state of Finished or Failed is kept, so the outcome stays readable.
void dxLivePlayer::Stop() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopWanted = true;
        if (m_state == State::Playing || m_state == State::Paused) {
            m_state = State::Stopped;
        }
        ++m_steered;
        m_wake.notify_all();
    }
    // A thread cannot join itself, so a call from the player's own thread, for instance out of the
    // send observer, only leaves the request.
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) {
        m_thread.join();
    }
}

uint32_t dxLivePlayer::Position() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_clock) {
        return m_start;
    }
    // The clock counts from the start of the stretch, so m_start is added to give a time in the
    // show.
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
        // The frames of the next moment are read ahead, right after the moment
        // before went out, so that the cursor's work (a long walk, a
        // checkpoint) never falls between a moment's universes nor near its
        // time.
        std::array<dxPlayFrame, dxShowFormat::kUniverses> moment;
        size_t momentSize = 0;
        dxPlayFrame ahead;
        bool haveAhead = cursor.Next(ahead);
        // Collects the frames that share one offset; ahead keeps the first frame of the next
        // moment. Offsets 0, 0, 25 give a moment of two, with 25 held back. No frames left gives
        // momentSize 0.
        const auto readMoment = [&] {
            momentSize = 0;
            while (haveAhead && momentSize < moment.size() &&
                   (momentSize == 0 || ahead.offset == moment[0].offset)) {
                std::swap(moment[momentSize++], ahead);
                haveAhead = cursor.Next(ahead);
            }
        };
        readMoment();
        lock.lock();
        // Taken after the first moment is read, so the preparation does not eat into the playing
        // time.
        const auto now = dxPlayClock::Clock::now();
        m_clock.emplace(now, m_span);
        m_startedAt = now;
        if (m_pauseWanted) {
            m_clock->Pause(now);
        }
        while (!m_stopWanted) {
            if (m_clock->Paused()) {
                // A wake without cause does no harm: the loop tests everything again.
                m_wake.wait(lock);
                continue;
            }
            if (momentSize == 0) {
                // After the last frame the player waits out the stretch: with a span of 10000 and
                // a last frame at 9000, it plays on for another second.
                const auto end = m_clock->DueAt(m_span);
                if (dxPlayClock::Clock::now() < end) {
                    m_wake.wait_until(lock, end);
                    continue;
                }
                // A span of 0 is not looped, as it would wrap without ever waiting.
                if (m_options.loop && m_span > 0) {
                    m_clock->Wrap();
                    lock.unlock();
                    cursor.Rewind();
                    haveAhead = cursor.Next(ahead);
                    readMoment();
                    lock.lock();
                    continue;
                }
                m_state = State::Finished;
                break;
            }
            const auto due = m_clock->DueAt(moment[0].offset);
            if (dxPlayClock::Clock::now() < due - kLastStretch) {
                m_wake.wait_until(lock, due - kLastStretch);
                continue;
            }
            // The last stretch on the clock itself, without the lock, which a
            // thread of ordinary priority may hold; steering ends it early.
            const uint64_t steered = m_steered.load();
            lock.unlock();
            while (dxPlayClock::Clock::now() < due && m_steered.load() == steered) {
            }
            if (m_steered.load() != steered) {
                lock.lock();
                continue;
            }
            std::string error;
            size_t sent = 0;
            while (sent < momentSize) {
                const dxPlayFrame& frame = moment[sent];
                if (!m_output->Send(m_options.olaUniverses[frame.universe], frame.levels.data(),
                                    uint32_t(frame.levels.size()), error)) {
                    break;
                }
                ++sent;
            }
            const bool failed = sent < momentSize || !m_output->Flush(error);
            // Called without the mutex, once per frame, with the time due and the time after the
            // flush.
            if (!failed && m_sendObserver) {
                const auto out = dxPlayClock::Clock::now();
                for (size_t i = 0; i < sent; ++i) {
                    m_sendObserver(due, out);
                }
            }
            if (!failed) {
                readMoment();
            }
            lock.lock();
            // Counts the frames that Send accepted, also when a later one failed.
            m_framesSent += sent;
            if (failed) {
                m_state = State::Failed;
                m_error = error;
                break;
            }
        }
    } catch (const std::bad_alloc&) {
        // The exception may come from a stretch with or without the mutex, and the state may only
        // be written with it.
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
