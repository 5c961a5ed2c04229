/*
 * Plays part of a show through olad in real time and checks what comes back, both the levels and
 * the moment they arrive. A cursor first walks the range that the player will send and notes a
 * fingerprint and a show time for each frame. While the show plays, the observers only append to
 * vectors from the recorder's and the player's threads, and the main thread reads these after both
 * have stopped. Frames are then paired by their position within a universe.
 */
#include "LiveBench.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "dxLivePlayer.h"
#include "dxLiveRecorder.h"
#include "dxOlaLink.h"
#include "dxPlayCursor.h"

namespace {

using Clock = std::chrono::steady_clock;

// The benchmark show's frame interval (40 fps), which the targets count in.
constexpr double kFrameMs = 25.0;

// Folds the bytes in one by one, so their order counts as well as their values. Multiplying by an
// odd number loses nothing modulo 2^64, so two arrays of equal length that differ in a single byte
// get different results.
uint64_t Fingerprint(const uint8_t* levels, uint32_t count) {
    uint64_t hash = 1469598103934665603ull;
    for (uint32_t i = 0; i < count; ++i) {
        hash = (hash ^ levels[i]) * 1099511628211ull;
    }
    return hash;
}

struct Expected {
    uint32_t offset;
    uint64_t fingerprint;
};

struct Arrival {
    Clock::time_point at;
    uint64_t fingerprint;
};

// Sorts its own copy, so the caller's order stays. The index is cut to a whole number: 250 values
// at 0.99 give index 247, and 4 values at 0.5 give index 2, the upper of the middle two.
double Percentile(std::vector<double> values, double fraction) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, size_t(fraction * double(values.size())));
    return values[index];
}

}  // namespace

