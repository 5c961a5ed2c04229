// play and record run until their end, Ctrl+C or a lost olad. Ctrl+C and
// SIGTERM are blocked on every thread and taken by the main loop, so that
// they stop the command in order (a recording is then saved) instead of
// ending the program.
#include "dxLiveCommands.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "dxFilePath.h"
#include "dxLivePlayer.h"
#include "dxLiveRecorder.h"
#include "dxOlaLink.h"
#include "dxShowFile.h"
#include "dxShowTimeParse.h"
#include "dxShowViewGeometry.h"
#include "dxToolCommon.h"

namespace {

const char kPlayHelp[] =
    "Usage: tavrin-show play SHOW [--start T] [--end T] [--universes A,B,C,D]\n"
    "                             [--loop]\n"
    "\n"
    "Plays the show, or the part from --start up to --end, to olad (the Open\n"
    "Lighting Architecture's daemon, at 127.0.0.1:9010): first the levels\n"
    "standing at the start, then each universe's levels whenever a record\n"
    "changes them, at the record's time. Ctrl+C stops.\n"
    "\n"
    "  --start TIME         default 0\n"
    "  --end TIME           default the show length\n"
    "  --universes A,B,C,D  the OLA universe numbers of the show's universes 1 to 4\n"
    "                       in order; fewer play only the first universes;\n"
    "                       default 1,2,3,4\n"
    "  --loop               play the part again and again until Ctrl+C\n";

const char kRecordHelp[] =
    "Usage: tavrin-show record OUT [--universes A,B,C,D] [--seconds N] [--force]\n"
    "\n"
    "Records what olad (at 127.0.0.1:9010) receives for up to four universes into\n"
    "the show OUT: every frame that changes a universe's levels becomes a record\n"
    "at its arrival time. Ctrl+C or the end of --seconds stops and saves the\n"
    "recording; when olad goes away, what was recorded is saved and the tool\n"
    "exits with 1.\n"
    "\n"
    "  --universes A,B,C,D  the OLA universes that become the show's universes\n"
    "                       1, 2, ...; default 1,2,3,4\n"
    "  --seconds N          stop after N seconds (default: at Ctrl+C)\n"
    "  --force              replace OUT when it exists (otherwise refused)\n";

// The show length must fit 32 bits of ms.
constexpr uint64_t kMaxRecordSeconds = 4294967;

// utf8_str() gives a temporary buffer, so its bytes are copied into a string that the caller owns.
std::string TimeText(uint32_t ms) {
    return std::string(dxFormatShowTime(ms).utf8_str());
}

// Blocks Ctrl+C and SIGTERM in this thread and every thread started after.
sigset_t BlockStopSignals() {
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    // A closed terminal counts as a stop too, so a recording that loses its terminal still reaches
    // Save().
    sigaddset(&stops, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    // The caller hands this set to sigtimedwait(), which relies on the signals being blocked: an
    // unblocked one would take its default action and end the program.
    return stops;
}

// Waits up to `ms` for a stop signal; true when one came.
bool StopSignalWithin(const sigset_t& stops, long ms) {
    // tv_nsec must stay below one second, hence the split: 1500 ms becomes 1 s and 500000000 ns,
    // 100 ms becomes 0 s and 100000000 ns.
    const timespec wait = {ms / 1000, (ms % 1000) * 1000000L};
    // The result is the signal's number, or -1 on a timeout or when a handler for another signal
    // interrupts the wait. Both of the latter count as no stop, and the calling loop just asks
    // again.
    return sigtimedwait(&stops, nullptr, &wait) > 0;
}

// One line on a terminal that says where the command stands.
class StatusLine {
public:
    // With stderr sent to a file or a pipe nothing is drawn, so logs stay free of carriage
    // returns.
    StatusLine() : m_enabled(isatty(STDERR_FILENO) == 1) {}
    ~StatusLine() {
        if (m_enabled && m_shown) {
            std::fputs("\n", stderr);
        }
    }
    void Show(const std::string& text) {
        if (m_enabled) {
            // The carriage return goes back to the line's start without clearing it; the trailing
            // spaces wipe up to three characters left over from a longer text.
            std::fprintf(stderr, "\rtavrin-show: %s   ", text.c_str());
            std::fflush(stderr);
            m_shown = true;
        }
    }

private:
    bool m_enabled;
    bool m_shown = false;
};

}  // namespace

// Options are checked before the show is loaded, and the show before olad is contacted, so a
// mistyped option costs neither. After Start() this thread only polls, until Active() turns false
// or a stop signal comes; the player's state after Stop() then decides the exit code.
int dxPlayCommand(const std::vector<std::string>& args) {
    dxParsedArgs parsed;
    const int early = dxParseSubcommand(
        "play", args, {{"start", true}, {"end", true}, {"universes", true}, {"loop", false}},
        {"SHOW"}, kPlayHelp, parsed);
    // -1 means carry on; anything from 0 up is the exit code to return, which includes the success
    // after --help.
    if (early >= 0) {
        return early;
    }
    dxPlayOptions options;
    for (const auto& [option, value] :
         {std::make_pair("start", &options.start), std::make_pair("end", &options.end)}) {
        if (parsed.Has(option)) {
            const int bad =
                dxTimeArgument("play", std::string("--") + option, parsed.Value(option), *value);
            if (bad >= 0) {
                return bad;
            }
        }
    }
    std::string error;
    if (parsed.Has("universes") &&
        !dxParseUniverseList(parsed.Value("universes"), dxShowFile::kUniverses,
                             options.olaUniverses, error)) {
        return dxUsageError("play", "--universes: " + error);
    }
    options.loop = parsed.Has("loop");
    dxShowFile show;
    if (show.LoadShow(dxPathFromBytes(parsed.positional[0])) != 0) {
        return kExitFailure;
    }
    // The default end is known only once the show is loaded, so it cannot be set along with the
    // other options above.
    if (!parsed.Has("end")) {
        options.end = show.ShowLength();
    }
    auto sender = std::make_unique<dxOlaSender>();
    if (!sender->Connect(error)) {
        return dxFailure(error);
    }
    // A new thread inherits the signal mask of the one that creates it, so this must come before
    // Start(). Until here Ctrl+C ends the program at once, with nothing to put in order.
    const sigset_t stops = BlockStopSignals();
    dxLivePlayer player(show, options, std::move(sender));
    player.Start();
    StatusLine status;
    bool interrupted = false;
    while (player.Active()) {
        // The wait is also the loop's pause: the status is redrawn about ten times a second, yet a
        // signal ends the wait immediately.
        if (StopSignalWithin(stops, 100)) {
            interrupted = true;
            break;
        }
        status.Show("playing " + TimeText(player.Position()) + (options.loop ? " (loop)" : ""));
    }
    // Read before Stop(), so the report gives the place that playback had reached.
    const uint32_t position = player.Position();
    player.Stop();
    if (player.GetState() == dxLivePlayer::State::Failed) {
        return dxFailure(player.Error());
    }
    std::printf("played %llu frames, %s at %s\n",
                static_cast<unsigned long long>(player.FramesSent()),
                interrupted ? "stopped" : "ended", TimeText(position).c_str());
    return kExitOk;
}

// OUT is checked before anything is recorded. The loop then runs until a stop signal, the time
// limit or the loss of olad, and all three lead to the same Save(); only the loss turns the exit
// code into a failure.
int dxRecordCommand(const std::vector<std::string>& args) {
    dxParsedArgs parsed;
    const int early = dxParseSubcommand("record", args,
                                        {{"universes", true}, {"seconds", true}, {"force", false}},
                                        {"OUT"}, kRecordHelp, parsed);
    if (early >= 0) {
        return early;
    }
    // These defaults are replaced as a whole, not merged: --universes 7 leaves a list of one.
    std::vector<uint32_t> universes = {1, 2, 3, 4};
    std::string error;
    if (parsed.Has("universes") &&
        !dxParseUniverseList(parsed.Value("universes"), dxShowFile::kUniverses, universes, error)) {
        return dxUsageError("record", "--universes: " + error);
    }
    // 0 stands for no limit; the option itself accepts 1 at the least, so the two cannot be
    // confused. Its largest value, 4294967 s, makes 4294967000 ms and stays below the 32-bit limit
    // of 4294967295.
    uint64_t seconds = 0;
    if (parsed.Has("seconds") &&
        !dxParseCount(parsed.Value("seconds"), 1, kMaxRecordSeconds, seconds, error)) {
        return dxUsageError("record", "--seconds: " + error);
    }
    const std::string& out = parsed.positional[0];
    const bool force = parsed.Has("force");
    struct stat existing;
    // Refusing now spares the user a recording that could not be saved. lstat() does not follow
    // links, so a symbolic link whose target is gone counts as existing too.
    if (!force && lstat(out.c_str(), &existing) == 0) {
        return dxFailure("'" + out + "' exists: give --force to replace it");
    }
    const sigset_t stops = BlockStopSignals();
    dxLiveRecorder recorder(universes);
    if (!recorder.Start()) {
        return dxFailure(recorder.Error());
    }
    StatusLine status;
    while (recorder.Receiving()) {
        if (StopSignalWithin(stops, 100)) {
            break;
        }
        const uint32_t elapsed = recorder.ElapsedMs();
        // The product is computed in 64 bits and cannot wrap. The limit is tested once per wait,
        // so --seconds 5 stops at the first pass that sees 5000 ms or more, up to about 100 ms
        // late.
        if (seconds > 0 && elapsed >= seconds * 1000) {
            break;
        }
        status.Show("recording " + TimeText(elapsed) + ", " + std::to_string(recorder.Records()) +
                    " records");
    }
    // Taken before Save(), so that saving cannot influence the answer.
    const bool lost = !recorder.Receiving();
    // Without --force the mode still forbids replacing, since OUT may have appeared while the
    // recording ran.
    if (!recorder.Save(dxPathFromBytes(out),
                       force ? dxReplaceMode::Replace : dxReplaceMode::KeepExisting)) {
        return kExitFailure;  // the writer has said why
    }
    std::printf("recorded %llu records, %s, to %s\n",
                static_cast<unsigned long long>(recorder.Records()),
                TimeText(recorder.ElapsedMs()).c_str(), out.c_str());
    // Checked last: the records are already in the file and reported, but a script still learns
    // from the exit code that the recording was cut short.
    if (lost) {
        return dxFailure(recorder.Error() + "; the recording so far is saved");
    }
    return kExitOk;
}
