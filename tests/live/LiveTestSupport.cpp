/*
 * Runs programs as child processes, brings up an olad for a test to talk to, and reduces shows and
 * recordings to lists of change frames that can be compared. An Olad holds its daemon in a
 * ChildProcess, so destroying the Olad also kills and reaps the daemon. ChangeFrames gives the
 * played side of a comparison, RecordingFrames and OlaRecorderFrames the recorded side, and
 * CompareRecording turns their differences into text. Universes count from 0 in the frame lists
 * and from 1 in the messages.
 */
#include "LiveTestSupport.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "dxOlaLink.h"
#include "dxOlaShow.h"
#include "dxShowFileChannelWalker.h"

namespace live_testing {

// SIGKILL cannot be caught, so the blocking Wait ends soon and leaves no zombie. After Wait or
// Poll has collected the child, m_pid is -1 and nothing is signalled.
ChildProcess::~ChildProcess() {
    if (m_pid > 0) {
        Signal(SIGKILL);
        Wait();
    }
}

// True means only that the fork worked. A program that cannot be executed shows up later as exit
// status 127.
bool ChildProcess::Start(const std::vector<std::string>& args, const std::string& logPath) {
    std::vector<char*> argv;
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    // The copies that dup2 makes on 1 and 2 do not inherit O_CLOEXEC, so the program keeps its
    // output while this extra descriptor closes at exec.
    const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (log < 0) {
        return false;
    }
    m_pid = fork();
    if (m_pid == 0) {
        dup2(log, 1);
        dup2(log, 2);
        const int null = open("/dev/null", O_RDONLY);
        dup2(null, 0);
        execvp(argv[0], argv.data());
        // Unlike exit, _exit runs no exit handlers and flushes no stdio buffers, which here are
        // copies of the parent's.
        _exit(127);
    }
    close(log);
    return m_pid > 0;
}

void ChildProcess::Signal(int signal) {
    // The guard matters: kill with -1 would signal every process this user may signal, and with 0
    // the whole process group.
    if (m_pid > 0) {
        kill(m_pid, signal);
    }
}

int ChildProcess::Wait() {
    if (m_pid <= 0) {
        return -1;
    }
    int status = 0;
    const pid_t done = waitpid(m_pid, &status, 0);
    // Once reaped, the pid may be given to another process, so it is forgotten before anything can
    // signal it again.
    m_pid = -1;
    return done > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool EnterPrivateNetwork(std::string& problem) {
    if (getuid() != 0) {
        return true;
    }
    if (unshare(CLONE_NEWNET) != 0 || std::system("ip link set lo up") != 0) {
        problem = "cannot make a network namespace of its own";
        return false;
    }
    return true;
}

int ChildProcess::Poll() {
    if (m_pid <= 0) {
        return -1;
    }
    int status = 0;
    const pid_t done = waitpid(m_pid, &status, WNOHANG);
    // waitpid returns 0 while the child still runs. m_pid is kept so that a later call can ask
    // again.
    if (done == 0) {
        return -2;
    }
    // The status is handed out once: the call that finds the child ended returns it, and later
    // calls return -1.
    m_pid = -1;
    return done > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Olad::Olad(const testing_support::TempDir& dir) {
    const bool root = getuid() == 0;
    // This comes before the probe and the start, because both must happen in the namespace the
    // test will use.
    if (!EnterPrivateNetwork(m_problem)) {
        return;
    }
    const std::string config = testing_support::Utf8(dir.File("olad-config"));
    std::system(("mkdir -p " + testing_support::ShellQuoted(config)).c_str());
    // Each plugin is switched off by a file of its own, such as ola-artnet.conf, so a plugin
    // missing from this list is not switched off here.
    for (const char* plugin : {"artnet",
                               "dummy",
                               "e131",
                               "espnet",
                               "ftdidmx",
                               "gpio",
                               "karate",
                               "kinet",
                               "milinst",
                               "opendmx",
                               "openpixelcontrol",
                               "osc",
                               "pathport",
                               "renard",
                               "sandnet",
                               "shownet",
                               "spi",
                               "stageprofi",
                               "uartdmx",
                               "usbdmx",
                               "usbserial"}) {
        std::ofstream(config + "/ola-" + plugin + ".conf") << "enabled = false\n";
    }
    std::string probe;
    // Nothing has been started yet, so an answer now comes from some other olad. Without this
    // check the waiting loop below would take that one for its own.
    if (dxProbeOlad(probe)) {
        m_problem = "port 9010 is taken: another olad runs here";
        return;
    }
    std::vector<std::string> args;
    if (root) {
        // olad refuses to run as root: its own user from the package.
        std::system(("chown -R olad " + testing_support::ShellQuoted(config)).c_str());
        // setpriv replaces itself with olad, so the pid in m_process is olad's own and signals
        // reach it directly.
        args = {"setpriv", "--reuid=olad", "--regid=nogroup", "--init-groups"};
    }
    for (const char* arg : {"olad", "-c", config.c_str(), "--no-http", "--no-register-with-dns-sd",
                            "--rpc-port", "9010", "-l", "2"}) {
        args.push_back(arg);
    }
    if (!m_process.Start(args, testing_support::Utf8(dir.File("olad.log")))) {
        m_problem = "cannot start olad";
        return;
    }
    // Up to 100 attempts with 100 ms sleeps give olad about 10 s, plus the time the probes take.
    for (int attempt = 0; attempt < 100 && !m_ready; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        m_ready = dxProbeOlad(probe);
    }
    if (!m_ready) {
        m_problem = "olad did not answer: " + testing_support::ReadText(dir.File("olad.log"));
    }
}

void Olad::Kill() {
    m_process.Signal(SIGKILL);
    // Reaping here means the process is gone when Kill returns, and the destructor then finds
    // nothing left to do.
    m_process.Wait();
}

std::vector<dxPlayFrame> ChangeFrames(const dxShowFile& show, uint32_t start, uint32_t end,
                                      uint32_t universes) {
    dxPlayCursor cursor(show, start, end == 0 ? show.ShowLength() : end, universes);
    std::vector<dxPlayFrame> frames;
    dxPlayFrame frame;
    while (cursor.Next(frame)) {
        // Turns an offset within the range into a show time: with cursor.Start() at 200, an offset
        // of 40 becomes 240.
        frame.offset += cursor.Start();
        frames.push_back(frame);
    }
    return frames;
}

std::vector<dxPlayFrame> RecordingFrames(const dxShowFile& show, uint32_t universes) {
    // Record by record: a universe has no frame before its first record.
    std::vector<dxPlayFrame> frames;
    std::map<uint32_t, dxPlayFrame> last;
    dxShowFileChannelWalker walker(&show, dxShowFormat::kChannels);
    dxRecordCursor record = show.FirstRecord();
    uint64_t time = 0;
    while (record.AtRecord() && !record.IsEnd()) {
        time += record.Delta();
        // Read before Step, which moves the cursor on to the next record.
        const uint32_t universe = record.Universe();
        // The length check comes before the cast, so a time that reaches the walker fits in 32
        // bits.
        if (!record.Step() || time >= show.ShowLength() ||
            walker.GetTime(uint32_t(time) + 1) != 0) {
            break;
        }
        // Skipped only after its delta was added and the cursor stepped, so the times of later
        // records stay right.
        if (universe >= universes) {
            continue;
        }
        dxPlayFrame frame;
        frame.offset = uint32_t(time);
        frame.universe = universe;
        const int32_t* values = walker.Values() + universe * dxShowFormat::kUniverseChannels;
        for (uint32_t c = 0; c < dxShowFormat::kUniverseChannels; ++c) {
            // A negative value means no level and counts as 0.
            frame.levels[c] = values[c] < 0 ? 0 : uint8_t(values[c]);
        }
        const auto previous = last.find(universe);
        // The first frame of a universe is kept even when its levels are all 0; after that, only a
        // change makes a frame.
        if (previous == last.end() || previous->second.levels != frame.levels) {
            frames.push_back(frame);
            last[universe] = frame;
        }
    }
    return frames;
}

std::vector<dxPlayFrame> OlaRecorderFrames(const std::vector<uint8_t>& text,
                                           const std::vector<uint32_t>& olaUniverses) {
    std::vector<dxPlayFrame> frames;
    std::map<uint32_t, dxPlayFrame> last;
    dxReadOlaShow(text.data(), text.size(), "recorded.ola",
                  [&](uint32_t, uint32_t universe, uint64_t time, const uint8_t* levels,
                      uint32_t count, size_t) {
                      const auto at = std::find(olaUniverses.begin(), olaUniverses.end(), universe);
                      if (at == olaUniverses.end()) {
                          return true;
                      }
                      dxPlayFrame frame;
                      frame.offset = uint32_t(time);
                      // The position in the list becomes the universe: with {1, 2}, OLA universe 2
                      // becomes 1.
                      frame.universe = uint32_t(at - olaUniverses.begin());
                      std::copy(levels, levels + std::min<uint32_t>(count, 512),
                                frame.levels.begin());
                      const auto previous = last.find(frame.universe);
                      if (previous == last.end() || previous->second.levels != frame.levels) {
                          frames.push_back(frame);
                          last[frame.universe] = frame;
                      }
                      return true;
                  });
    return frames;
}

std::string CompareRecording(const std::vector<dxPlayFrame>& played,
                             const std::vector<dxPlayFrame>& recorded, uint32_t toleranceMs) {
    // Two empty lists also give a message, so a test in which nothing was played or heard cannot
    // pass.
    if (played.empty() || recorded.empty()) {
        return "played " + std::to_string(played.size()) + " frames, recorded " +
               std::to_string(recorded.size());
    }
    // One shift serves all universes, so a universe that lags behind the others shows up. With
    // first frames at 200 played and 1450 recorded the shift is 1250; a frame played at 440 and
    // recorded at 1705 is then 1705 - 1250 - 440 = 15 ms late.
    const int64_t shift = int64_t(recorded[0].offset) - int64_t(played[0].offset);
    std::ostringstream problems;
    for (uint32_t u = 0; u < dxShowFormat::kUniverses; ++u) {
        std::vector<const dxPlayFrame*> a, b;
        for (const dxPlayFrame& f : played) {
            if (f.universe == u) {
                a.push_back(&f);
            }
        }
        for (const dxPlayFrame& f : recorded) {
            if (f.universe == u) {
                b.push_back(&f);
            }
        }
        // A differing count does not end the comparison: the common part is still checked, which
        // helps to show where the two diverge.
        if (a.size() != b.size()) {
            problems << "universe " << u + 1 << ": played " << a.size() << " frames, recorded "
                     << b.size() << "\n";
        }
        for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
            if (a[i]->levels != b[i]->levels) {
                problems << "universe " << u + 1 << " frame " << i << " (" << a[i]->offset
                         << " ms): other levels\n";
                // One lost frame would put all later pairs out of step, so only the first
                // difference of a universe is reported.
                break;
            }
            const int64_t late = int64_t(b[i]->offset) - shift - int64_t(a[i]->offset);
            if (late > int64_t(toleranceMs) || late < -int64_t(toleranceMs)) {
                problems << "universe " << u + 1 << " frame " << i << " (" << a[i]->offset
                         << " ms) arrived " << late << " ms off\n";
                break;
            }
        }
    }
    return problems.str();
}

}  // namespace live_testing
