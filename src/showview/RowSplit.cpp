#include "RowSplit.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

// Rows are handed out one at a time: a row of either stage is work of tens
// of microseconds, and rows differ in cost (envelopes), so neither thread
// waits long for the other at the end.
struct Job {
    dxRowWork work = nullptr;
    const void* context = nullptr;
    uint32_t rows = 0;
    std::atomic<uint32_t> next{0};

    void Drain(int thread) noexcept {
        for (uint32_t row = next.fetch_add(1, std::memory_order_relaxed); row < rows;
             row = next.fetch_add(1, std::memory_order_relaxed)) {
            work(context, thread, row, row + 1);
        }
    }
};

class Helper {
public:
    // The helper, started on first call; null when the machine has a single
    // core or no thread could be started.
    static Helper* Get() {
        static Helper helper;
        return helper.m_thread.joinable() ? &helper : nullptr;
    }

    Helper() {
        // 0: not known, taken as more than one.
        if (std::thread::hardware_concurrency() == 1) {
            return;
        }
        try {
            m_thread = std::thread([this] { Loop(); });
        } catch (const std::system_error&) {
            // No helper: every job runs on its caller.
        }
    }

    ~Helper() {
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

    Helper(const Helper&) = delete;
    Helper& operator=(const Helper&) = delete;

    // Runs the job on the caller and the helper; false (nothing run) when
    // the helper is busy with another caller's job.
    bool Run(Job& job) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_job || m_current || m_stop) {
                return false;
            }
            m_job = &job;
        }
        m_wake.notify_one();
        job.Drain(0);
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_job == &job) {
            // The helper never took it up: every row is done.
            m_job = nullptr;
            return true;
        }
        // Waits for this job alone: by then the helper may have taken up
        // another caller's.
        m_done.wait(lock, [this, &job] { return m_current != &job; });
        return true;
    }

private:
    void Loop() noexcept {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_stop || m_job; });
            if (m_stop) {
                return;
            }
            Job* job = m_job;
            m_current = job;
            m_job = nullptr;
            lock.unlock();
            job->Drain(1);
            lock.lock();
            m_current = nullptr;
            // Every waiter: one may wait for an earlier job of its own.
            m_done.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake, m_done;
    Job* m_job = nullptr;      // handed over, not yet taken up
    Job* m_current = nullptr;  // taken up, running on the helper
    bool m_stop = false;
    std::thread m_thread;  // last: started once the rest is set up
};

}  // namespace

void dxSplitRows(uint32_t rows, bool split, dxRowWork work, const void* context) {
    if (rows == 0) {
        return;
    }
    if (split && rows > 1) {
        if (Helper* helper = Helper::Get()) {
            Job job;
            job.work = work;
            job.context = context;
            job.rows = rows;
            if (helper->Run(job)) {
                return;
            }
        }
    }
    work(context, 0, 0, rows);
}
