/*
 * Turns the frames a receiver delivers into a show held in an encoder, and writes that show to a
 * file on request. Start connects and registers on the caller's thread, then starts a thread in
 * which the receiver calls OnFrame for its deliveries; OnFrame passes changed levels to the
 * encoder. Stop ends that thread and freezes the length, with which Save then finishes the show.
 * m_mutex guards the encoder, the last levels, the frame count and the state flags, and is not
 * held while Stop joins, since the thread takes it on its way out.
 */
#include "dxLiveRecorder.h"

#include <algorithm>
#include <exception>
#include <new>

#include <wx/log.h>

#include "dxOlaLink.h"
#include "dxThreadPriority.h"

dxLiveRecorder::dxLiveRecorder(std::vector<uint32_t> olaUniverses)
    : m_olaUniverses(std::move(olaUniverses)), m_receiver(std::make_unique<dxOlaReceiver>()) {}

dxLiveRecorder::~dxLiveRecorder() {
    Stop();
}

bool dxLiveRecorder::Start() {
    std::string error;
    if (m_olaUniverses.empty() || m_olaUniverses.size() > dxShowFormat::kUniverses) {
        error = "record 1 to 4 universes";
    } else if (m_receiver->Connect([this](uint32_t universe, const uint8_t* levels,
                                          uint32_t count) { OnFrame(universe, levels, count); },
                                   error)) {
        // An empty error means success below: a refusal fills it, and stopping at the first one
        // keeps its reason.
        for (const uint32_t universe : m_olaUniverses) {
            if (!m_receiver->Register(universe, error)) {
                break;
            }
        }
    }
    // Held until Start returns, so a receiver that fails at once still reports its end after these
    // flags are set.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!error.empty()) {
        m_error = error;
        return false;
    }
    m_startedAt = Clock::now();
    m_started = true;
    m_receiving = true;
    try {
        m_thread = std::thread([this] {
            // Arrival times are taken on this thread.
            dxPreferPunctualWakeups();
            std::string reason;
            bool quit = false;
            // An exception leaving a thread's function would end the program, so it becomes the
            // reason kept in m_error.
            try {
                quit = m_receiver->Run(reason);
            } catch (const std::exception& e) {
                reason = std::string("recording stopped: ") + e.what();
            } catch (...) {
                reason = "recording stopped by an unknown error";
            }
            std::lock_guard<std::mutex> lock(m_mutex);
            // A run that ended without Quit freezes the length now: lost at 90000 ms and stopped
            // at 120000 ms, the show stays 90000 ms long.
            if (!quit) {
                m_error = reason;
                m_stoppedAt = MsSinceStart(Clock::now());
                m_stopped = true;
            }
            m_receiving = false;
        });
    } catch (const std::exception& e) {
        m_receiving = false;
        m_error = std::string("cannot start the recorder's thread: ") + e.what();
        return false;
    }
    return true;
}

uint32_t dxLiveRecorder::MsSinceStart(Clock::time_point now) const {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - m_startedAt);
    // Readings before the start give 0, and past about 49.7 days the result stays at UINT32_MAX
    // instead of wrapping.
    return uint32_t(std::clamp<int64_t>(ms.count(), 0, UINT32_MAX));
}

void dxLiveRecorder::OnFrame(uint32_t olaUniverse, const uint8_t* levels, uint32_t count) {
    // Read before taking the lock, so waiting for Snapshot's copy does not delay the recorded
    // time.
    const Clock::time_point arrival = Clock::now();
    const auto found = std::find(m_olaUniverses.begin(), m_olaUniverses.end(), olaUniverse);
    if (found == m_olaUniverses.end()) {
        return;
    }
    // The position in the list is the show's universe: with {5, 9}, a frame for 9 becomes universe
    // 1, whose channels start at 512.
    const uint32_t universe = uint32_t(found - m_olaUniverses.begin());
    count = std::min(count, dxShowFormat::kUniverseChannels);
    bool changed = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_frames;
        std::vector<uint8_t>& last = m_last[universe];
        // Sizes are compared too, so a shorter frame counts as a change, and a universe's first
        // non-empty frame goes to the encoder even when its levels are all 0.
        if (m_stopped ||
            (last.size() == count && std::equal(levels, levels + count, last.begin()))) {
            return;
        }
        try {
            last.assign(levels, levels + count);
            m_encoder.Set(MsSinceStart(arrival), universe * dxShowFormat::kUniverseChannels, levels,
                          count);
            changed = true;
        } catch (const std::bad_alloc&) {
            // The recording so far is kept; frames that find no memory are
            // left out and said so.
            m_error = "out of memory: frames were left out of the recording";
        }
    }
    // Called outside the lock, so the observer may use members that take it, such as Records.
    if (changed && m_observer) {
        m_observer(universe, arrival, levels, count);
    }
}

bool dxLiveRecorder::Receiving() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_receiving;
}

void dxLiveRecorder::Stop() {
    m_receiver->Quit();
    if (m_thread.joinable()) {
        m_thread.join();
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_stopped) {
        m_stoppedAt = m_started ? MsSinceStart(Clock::now()) : 0;
        m_stopped = true;
    }
    m_receiving = false;
}

bool dxLiveRecorder::Save(const wxString& path, dxReplaceMode mode) {
    Stop();
    std::vector<uint8_t> bytes;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        try {
            bytes = m_encoder.Finish(m_stoppedAt);
        } catch (const std::bad_alloc&) {
            m_error = "out of memory while saving the recording";
            wxLogError("Cannot save the recording to '%s': %s", path, m_error);
            return false;
        }
        if (bytes.empty()) {
            m_error = std::string(m_encoder.Error().utf8_str());
            wxLogError("Cannot save the recording to '%s': %s", path, m_error);
            return false;
        }
    }
    dxAtomicFile file(path, mode);
    if (!file.Open() || !file.Write(bytes.data(), bytes.size()) || !file.Commit()) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_error = std::string(file.Error().utf8_str());
        return false;
    }
    return true;
}

std::vector<uint8_t> dxLiveRecorder::Snapshot() const {
    try {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Finish runs on a copy, so the recorder's own encoder stays open for further frames.
        dxShowEncoder copy = m_encoder;
        const uint32_t length = m_stopped ? m_stoppedAt : MsSinceStart(Clock::now());
        // Encoded off the lock: the receiving thread, which waits for it,
        // should wait for the copy alone.
        lock.unlock();
        return copy.Finish(length);
    } catch (const std::bad_alloc&) {
        return {};
    }
}

uint32_t dxLiveRecorder::ElapsedMs() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_stopped) {
        return m_stoppedAt;
    }
    return m_receiving ? MsSinceStart(Clock::now()) : 0;
}

uint64_t dxLiveRecorder::Records() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_encoder.Records();
}

uint64_t dxLiveRecorder::Frames() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_frames;
}

std::string dxLiveRecorder::Error() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_error;
}
