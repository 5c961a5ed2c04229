// The view before and after the replay of the whole show is done: while it
// runs, a level column whose marker lies past the view waits (and nothing
// replays up to it); once it is done, the picture is the one a full replay
// gives.
#include <functional>

#include <gtest/gtest.h>
#include <wx/dcmemory.h>

#include "TestSupport.h"
#include "dxShowPanel.h"
#include "dxShowSynth.h"

using namespace testing_support;

namespace {

constexpr int kWidth = 700, kHeight = 400;
// The end marker's level column, up to the separator.
constexpr int kEndColumnLeft = 65, kEndColumnRight = 96;

wxImage Paint(dxShowViewState state) {
    wxBitmap bitmap(kWidth, kHeight, 24);
    {
        wxMemoryDC dc(bitmap);
        dxDrawShowView(dc, wxSize(kWidth, kHeight), state, dxShowViewFont());
    }
    return bitmap.ConvertToImage();
}

// Pixels that differ, inside and outside the end level column.
struct Differences {
    long inColumn = 0, elsewhere = 0;
};
Differences Compare(const wxImage& a, const wxImage& b) {
    Differences d;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const bool same = a.GetRed(x, y) == b.GetRed(x, y) &&
                              a.GetGreen(x, y) == b.GetGreen(x, y) &&
                              a.GetBlue(x, y) == b.GetBlue(x, y);
            if (!same) {
                ++(x >= kEndColumnLeft && x < kEndColumnRight ? d.inColumn : d.elsewhere);
            }
        }
    }
    return d;
}

class AnalysisView : public testing::Test {
protected:
    void SetUp() override {
        dxSynthOptions synth;
        synth.seconds = 120;
        synth.universes = 1;
        WriteBytes(m_dir.File("show.show"), dxSynthShowBytes(synth));
        for (dxShowFile* show : {&m_plain, &m_waiting}) {
            show->SetCheckpointSpacing(4096);
            ASSERT_EQ(show->LoadShow(m_dir.File("show.show")), 0);
        }
        ASSERT_TRUE(dxAnalyseShow(m_plain.Records(), m_plain.RecordAreaSize(), m_plain.ShowLength(),
                                  {}, nullptr, m_analysis));
    }
    dxShowViewState State(dxShowFile& show) {
        dxShowViewState state;
        state.showFile = &show;
        state.checkpoints = &show.Checkpoints();
        state.markers.end = show.ShowLength();
        return state;
    }

    TempDir m_dir;
    dxShowFile m_plain, m_waiting;
    dxShowAnalysis m_analysis;
};

}  // namespace

TEST_F(AnalysisView, TheEndColumnWaitsWithoutReplayingTheShow) {
    const wxImage plain = Paint(State(m_plain));
    const size_t fullIndex = m_plain.Checkpoints().Count();

    dxShowViewState waiting = State(m_waiting);
    waiting.analysisPending = true;
    const wxImage first = Paint(waiting);
    // Only the traces replayed: the first 15 seconds of two minutes.
    EXPECT_LT(m_waiting.Checkpoints().Count() * 4, fullIndex);
    const Differences d = Compare(plain, first);
    EXPECT_GT(d.inColumn, 20) << "the end column shows its levels";
    EXPECT_EQ(d.elsewhere, 0);

    // The end marker dragged into the view needs no more than the traces.
    dxShowViewState inView = waiting;
    inView.markers.end = 5000;
    dxShowViewState plainInView = State(m_plain);
    plainInView.markers.end = 5000;
    EXPECT_EQ(Compare(Paint(plainInView), Paint(inView)).inColumn, 0);
}

TEST_F(AnalysisView, OnceDoneThePictureIsTheFullReplays) {
    dxShowViewState done = State(m_waiting);
    done.analysis = &m_analysis;
    for (uint32_t timeOffset : {0u, 60000u, m_plain.ShowLength() - 10000}) {
        dxShowViewState plain = State(m_plain);
        plain.timeOffset = done.timeOffset = timeOffset;
        const Differences d = Compare(Paint(plain), Paint(done));
        EXPECT_EQ(d.inColumn + d.elsewhere, 0) << "at " << timeOffset;
    }
}
