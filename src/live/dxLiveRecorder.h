// Records the frames olad delivers for up to four universes into a show:
// each frame of a universe whose levels changed becomes a record at its
// arrival time (ms on a steady clock since Start). The records are kept in
// memory and written through the atomic writer when recording stops, so the
// file appears complete and valid or not at all; when olad goes, what
// arrived until then is saved and the reason kept. Every member may be
// called from any thread.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <wx/string.h>

#include "dxAtomicFile.h"
#include "dxShowEncoder.h"
#include "dxShowFile.h"

class dxOlaReceiver;

class dxLiveRecorder {
public:
    using Clock = std::chrono::steady_clock;
    // Told of every frame that became a record, on the receiving thread:
    // the show's universe (0 to 3), its arrival and its levels.
    using ArrivalObserver =
        std::function<void(uint32_t, Clock::time_point, const uint8_t*, uint32_t)>;

    // olaUniverses become the show's universes 1, 2, ... in order (1 to 4 of
    // them, no number twice).
    explicit dxLiveRecorder(std::vector<uint32_t> olaUniverses);
    ~dxLiveRecorder();
    dxLiveRecorder(const dxLiveRecorder&) = delete;
    dxLiveRecorder& operator=(const dxLiveRecorder&) = delete;

    void SetArrivalObserver(ArrivalObserver observer) { m_observer = std::move(observer); }

    // Connects, registers every universe and starts receiving; false with
    // the reason in Error() when olad cannot be reached or refuses.
    bool Start();
    // False once olad has gone (Error() says so); the recording so far is
    // still there to save.
    bool Receiving() const;
    // Stops receiving (if still running) and waits for the thread.
    void Stop();
    // Stops, then writes the show recorded through the atomic writer; false
    // with the reason in Error(), which is also logged with wxLogError.
    bool Save(const wxString& path, dxReplaceMode mode);

    // The show as recorded so far, as show file bytes (for drawing it while
    // it grows).
    std::vector<uint8_t> Snapshot() const;
    uint32_t ElapsedMs() const;
    uint64_t Records() const;
    uint64_t Frames() const;  // every frame delivered, changed or not
    std::string Error() const;
    Clock::time_point StartedAt() const { return m_startedAt; }

private:
    void OnFrame(uint32_t olaUniverse, const uint8_t* levels, uint32_t count);
    uint32_t MsSinceStart(Clock::time_point now) const;

    const std::vector<uint32_t> m_olaUniverses;
    std::unique_ptr<dxOlaReceiver> m_receiver;
    ArrivalObserver m_observer;
    Clock::time_point m_startedAt;

    mutable std::mutex m_mutex;
    dxShowEncoder m_encoder;
    std::array<std::vector<uint8_t>, dxShowFormat::kUniverses> m_last;
    bool m_started = false;
    bool m_receiving = false;
    bool m_stopped = false;    // Stop ran: the length is frozen
    uint32_t m_stoppedAt = 0;  // ms
    uint64_t m_frames = 0;
    std::string m_error;
    std::thread m_thread;
};
