// The real OLA for the tests of playing and recording: an olad of the test's
// own (private configuration folder, every plugin off, loopback only; as root
// in a network namespace of its own, as the olad user), ola_recorder as a
// child process, and the change frames of a show to compare recordings by.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "dxPlayCursor.h"
#include "dxShowFile.h"

namespace live_testing {

// A program run as a child process with its output in a log file.
class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Start(const std::vector<std::string>& args, const std::string& logPath);
    void Signal(int signal);
    // Exit status, or -1 when ended by a signal or not started.
    int Wait();
    // The exit status once the program has ended (-1 when that cannot be
    // known); -2 while it runs.
    int Poll();
    bool Running() const { return m_pid > 0; }

private:
    pid_t m_pid = -1;
};

// As root, moves the calling thread into a fresh network namespace with its
// loopback up; elsewhere does nothing. False with the reason when it fails.
bool EnterPrivateNetwork(std::string& problem);

// olad on 127.0.0.1:9010. As root each one gets a fresh network namespace
// for the calling thread, which every thread and process it starts later
// inherits, so the fixed port is always free.
class Olad {
public:
    explicit Olad(const testing_support::TempDir& dir);
    // False when olad could not start or answer (the reason in Problem()).
    bool Ready() const { return m_ready; }
    const std::string& Problem() const { return m_problem; }
    void Kill();  // SIGKILL, as a crash would

private:
    ChildProcess m_process;
    bool m_ready = false;
    std::string m_problem;
};

// The frames a playback of [start, end) sends, or a show's own change frames
// (end 0: to its length).
std::vector<dxPlayFrame> ChangeFrames(const dxShowFile& show, uint32_t start, uint32_t end,
                                      uint32_t universes);
// The change frames of a recording: after each record, its universe's
// levels when they changed, at show times.
std::vector<dxPlayFrame> RecordingFrames(const dxShowFile& show, uint32_t universes);
// The change frames of an ola_recorder file, universes mapped to the show's
// by their order in `olaUniverses`, times from the file's start.
std::vector<dxPlayFrame> OlaRecorderFrames(const std::vector<uint8_t>& text,
                                           const std::vector<uint32_t>& olaUniverses);

// Compares a recording's frames with those played: the same levels in the
// same order for each universe, each within `toleranceMs` of its time once
// the recording's first frame is aligned with the first played. Empty when
// they match, else what differs.
std::string CompareRecording(const std::vector<dxPlayFrame>& played,
                             const std::vector<dxPlayFrame>& recorded, uint32_t toleranceMs);

}  // namespace live_testing
