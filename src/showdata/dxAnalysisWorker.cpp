#include "dxAnalysisWorker.h"

wxDEFINE_EVENT(dxEVT_SHOW_ANALYSED, wxThreadEvent);

void dxAnalysisWorker::Start(const unsigned char* area, uint32_t areaSize, uint32_t showLength,
                             const dxShowAnalysisOptions& options, uint32_t generation) {
    Stop();
    m_control = std::make_unique<dxAnalysisControl>();
    m_result = std::make_unique<dxShowAnalysis>();
    m_finished = false;
    m_generation = generation;
    m_areaSize = areaSize;
    dxAnalysisControl* control = m_control.get();
    dxShowAnalysis* result = m_result.get();
    wxEvtHandler* sink = m_sink;
    m_thread =
        std::thread([this, area, areaSize, showLength, options, control, result, sink, generation] {
            m_finished = dxAnalyseShow(area, areaSize, showLength, options, control, *result);
            // Queued events are thread-safe; the handler runs on the GUI thread.
            wxThreadEvent* event = new wxThreadEvent(dxEVT_SHOW_ANALYSED);
            event->SetInt(int(generation));
            wxQueueEvent(sink, event);
        });
}

void dxAnalysisWorker::Stop() {
    if (!m_thread.joinable()) {
        return;
    }
    m_control->cancel.store(true, std::memory_order_relaxed);
    m_thread.join();
    m_result.reset();
    m_control.reset();
    m_finished = false;
}

double dxAnalysisWorker::Progress() const {
    if (!m_control || m_areaSize == 0) {
        return 0;
    }
    return double(m_control->bytesDone.load(std::memory_order_relaxed)) / m_areaSize;
}

std::unique_ptr<dxShowAnalysis> dxAnalysisWorker::Take(uint32_t generation) {
    if (!m_thread.joinable() || generation != m_generation) {
        return nullptr;
    }
    m_thread.join();
    std::unique_ptr<dxShowAnalysis> result;
    if (m_finished) {
        result = std::move(m_result);
    }
    m_result.reset();
    m_control.reset();
    m_finished = false;
    return result;
}
