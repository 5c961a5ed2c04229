/*
 * Hands one task at a time to a worker thread through fields guarded by a single mutex. Start
 * posts the task and wakes Loop, which runs it unlocked; Wait sleeps until the busy flag drops and
 * rethrows what the task threw. Each Start needs its Wait before the next one, or a pending task
 * or its failure may be overwritten.
 */
#include "dxTaskThread.h"

#include <utility>

dxTaskThread::~dxTaskThread() {
    if (!m_thread.joinable()) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

bool dxTaskThread::Start(Run run, void* context) {
    if (!m_thread.joinable()) {
        try {
            m_thread = std::thread([this] { Loop(); });
        } catch (const std::exception&) {
            return false;  // no thread to be had (std::system_error, std::bad_alloc)
        }
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_run = run;
        m_context = context;
        // Set by the caller, not the worker, so a Wait right after Start cannot return before the
        // task has begun.
        m_busy = true;
    }
    m_wake.notify_one();
    return true;
}

void dxTaskThread::Wait() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_done.wait(lock, [this] { return !m_busy; });
    if (m_failure) {
        std::rethrow_exception(std::exchange(m_failure, nullptr));
    }
}

void dxTaskThread::Loop() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || m_run; });
        // Only an empty slot ends the loop, so a task posted before the stop still runs.
        if (!m_run) {
            return;
        }
        const Run run = std::exchange(m_run, nullptr);
        void* context = m_context;
        lock.unlock();
        std::exception_ptr failure;
        try {
            run(context);
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        m_failure = failure;
        m_busy = false;
        m_done.notify_one();
    }
}
