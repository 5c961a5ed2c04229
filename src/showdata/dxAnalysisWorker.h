// Runs the show analysis (dxShowAnalysis.h) on a thread of its own after a
// show has opened, and tells an event handler on the GUI thread when it is
// done, with a dxEVT_SHOW_ANALYSED event whose int is the generation given
// to Start.
//
// The thread reads only the record area, which must stay unchanged until
// the worker is stopped or its result taken, and writes only a result of its
// own; the GUI thread takes that result after joining the thread, so nothing
// mutable is shared except the cancel flag and the progress counter.
#pragma once

#include <cstdint>
#include <memory>
#include <thread>

#include <wx/event.h>

#include "dxShowAnalysis.h"

wxDECLARE_EVENT(dxEVT_SHOW_ANALYSED, wxThreadEvent);

class dxAnalysisWorker {
public:
    // `sink` receives dxEVT_SHOW_ANALYSED; it must outlive the worker.
    explicit dxAnalysisWorker(wxEvtHandler* sink) : m_sink(sink) {}
    ~dxAnalysisWorker() { Stop(); }
    dxAnalysisWorker(const dxAnalysisWorker&) = delete;
    dxAnalysisWorker& operator=(const dxAnalysisWorker&) = delete;

    // Stops any analysis still running, then analyses the area on the thread.
    void Start(const unsigned char* area, uint32_t areaSize, uint32_t showLength,
               const dxShowAnalysisOptions& options, uint32_t generation);
    // Asks the thread to stop and waits for it; its result is dropped, and a
    // done event already on its way is ignored by Take.
    void Stop();

    // True from Start until Take or Stop.
    bool Busy() const { return m_thread.joinable(); }
    // Share of the area replayed so far, 0 to 1.
    double Progress() const;

    // After the event for `generation`: waits for the thread (already at its
    // end) and gives its result; null for an older generation, or after Stop.
    std::unique_ptr<dxShowAnalysis> Take(uint32_t generation);

private:
    wxEvtHandler* m_sink;
    std::thread m_thread;
    std::unique_ptr<dxAnalysisControl> m_control;
    std::unique_ptr<dxShowAnalysis> m_result;
    bool m_finished = false;  // written by the thread, read after joining it
    uint32_t m_generation = 0;
    uint32_t m_areaSize = 0;
};
