// Runs the show analysis (dxShowAnalysis.h) on a thread of its own after a
// show has opened, and tells an event handler on the GUI thread when it is
// done, with a dxEVT_SHOW_ANALYSED event whose int is the generation given
// to Start.
//
// The thread reads only the record area, which must stay unchanged until
// the worker is stopped or its result taken, and writes only a result of its
// own; the GUI thread takes that result after joining the thread, so nothing
// mutable is shared except the cancel flag and the progress counter.
//
// Nothing it does throws: an exception of the replay (an allocation that
// fails on a long show) ends the replay, and Take says why there is no
// result; a thread that cannot be started is reported by Start.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <wx/event.h>

#include "dxShowAnalysis.h"

wxDECLARE_EVENT(dxEVT_SHOW_ANALYSED, wxThreadEvent);

// Why an analysis gave no result although nobody stopped it.
struct dxAnalysisFailure {
    enum class Kind { None, OutOfMemory, Error };
    Kind kind = Kind::None;
    std::string detail;  // the exception's own text, for Error

    explicit operator bool() const { return kind != Kind::None; }
};

// What one analysis came to: its result, or why there is none.
struct dxAnalysisOutcome {
    std::unique_ptr<dxShowAnalysis> analysis;  // null unless it ran to its end
    dxAnalysisFailure failure;
};

// dxAnalyseShow with every exception it may throw turned into a failure.
dxAnalysisOutcome dxAnalyseShowSafely(const unsigned char* area, uint32_t areaSize,
                                      uint32_t showLength, const dxShowAnalysisOptions& options,
                                      dxAnalysisControl* control);

class dxAnalysisWorker {
public:
    // Where a failure hook is called: on the calling thread just before the
    // thread starts, and on the thread just before the replay.
    enum class Stage { StartThread, Replay };
    // Called at each stage; what it throws fails that stage as the
    // toolkit or the allocator would (tests inject failures with it).
    using FailureHook = std::function<void(Stage)>;

    // `sink` receives dxEVT_SHOW_ANALYSED; it must outlive the worker.
    explicit dxAnalysisWorker(wxEvtHandler* sink) : m_sink(sink) {}
    ~dxAnalysisWorker() { Stop(); }
    dxAnalysisWorker(const dxAnalysisWorker&) = delete;
    dxAnalysisWorker& operator=(const dxAnalysisWorker&) = delete;

    // Stops any analysis still running, then analyses the area on the thread.
    // A failure when the thread could not be started (no event follows).
    dxAnalysisFailure Start(const unsigned char* area, uint32_t areaSize, uint32_t showLength,
                            const dxShowAnalysisOptions& options, uint32_t generation);
    // Asks the thread to stop and waits for it; its result is dropped, and a
    // done event already on its way is ignored by Take.
    void Stop();

    // True from Start until Take or Stop.
    bool Busy() const { return m_thread.joinable(); }
    // The thread has ended; its event may still be on its way, or lost when
    // it could not be allocated, so a poll may Take the result as well.
    bool Done() const { return Busy() && m_done.load(std::memory_order_acquire); }
    uint32_t Generation() const { return m_generation; }
    // Share of the area replayed so far, 0 to 1.
    double Progress() const;

    // After the event for `generation`: waits for the thread (already at its
    // end) and gives its result or its failure; neither for an older
    // generation, or after Stop.
    dxAnalysisOutcome Take(uint32_t generation);

    void SetFailureHook(FailureHook hook) { m_failureHook = std::move(hook); }

private:
    wxEvtHandler* m_sink;
    FailureHook m_failureHook;
    std::thread m_thread;
    std::unique_ptr<dxAnalysisControl> m_control;
    // Written by the thread, read after joining it.
    dxAnalysisOutcome m_outcome;
    std::atomic<bool> m_done{false};
    uint32_t m_generation = 0;
    uint32_t m_areaSize = 0;
};
