// The player and the recorder against a real olad: what one plays, the other
// and ola_recorder record with the same levels in the same order, each change
// on time; olad absent or killed midway is reported and what was recorded is
// kept.
#include <signal.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "LiveTestSupport.h"
#include "TestSupport.h"
#include "dxLivePlayer.h"
#include "dxLiveRecorder.h"
#include "dxOlaLink.h"
#include "dxOlaShow.h"
#include "dxShowSynth.h"

namespace {

using live_testing::ChildProcess;
using live_testing::CompareRecording;
using live_testing::Olad;
using std::chrono::milliseconds;
using testing_support::TempDir;
using testing_support::Utf8;

// Each level change reaches a recorder within this of its time in the show,
// measured from the first change: olad passes frames on at once, and the
// player wakes within a few ms even on a loaded machine.
constexpr uint32_t kToleranceMs = 20;
// ola_recorder's own times drift: its playback waits each frame's interval
// after sending the one before, and its recording writes each wait cut to
// whole ms, so its errors add up over a show (20 ms in 2 s seen).
constexpr uint32_t kOlaRecorderToleranceMs = 50;

const char kLost[] = "lost the connection to olad at 127.0.0.1:9010";

class LiveOlad : public testing::Test {
protected:
    void SetUp() override {
        m_olad = std::make_unique<Olad>(m_dir);
        if (!m_olad->Ready()) {
            if (m_olad->Problem().find("port 9010 is taken") != std::string::npos) {
                GTEST_SKIP() << m_olad->Problem();
            }
            FAIL() << m_olad->Problem();
        }
    }

    void LoadSynth(uint32_t seconds, uint32_t universes) {
        dxSynthOptions options;
        options.seconds = seconds;
        options.universes = universes;
        options.fps = 25;
        ASSERT_EQ(testing_support::LoadShowBytes(m_show, dxSynthShowBytes(options)), 0);
    }

    std::unique_ptr<dxLivePlayer> Play(const dxPlayOptions& options) {
        auto sender = std::make_unique<dxOlaSender>();
        std::string error;
        EXPECT_TRUE(sender->Connect(error)) << error;
        auto player = std::make_unique<dxLivePlayer>(m_show, options, std::move(sender));
        player->Start();
        return player;
    }

    static void WaitWhile(const std::function<bool()>& condition, int limitMs) {
        for (int waited = 0; condition() && waited < limitMs; waited += 10) {
            std::this_thread::sleep_for(milliseconds(10));
        }
    }

