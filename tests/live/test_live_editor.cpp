// The editor's Play menu and File > Record from OLA... with the real
// keyboard and pointer under the virtual display, through a real olad: a
// show recorded by the editor, cut and played back by it reaches
// ola_recorder with the same levels in the same order, on time.
#include <signal.h>

#include <wx/button.h>
#include <wx/textctrl.h>

#include "LiveTestSupport.h"
#include "RealEventTest.h"
#include "RecordFromOlaDialog.h"
#include "dxLivePlayer.h"
#include "dxLiveRecorder.h"
#include "dxShowSynth.h"

namespace {

using app_testing::RunFileCommand;
using live_testing::ChildProcess;
using live_testing::Olad;
using testing_support::Utf8;

// ola_recorder's own times drift by up to this over a few seconds (see
// test_live_olad.cpp).
constexpr uint32_t kOlaRecorderToleranceMs = 50;
// For recordings made by dxLiveRecorder, which are held to a tighter bound than ola_recorder's
// files.
constexpr uint32_t kToleranceMs = 20;

// Holds the olad in the fixture, so it keeps running for the whole test and is killed when the
// fixture is destroyed.
class LiveEditor : public app_testing::Cuts {
protected:
    void StartOlad() {
        m_olad = std::make_unique<Olad>(m_dir);
        // A port taken by another olad skips, while other problems fail. The case is recognised by
        // the text that Olad's constructor sets, so the two wordings must stay alike.
        if (!m_olad->Ready() && m_olad->Problem().find("port 9010 is taken") != std::string::npos) {
            GTEST_SKIP() << m_olad->Problem();
        }
        ASSERT_TRUE(m_olad->Ready()) << m_olad->Problem();
    }
    // Runs the event loop until `done` holds or `ms` have passed.
    static bool WaitLong(const std::function<bool()>& done, int ms) {
        // Only the sleeps are counted, so 500 means at most 50 rounds and somewhat more real time
        // when events take long. `done` is called once more after the loop, so it must bear being
        // called again after it has held. With a `done` that stays false this is a plain pause
        // during which the editor keeps handling events.
        for (int waited = 0; waited < ms && !done(); waited += 10) {
            wxYield();
            wxMilliSleep(10);
        }
        return done();
    }
    void WriteSynth(const wxString& path, uint32_t seconds, uint32_t universes) {
        dxSynthOptions options;
        options.seconds = seconds;
        options.universes = universes;
        // Puts the frames 40 ms apart.
        options.fps = 25;
        testing_support::WriteBytes(path, dxSynthShowBytes(options));
    }
    void Click(wxWindow* button) {
        wxUIActionSimulator mouse;
        // Aims at the button's centre: a button at (100, 50) of size 80 x 30 is clicked at (140,
        // 65). The Settle after the move lets the window handle the pointer's arrival before the
        // click.
        mouse.MouseMove(button->GetScreenRect().GetPosition() + button->GetSize() / 2);
        app_testing::Settle();
        mouse.MouseClick();
        app_testing::Settle();
    }
    std::string Path(const char* name) const { return Utf8(m_dir.File(name)); }