int MeasureLive(const wxString& showPath, uint32_t minutes, bool json) {
    std::string error;
    if (!dxProbeOlad(error)) {
        std::printf("tavrin-bench: --live skipped: %s\n", error.c_str());
        return 0;
    }
    dxShowFile show;
    if (show.LoadShow(showPath) != 0) {
        return 1;
    }
    // The option parser allows at most 120 minutes, so the product stays within 7,200,000 and fits
    // 32 bits.
    const uint32_t end = std::min(show.ShowLength(), minutes * 60000);
    // What the player will send, universe by universe.
    std::vector<std::vector<Expected>> expected(dxShowFormat::kUniverses);
    {
        dxPlayCursor cursor(show, 0, end, dxShowFormat::kUniverses);
        dxPlayFrame frame;
        while (cursor.Next(frame)) {
            expected[frame.universe].push_back(
                {frame.offset, Fingerprint(frame.levels.data(), uint32_t(frame.levels.size()))});
        }
    }
    // Filled on the recorder's thread, read once it has stopped.
    // Room for every expected arrival up front, so that no vector grows by
    // copying on the recorder's thread while frames are due.
    std::vector<std::vector<Arrival>> arrivals(dxShowFormat::kUniverses);
    size_t expectedFrames = 0;
    for (uint32_t u = 0; u < dxShowFormat::kUniverses; ++u) {
        arrivals[u].reserve(expected[u].size() + 64);
        expectedFrames += expected[u].size();
    }
    dxLiveRecorder recorder({1, 2, 3, 4});
    // Set before Start, so that the first arrival is already noted. The lambda holds a reference
    // to the arrivals, which are declared before the recorder and so outlive it on the early
    // returns too.
    recorder.SetArrivalObserver([&arrivals](uint32_t universe, Clock::time_point at,
                                            const uint8_t* levels, uint32_t count) {
        arrivals[universe].push_back({at, Fingerprint(levels, count)});
    });
    if (!recorder.Start()) {
        std::fprintf(stderr, "tavrin-bench: %s\n", recorder.Error().c_str());
        return 1;
    }
    auto sender = std::make_unique<dxOlaSender>();
    if (!sender->Connect(error)) {
        std::fprintf(stderr, "tavrin-bench: %s\n", error.c_str());
        return 1;
    }
    dxPlayOptions options;
    options.end = end;
    dxLivePlayer player(show, options, std::move(sender));
    // Filled on the player's thread, read once it has stopped.
    std::vector<double> sendLateness;
    sendLateness.reserve(expectedFrames);
    player.SetSendObserver([&sendLateness](Clock::time_point due, Clock::time_point sent) {
        sendLateness.push_back(std::chrono::duration<double, std::milli>(sent - due).count());
    });
    if (!json) {
        std::printf("playing %u min of the show through olad and recording it back...\n",
                    end / 60000);
        // Playing takes minutes, and a buffered stdout would hold the message back until the end.
        std::fflush(stdout);
    }
    player.Start();
    while (player.Active()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the last frames arrive
    recorder.Stop();
    if (player.GetState() == dxLivePlayer::State::Failed) {
        std::fprintf(stderr, "tavrin-bench: %s\n", player.Error().c_str());
        return 1;
    }
    const Clock::time_point started = *player.StartedAt();

    std::vector<double> lateness, firstMinute, lastMinute;
    uint64_t mismatched = 0, missing = 0;
    for (uint32_t u = 0; u < dxShowFormat::kUniverses; ++u) {
        // The i-th arrival is held against the i-th expected frame. With A B C D expected and A C
        // D received, one frame counts as missing, two as mismatched, and only A gives a lateness.
        // Arrivals beyond the expected number are ignored.
        const size_t n = std::min(expected[u].size(), arrivals[u].size());
        missing += expected[u].size() - n;
        for (size_t i = 0; i < n; ++i) {
            if (expected[u][i].fingerprint != arrivals[u][i].fingerprint) {
                ++mismatched;
                continue;
            }
            const double late =
                std::chrono::duration<double, std::milli>(arrivals[u][i].at - started).count() -
                expected[u][i].offset;
            lateness.push_back(late);
            if (expected[u][i].offset < 60000) {
                firstMinute.push_back(late);
            }
            // Adding to the offset instead of subtracting from the end keeps the unsigned sum from
            // wrapping when less than a minute is played. At an end of 600000 this takes offsets
            // from 540000 on.
            if (expected[u][i].offset + 60000 >= end) {
                lastMinute.push_back(late);
            }
        }
    }
    const double median = Percentile(lateness, 0.5);
    const double p99 = Percentile(lateness, 0.99);
    // Positive when lateness grows: medians of 0.3 ms in the first minute and 0.5 ms in the last
    // give 0.2.
    const double drift = Percentile(lastMinute, 0.5) - Percentile(firstMinute, 0.5);
    if (json) {
        std::printf(
            "{\"live_minutes\": %.2f, \"level_changes\": %zu, \"missing\": %llu, "
            "\"mismatched\": %llu, \"lateness_median_ms\": %.4f, \"lateness_p99_ms\": %.4f, "
            "\"lateness_median_frames\": %.4f, \"lateness_p99_frames\": %.4f, "
            "\"drift_ms\": %.4f, \"send_lateness_median_ms\": %.4f, "
            "\"send_lateness_p99_ms\": %.4f}\n",
            end / 60000.0, lateness.size(), static_cast<unsigned long long>(missing),
            static_cast<unsigned long long>(mismatched), median, p99, median / kFrameMs,
            p99 / kFrameMs, drift, Percentile(sendLateness, 0.5), Percentile(sendLateness, 0.99));
    } else {
        std::printf("level changes recorded back   %zu (missing %llu, other levels %llu)\n",
                    lateness.size(), static_cast<unsigned long long>(missing),
                    static_cast<unsigned long long>(mismatched));
        std::printf(
            "lateness median               %.3f ms = %.4f of a 25 ms frame (target <= 0.02)\n",
            median, median / kFrameMs);
        std::printf(
            "lateness 99th percentile      %.3f ms = %.4f of a 25 ms frame (target <= 0.1)\n", p99,
            p99 / kFrameMs);
        std::printf("drift, first to last minute   %.3f ms (target: none above 1 ms)\n", drift);
        std::printf("of which the player's own: sent %.3f ms late (median), %.3f ms (99th)\n",
                    Percentile(sendLateness, 0.5), Percentile(sendLateness, 0.99));
    }
    // Only lost or altered levels fail the run; the timing targets are printed but do not change
    // the exit code.
    return missing == 0 && mismatched == 0 ? 0 : 1;
}