    TempDir m_dir;
    std::unique_ptr<Olad> m_olad;
    dxShowFile m_show;
};

TEST_F(LiveOlad, WhatThePlayerSendsBothRecordersRecordInOrderAndOnTime) {
    LoadSynth(4, 2);
    const std::vector<uint32_t> olaUniverses = {5, 9};
    ChildProcess olaRecorder;
    ASSERT_TRUE(olaRecorder.Start(
        {"ola_recorder", "--record", Utf8(m_dir.File("ola.ola")), "--universes", "5,9", "-l", "2"},
        Utf8(m_dir.File("ola_recorder.log"))));
    dxLiveRecorder recorder(olaUniverses);
    ASSERT_TRUE(recorder.Start()) << recorder.Error();
    std::this_thread::sleep_for(milliseconds(1000));  // ola_recorder registers

    dxPlayOptions options;
    options.start = 500;
    options.end = 2700;
    options.olaUniverses = olaUniverses;
    const auto player = Play(options);
    WaitWhile([&] { return player->Active(); }, 10000);
    EXPECT_EQ(player->GetState(), dxLivePlayer::State::Finished) << player->Error();
    std::this_thread::sleep_for(milliseconds(300));  // the last frames arrive
    olaRecorder.Signal(SIGINT);
    EXPECT_EQ(olaRecorder.Wait(), 0) << testing_support::ReadText(m_dir.File("ola_recorder.log"));
    ASSERT_TRUE(recorder.Save(m_dir.File("ours.show"), dxReplaceMode::KeepExisting))
        << recorder.Error();
    EXPECT_TRUE(recorder.Error().empty()) << recorder.Error();

    const std::vector<dxPlayFrame> played = live_testing::ChangeFrames(m_show, 500, 2700, 2);
    ASSERT_GT(played.size(), 40u);
    EXPECT_EQ(player->FramesSent(), played.size());
    dxShowFile ours;
    ASSERT_EQ(ours.LoadShow(m_dir.File("ours.show")), 0);
    EXPECT_EQ(CompareRecording(played, live_testing::RecordingFrames(ours, 2), kToleranceMs), "");
    EXPECT_EQ(CompareRecording(played,
                               live_testing::OlaRecorderFrames(
                                   testing_support::ReadBytes(m_dir.File("ola.ola")), olaUniverses),
                               kOlaRecorderToleranceMs),
              "");
}

TEST_F(LiveOlad, TheRecorderTakesWhatOlaRecorderPlaysBack) {
    // Universes 1 and 3 change every 40 ms, universe 3 only every other time.
    dxOlaShowWriter writer;
    std::vector<uint8_t> levels(512);
    for (uint32_t k = 0; k < 40; ++k) {
        levels[0] = uint8_t(k * 5);
        levels[511] = uint8_t(255 - k);
        writer.Frame(1, k * 40, levels.data(), 512);
        if (k % 2 == 0) {
            levels[100] = uint8_t(k);
            writer.Frame(3, k * 40, levels.data(), 200);
        }
    }
    const std::vector<uint8_t> text = writer.Finish(40 * 40);
    testing_support::WriteBytes(m_dir.File("show.ola"), text);

    dxLiveRecorder recorder({1, 3});
    ASSERT_TRUE(recorder.Start()) << recorder.Error();
    const testing_support::ProcessRun playback = testing_support::RunProgram(
        m_dir, "ola_recorder", {"--playback", Utf8(m_dir.File("show.ola")), "-l", "2"});
    ASSERT_EQ(playback.status, 0) << playback.err;
    std::this_thread::sleep_for(milliseconds(300));
    ASSERT_TRUE(recorder.Save(m_dir.File("ours.show"), dxReplaceMode::KeepExisting));
    dxShowFile ours;
    ASSERT_EQ(ours.LoadShow(m_dir.File("ours.show")), 0);
    EXPECT_EQ(CompareRecording(live_testing::OlaRecorderFrames(text, {1, 3}),
                               live_testing::RecordingFrames(ours, 2), kOlaRecorderToleranceMs),
              "");
}

TEST_F(LiveOlad, OladKilledWhilePlayingEndsThePlaybackWithTheReason) {
    LoadSynth(20, 1);
    dxPlayOptions options;
    options.end = 20000;
    const auto player = Play(options);
    std::this_thread::sleep_for(milliseconds(500));
    m_olad->Kill();
    WaitWhile([&] { return player->Active(); }, 3000);
    EXPECT_EQ(player->GetState(), dxLivePlayer::State::Failed);
    EXPECT_EQ(player->Error(), kLost);
    EXPECT_LT(player->Position(), 5000u);
}

TEST_F(LiveOlad, OladKilledWhileRecordingKeepsWhatArrivedAsAValidShow) {
    LoadSynth(20, 1);
    dxLiveRecorder recorder({1});
    ASSERT_TRUE(recorder.Start()) << recorder.Error();
    dxPlayOptions options;
    options.end = 20000;
    const auto player = Play(options);
    std::this_thread::sleep_for(milliseconds(1000));
    m_olad->Kill();
    WaitWhile([&] { return recorder.Receiving(); }, 3000);
    EXPECT_FALSE(recorder.Receiving());
    EXPECT_EQ(recorder.Error(), kLost);
    const uint32_t recorded = recorder.ElapsedMs();
    player->Stop();
    ASSERT_TRUE(recorder.Save(m_dir.File("part.show"), dxReplaceMode::KeepExisting));
    dxShowFile part;
    ASSERT_EQ(part.LoadShow(m_dir.File("part.show")), 0);
    EXPECT_EQ(part.ShowLength(), recorded);
    // What arrived is the show's first second, in order.
    const std::vector<dxPlayFrame> frames = live_testing::RecordingFrames(part, 1);
    ASSERT_GT(frames.size(), 10u);
    const std::vector<dxPlayFrame> played = live_testing::ChangeFrames(m_show, 0, 20000, 1);
    for (size_t i = 0; i < frames.size(); ++i) {
        ASSERT_EQ(frames[i].levels, played[i].levels) << i;
    }
}

TEST(LiveOladAbsent, PlayerAndRecorderNameOladAndItsAddress) {
    std::string problem;
    ASSERT_TRUE(live_testing::EnterPrivateNetwork(problem)) << problem;
    std::string error;
    if (dxProbeOlad(error)) {
        GTEST_SKIP() << "an olad runs here";
    }
    const std::string refused = "cannot reach olad at 127.0.0.1:9010: connection refused";
    dxOlaSender sender;
    EXPECT_FALSE(sender.Connect(error));
    EXPECT_EQ(error, refused);
    dxLiveRecorder recorder({1, 2});
    EXPECT_FALSE(recorder.Start());
    EXPECT_EQ(recorder.Error(), refused);
    EXPECT_FALSE(recorder.Receiving());
}

}  // namespace