    std::unique_ptr<Olad> m_olad;
};

// Plays a selection with the real key, samples the playhead, view and status line while it runs,
// then compares what a recorder heard through olad with the frames the show has in that range.
TEST_F(LiveEditor, SpacePlaysTheSelectionWithAPlayheadThatTheViewFollows) {
    StartOlad();
    WriteSynth(m_dir.File("show.show"), 4, 1);
    Open(m_dir.File("show.show"));
    ASSERT_TRUE(Focused());
    Panel()->SetTimePerPixel(2);  // about 2 s in view: the playhead turns pages
    m_frame->ChangeMarkers("select", 200, 3400);
    // Started before the key is pressed, so that the first frames are heard too.
    dxLiveRecorder recorder({1});
    ASSERT_TRUE(recorder.Start()) << recorder.Error();

    Key(WXK_SPACE);
    ASSERT_TRUE(m_frame->IsPlaying());
    bool statusShown = false, turnedPage = false;
    uint32_t lastPlayhead = 0;
    bool playheadBackwards = false;
    WaitLong(
        [&] {
            // Runs about every 10 ms, so the checks see samples of the playhead. It has no value
            // when nothing plays, and such rounds are passed over.
            if (const std::optional<uint32_t> playhead = Panel()->GetPlayhead()) {
                playheadBackwards |= *playhead < lastPlayhead;
                lastPlayhead = *playhead;
                // The playhead is always in view.
                turnedPage |= Panel()->GetTimeOffset() > 0;
                EXPECT_GE(*playhead, Panel()->GetTimeOffset());
                EXPECT_LE(*playhead, Panel()->GetTimeOffset() + Panel()->GetVisibleTime());
            }
            statusShown |= StatusText(kStatusMessage).StartsWith("Playing 0h00:0");
            return !m_frame->IsPlaying();
        },
        8000);
    EXPECT_FALSE(m_frame->IsPlaying());
    EXPECT_TRUE(statusShown);
    EXPECT_TRUE(turnedPage);
    EXPECT_FALSE(playheadBackwards);
    // The selection ends at 3400, but the last sample may fall short of the end, hence the margin.
    EXPECT_GE(lastPlayhead, 3000u);
    EXPECT_EQ(Panel()->GetPlayhead(), std::nullopt);  // gone at the end
    ASSERT_TRUE(recorder.Save(m_dir.File("heard.show"), dxReplaceMode::KeepExisting));
    dxShowFile heard;
    ASSERT_EQ(heard.LoadShow(m_dir.File("heard.show")), 0);
    // The recorder listens to OLA universe 1, which is universe 0 in both frame lists.
    EXPECT_EQ(live_testing::CompareRecording(
                  live_testing::ChangeFrames(m_frame->GetShowFile(), 200, 3400, 1),
                  live_testing::RecordingFrames(heard, 1), kToleranceMs),
              "");

    // Shift+Space loops the selection until Esc.
    m_frame->ChangeMarkers("select", 1000, 1300);
    Key(WXK_SPACE, wxMOD_SHIFT);
    ASSERT_TRUE(m_frame->IsPlaying());
    // Three laps of a 300 ms selection take about 0.9 s; the 5 s are only the limit.
    ASSERT_TRUE(WaitLong([&] { return m_frame->GetPlayer()->Laps() >= 3; }, 5000));
    EXPECT_TRUE(m_frame->IsPlaying());
    Key(WXK_ESCAPE);
    EXPECT_FALSE(m_frame->IsPlaying());
    EXPECT_EQ(Panel()->GetPlayhead(), std::nullopt);
}

// The show lasts 20 s, far longer than the pause and the wait together, so playback that stops
// here has not simply reached its end.
TEST_F(LiveEditor, OladKilledWhilePlayingStopsWithTheReasonAndTheEditorWorksOn) {
    StartOlad();
    WriteSynth(m_dir.File("show.show"), 20, 1);
    Open(m_dir.File("show.show"));
    ASSERT_TRUE(Focused());
    testing_support::LogCapture log;
    Key(WXK_SPACE);
    ASSERT_TRUE(m_frame->IsPlaying());
    // Lets playback get under way, so that the kill breaks a connection in use.
    WaitLong([] { return false; }, 500);
    m_olad->Kill();
    EXPECT_TRUE(WaitLong([&] { return !m_frame->IsPlaying(); }, 3000));
    EXPECT_EQ(Panel()->GetPlayhead(), std::nullopt);
    EXPECT_NE(log.Text().find("Playing stopped: lost the connection to olad at 127.0.0.1:9010"),
              std::string::npos)
        << log.Text();
    ASSERT_TRUE(Focused());
    const uint32_t zoom = Panel()->GetTimePerPixel();
    // Zooming in lowers the time per pixel, which shows that the panel still takes keys.
    Key('+');
    EXPECT_LT(Panel()->GetTimePerPixel(), zoom);
}

TEST_F(LiveEditor, WithoutOladPlayAndRecordSayWhyAndTheEditorWorksOn) {
    std::string problem;
    // As root this gives a namespace where nothing listens on port 9010, so the connection is
    // refused. For other users it changes nothing, and the port must be free on the machine.
    ASSERT_TRUE(live_testing::EnterPrivateNetwork(problem)) << problem;
    WriteSynth(m_dir.File("show.show"), 2, 1);
    Open(m_dir.File("show.show"));
    ASSERT_TRUE(Focused());
    const wxString refused = "cannot reach olad at 127.0.0.1:9010: connection refused";
    {
        // The capture lives only in this block, so the message from Play cannot satisfy the check
        // on the recording below.
        testing_support::LogCapture log;
        Key(WXK_SPACE);
        EXPECT_FALSE(m_frame->IsPlaying());
        ASSERT_EQ(log.Entries().size(), 1u) << log.Text();
        EXPECT_EQ(log.Entries()[0].text, refused);
    }
    RunFileCommand(m_frame, ID_RECORD_FROM_OLA, m_dir.File("rec.show"));
    RecordFromOlaDialog* dialog = m_frame->GetRecordDialog();
    ASSERT_NE(dialog, nullptr);
    {
        testing_support::LogCapture log;
        Click(dialog->GetStartButton());
        EXPECT_FALSE(dialog->IsRecording());
        EXPECT_NE(log.Text().find(refused), std::string::npos) << log.Text();
    }
    // A refused start leaves the dialog open, so it is closed by hand. The frame lets go of it
    // only as events are handled, hence the wait that follows.
    dialog->Close();
    EXPECT_TRUE(WaitLong([&] { return m_frame->GetRecordDialog() == nullptr; }, 2000));
    EXPECT_FALSE(wxFileExists(m_dir.File("rec.show")));
    // The editor goes on: the show is still there and the keys work.
    EXPECT_EQ(m_frame->GetFileName(), m_dir.File("show.show"));
    ASSERT_TRUE(Focused());
    const uint32_t zoom = Panel()->GetTimePerPixel();
    Key('+');
    EXPECT_LT(Panel()->GetTimePerPixel(), zoom);
}

// Sends one show through the whole chain: tavrin-show plays it into olad, the editor records it,
// cuts it and plays the cut, and ola_recorder hears the result. The cut is compared both with what
// ola_recorder heard and with the source.
TEST_F(LiveEditor, ARecordingCutAndPlayedBackReachesOlaRecorderUnchanged) {
    StartOlad();
    WriteSynth(m_dir.File("source.show"), 4, 2);

    // Record what tavrin-show plays to universes 1 and 2.
    RunFileCommand(m_frame, ID_RECORD_FROM_OLA, m_dir.File("rec.show"));
    RecordFromOlaDialog* dialog = m_frame->GetRecordDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->GetUniversesField()->SetValue("1,2");
    Click(dialog->GetStartButton());
    // Recording must be running before the player starts, or the first frames would be lost.
    ASSERT_TRUE(dialog->IsRecording());
    ChildProcess play;
    ASSERT_TRUE(play.Start({TAVRIN_SHOW_PATH, "play", Path("source.show"), "--universes", "1,2"},
                           Path("play.log")));
    // The recording is drawn as it grows.
    uint32_t shownWhileRecording = 0;
    int playStatus = -2;
    WaitLong(
        [&] {
            shownWhileRecording =
                std::max(shownWhileRecording, m_frame->GetShowFile().ShowLength());
            // Only -2 is told apart from the rest. WaitLong calls this once more after the player
            // has ended, and Poll then returns -1 whatever the exit status was.
            playStatus = play.Poll();
            return playStatus != -2;
        },
        10000);
    // The toolkit may reap the child before Poll sees its status: its own
    // line tells that it played to the end.
    ASSERT_NE(playStatus, -2);
    ASSERT_NE(testing_support::ReadText(m_dir.File("play.log")).find("ended at"), std::string::npos)
        << testing_support::ReadText(m_dir.File("play.log"));
    // Half of the 4 s source must have been visible before the player ended, so a show filled in
    // only on Stop would fail.
    EXPECT_GT(shownWhileRecording, 2000u);
    Click(dialog->GetStopButton());
    ASSERT_TRUE(WaitLong([&] { return m_frame->GetRecordDialog() == nullptr; }, 3000));
    ASSERT_EQ(m_frame->GetFileName(), m_dir.File("rec.show"));
    const dxRecordCursor first = m_frame->GetShowFile().FirstRecord();
    ASSERT_TRUE(first.AtRecord());

    // Cut a stretch of it and open the cut.
    const uint32_t cutStart = first.Delta() + 700;
    m_frame->ChangeMarkers("select", cutStart, cutStart + 2200);
    RunFileCommand(m_frame, ID_SAVE_SELECTION, m_dir.File("cut.show"));
    Open(m_dir.File("cut.show"));
    ASSERT_EQ(m_frame->GetFileName(), m_dir.File("cut.show"));
    const std::vector<dxPlayFrame> cut =
        live_testing::ChangeFrames(m_frame->GetShowFile(), 0, 0, 2);

    // Play it back with Space while ola_recorder records.
    ChildProcess olaRecorder;
    ASSERT_TRUE(olaRecorder.Start(
        {"ola_recorder", "--record", Path("ola.ola"), "--universes", "1,2", "-l", "2"},
        Path("ola_recorder.log")));
    WaitLong([] { return false; }, 1000);  // it registers
    ASSERT_TRUE(Focused());
    Key(WXK_SPACE);
    ASSERT_TRUE(m_frame->IsPlaying());
    EXPECT_TRUE(WaitLong([&] { return !m_frame->IsPlaying(); }, 6000));
    // Gives the last frames time to reach ola_recorder before it is told to stop.
    WaitLong([] { return false; }, 300);
    // SIGINT lets ola_recorder finish and exit with status 0; a process ended by the signal itself
    // would make Wait return -1.
    olaRecorder.Signal(SIGINT);
    ASSERT_EQ(olaRecorder.Wait(), 0);
    // The list maps OLA universes 1 and 2 to 0 and 1, the numbers used in `cut`.
    const std::vector<dxPlayFrame> arrived =
        live_testing::OlaRecorderFrames(testing_support::ReadBytes(m_dir.File("ola.ola")), {1, 2});
    EXPECT_EQ(live_testing::CompareRecording(cut, arrived, kOlaRecorderToleranceMs), "");

    // And the cut holds the source's own levels, in order: after its first
    // frames, each universe's changes are a run of the source's.
    dxShowFile source;
    ASSERT_EQ(source.LoadShow(m_dir.File("source.show")), 0);
    const std::vector<dxPlayFrame> original = live_testing::ChangeFrames(source, 0, 0, 2);
    for (uint32_t u = 0; u < 2; ++u) {
        std::vector<const dxPlayFrame*> a, b;
        for (const dxPlayFrame& f : cut) {
            if (f.universe == u) {
                a.push_back(&f);
            }
        }
        for (const dxPlayFrame& f : original) {
            if (f.universe == u) {
                b.push_back(&f);
            }
        }
        // Also guarantees that a[1], used just below, exists.
        ASSERT_GT(a.size(), 10u);
        // The cut's first frame holds the levels at the moment of the cut, so the run is looked up
        // from the second. The first source frame with the same levels is taken as its start.
        const auto at = std::find_if(
            b.begin(), b.end(), [&](const dxPlayFrame* f) { return f->levels == a[1]->levels; });
        ASSERT_NE(at, b.end()) << "universe " << u + 1;
        ASSERT_LE(size_t(b.end() - at), b.size());
        // The loop below reads a.size() - 1 frames from `at`: with 50 frames in the cut, 49 must
        // remain in the source.
        ASSERT_GE(size_t(b.end() - at), a.size() - 1);
        for (size_t i = 1; i < a.size(); ++i) {
            // Frame 1 of the cut pairs with at[0], frame 2 with at[1] and so on. Only levels and
            // order are compared here, not times.
            EXPECT_EQ(a[i]->levels, at[i - 1]->levels) << "universe " << u + 1 << " frame " << i;
        }
    }
}

}  // namespace
