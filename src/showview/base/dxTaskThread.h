// A thread of its own that runs one task at a time beside its caller, for
// work that splits in parts: the caller starts a part on each such thread,
// does the last itself, and waits.
#pragma once

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

class dxTaskThread {
public:
    // A task: `run(context)`.
    using Run = void (*)(void* context);

    dxTaskThread() = default;
    ~dxTaskThread();
    dxTaskThread(const dxTaskThread&) = delete;
    dxTaskThread& operator=(const dxTaskThread&) = delete;

    // Starts the task on the thread (the thread itself on the first call)
    // and gives true; false when no thread can be started, and the caller
    // is to run the task itself. Nothing is allocated once the thread runs.
    bool Start(Run run, void* context);
    // Waits until the task started last has run; rethrows what it threw.
    void Wait();

private:
    void Loop();

    std::mutex m_mutex;
    std::condition_variable m_wake, m_done;
    Run m_run = nullptr;
    void* m_context = nullptr;
    bool m_busy = false, m_stop = false;
    std::exception_ptr m_failure;
    std::thread m_thread;
};
