/*
 * Starts, cancels and collects one analysis at a time on a std::thread. The thread fills
 * m_outcome, sets m_done and then queues the event; the owner touches m_outcome only while no
 * thread is joinable. Stop and Take both end that state by joining, and do nothing without a
 * thread.
 */
#include "dxAnalysisWorker.h"

#include <new>
#include <system_error>

wxDEFINE_EVENT(dxEVT_SHOW_ANALYSED, wxThreadEvent);

namespace {

// Never throws, so that it can be called from within a handler: without
// memory for the exception's text the kind alone is kept.
dxAnalysisFailure FailureOf(std::exception_ptr error) noexcept {
    dxAnalysisFailure failure;
    // Set first, so that an exception of unknown type, or one whose text cannot be copied, still
    // counts as a failure.
    failure.kind = dxAnalysisFailure::Kind::Error;
    try {
        std::rethrow_exception(error);
    } catch (const std::bad_alloc&) {
        failure.kind = dxAnalysisFailure::Kind::OutOfMemory;
    } catch (const std::exception& e) {
        try {
            failure.detail = e.what();
        } catch (...) {
        }
    } catch (...) {
    }
    return failure;
}

}  // namespace

dxAnalysisOutcome dxAnalyseShowSafely(const unsigned char* area, uint32_t areaSize,
                                      uint32_t showLength, const dxShowAnalysisOptions& options,
                                      dxAnalysisControl* control) {
    dxAnalysisOutcome outcome;
    try {
        auto analysis = std::make_unique<dxShowAnalysis>();
        // False leaves both the analysis and the failure empty, which is how a stopped run looks.
        if (dxAnalyseShow(area, areaSize, showLength, options, control, *analysis)) {
            outcome.analysis = std::move(analysis);
        }
    } catch (...) {
        // The partial result goes with the exception, freeing what it held.
        outcome.failure = FailureOf(std::current_exception());
    }
    return outcome;
}

dxAnalysisFailure dxAnalysisWorker::Start(const unsigned char* area, uint32_t areaSize,
                                          uint32_t showLength, const dxShowAnalysisOptions& options,
                                          uint32_t generation) {
    // Assigning to a thread that is still joinable would end the program, and the old thread could
    // still write m_outcome.
    Stop();
    m_outcome = dxAnalysisOutcome();
    m_done.store(false, std::memory_order_relaxed);
    m_generation = generation;
    m_areaSize = areaSize;
    try {
        m_control = std::make_unique<dxAnalysisControl>();
        if (m_failureHook) {
            m_failureHook(Stage::StartThread);
        }
        dxAnalysisControl* control = m_control.get();
        // Options and hook are copied because the thread may outlast this call; the area is only
        // pointed to.
        m_thread = std::thread(
            [this, area, areaSize, showLength, options, control, generation, hook = m_failureHook] {
                // An exception that left the thread's function would call std::terminate.
                try {
                    if (hook) {
                        hook(Stage::Replay);
                    }
                    m_outcome = dxAnalyseShowSafely(area, areaSize, showLength, options, control);
                } catch (...) {
                    m_outcome.failure = FailureOf(std::current_exception());
                }
                // Pairs with the acquire load in Done, and comes before the event so that its
                // handler finds Done true.
                m_done.store(true, std::memory_order_release);
                try {
                    // Queued events are thread-safe; the handler runs on the GUI
                    // thread. Without memory for the event the GUI thread's poll
                    // of Done() finds the end instead.
                    wxThreadEvent* event = new wxThreadEvent(dxEVT_SHOW_ANALYSED);
                    event->SetInt(int(generation));
                    wxQueueEvent(m_sink, event);
                } catch (...) {
                }
            });
    } catch (...) {
        // No thread was started, so Busy stays false and only the control is left to drop.
        m_control.reset();
        return FailureOf(std::current_exception());
    }
    return dxAnalysisFailure();
}

void dxAnalysisWorker::Stop() {
    if (!m_thread.joinable()) {
        return;
    }
    m_control->cancel.store(true, std::memory_order_relaxed);
    // The thread uses the control through a plain pointer, so it must be joined before the control
    // is freed.
    m_thread.join();
    m_outcome = dxAnalysisOutcome();
    m_control.reset();
}

double dxAnalysisWorker::Progress() const {
    if (!m_control || m_areaSize == 0) {
        return 0;
    }
    return double(m_control->bytesDone.load(std::memory_order_relaxed)) / m_areaSize;
}

dxAnalysisOutcome dxAnalysisWorker::Take(uint32_t generation) {
    // A late event for generation 3 while 4 is running gets an empty outcome and leaves 4
    // undisturbed.
    if (!m_thread.joinable() || generation != m_generation) {
        return dxAnalysisOutcome();
    }
    m_thread.join();
    m_control.reset();
    dxAnalysisOutcome outcome = std::move(m_outcome);
    // Moving copies the failure's kind without clearing it, so the member is reset by hand.
    m_outcome = dxAnalysisOutcome();
    return outcome;
}
