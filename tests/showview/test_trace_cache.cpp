// The renderer that keeps the traces between paints must give the very
// picture of the plain drawing routine, with and without the checkpoint
// index, through marker moves, scrolls, zooms, resizes and reloads.
#include <gtest/gtest.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/image.h>

#include <functional>
#include <string>
#include <vector>

#include "PictureCompare.h"
#include "TestSupport.h"
#include "dxShowPanel.h"
#include "dxShowSynth.h"

using namespace testing_support;

namespace {

std::vector<uint8_t> SynthShow(uint32_t seconds, uint64_t seed) {
    dxSynthOptions options;
    options.seconds = seconds;
    options.seed = seed;
    options.rawEvery = 100;
    return dxSynthShowBytes(options);
}

// One way of painting: a renderer with or without its cache, on a show with
// or without checkpoints. Each keeps its own view state, as a panel would.
struct Painter {
    const char* name;
    bool cache;
    dxShowFile* show;
    dxShowViewRenderer renderer;
    dxShowViewState state;
};

class TraceCache : public ::testing::Test {
protected:
    void SetUp() override {
        m_plainShow.SetCheckpointSpacing(0);
        // Small spacing: a short show gets many checkpoints to restart from.
        m_indexedShow.SetCheckpointSpacing(2048);
        Load(SynthShow(20, 1));
        m_painters.push_back({"cache, index", true, &m_indexedShow, {}, {}});
        m_painters.push_back({"cache, no index", true, &m_plainShow, {}, {}});
        m_painters.push_back({"no cache, index", false, &m_indexedShow, {}, {}});
        for (Painter& painter : m_painters) {
            painter.renderer.SetCacheEnabled(painter.cache);
        }
    }

    void Load(const std::vector<uint8_t>& bytes) {
        ASSERT_FALSE(bytes.empty());
        WriteBytes(m_dir.File("show.show"), bytes);
        ASSERT_EQ(m_plainShow.LoadShow(m_dir.File("show.show")), 0);
        ASSERT_EQ(m_indexedShow.LoadShow(m_dir.File("show.show")), 0);
        ++m_view.showGeneration;
    }

    // Paints m_view every way and compares each picture with the plain
    // routine's on the plain show. The markers are ordered first, as the
    // panel orders them before it paints.
    void PaintAndCompare(bool reuseExpected) {
        m_view.markers.Order();
        dxShowViewState reference = m_view;
        reference.showFile = m_view.showFile ? &m_plainShow : nullptr;
        const wxImage expected = PaintWith(
            m_size, [&](wxDC& dc) { dxDrawShowView(dc, m_size, reference, dxShowViewFont()); });

        for (Painter& painter : m_painters) {
            SCOPED_TRACE(painter.name);
            painter.state = m_view;
            painter.state.showFile = m_view.showFile ? painter.show : nullptr;
            const wxImage actual = PaintWith(m_size, [&](wxDC& dc) {
                painter.renderer.Paint(dc, m_size, painter.state, dxShowViewFont());
            });
            EXPECT_EQ(Difference(expected, actual), "");
            EXPECT_EQ(painter.renderer.LastPaintReused(), painter.cache && reuseExpected);
        }
    }

    uint32_t ColumnTime(int column) const {
        return m_view.timeOffset + uint32_t(column) * m_view.timePerPixel;
    }
    int Columns() const { return dxTraceColumns(m_size.GetWidth()); }

    TempDir m_dir;
    dxShowFile m_plainShow;
    dxShowFile m_indexedShow;
    std::vector<Painter> m_painters;
    dxShowViewState m_view;
    wxSize m_size{560, 230};
};

}  // namespace

TEST_F(TraceCache, EveryPaintMatchesTheFullPaint) {
    m_view.showFile = &m_plainShow;
    m_view.markers.end = 20000;
    struct Step {
        const char* what;
        std::function<void()> change;
        bool reuse;
    };
    const std::vector<Step> steps = {
        {"first paint", [] {}, false},
        {"the same view again", [] {}, true},
        // The trace pass leaves its walker at the record of the column
        // before the last; a marker there shows that record's levels.
        {"start marker at the last record the traces applied",
         [&] { m_view.markers.start = ColumnTime(Columns() - 2); }, true},
        {"start marker one column left", [&] { m_view.markers.start -= m_view.timePerPixel; },
         true},
        {"end marker dragged into the view",
         [&] {
             m_view.markers.drag = dxDragMode::End;
             m_view.markers.end = ColumnTime(Columns() - 1);
         },
         true},
        {"end marker dragged before the start marker", [&] { m_view.markers.end = ColumnTime(40); },
         true},
        {"start marker past the show's end",
         [&] {
             m_view.markers.drag = dxDragMode::Start;
             m_view.markers.start = 25000;
         },
         true},
        {"line step right", [&] { m_view.timeOffset += m_view.timePerPixel; }, false},
        {"marker before the time offset", [&] { m_view.markers.start = 0; }, true},
        {"channels scrolled", [&] { m_view.channelOffset = 500; }, false},
        {"drag in the scrolled view", [&] { m_view.markers.start = ColumnTime(10); }, true},
        {"zoomed out", [&] { m_view.timePerPixel = 40; }, false},
        // Smaller: painted into part of the picture kept at the larger size.
        {"resized", [&] { m_size = wxSize(500, 205); }, false},
        {"drag after the resize", [&] { m_view.markers.end = ColumnTime(300); }, true},
        {"grown back", [&] { m_size = wxSize(560, 230); }, false},
        {"grown past the kept picture", [&] { m_size = wxSize(700, 260); }, false},
        {"drag after growing", [&] { m_view.markers.end = ColumnTime(500); }, true},
        {"shrunk again", [&] { m_size = wxSize(560, 230); }, false},
        {"the whole show fitted",
         [&] {
             m_view.timeOffset = 0;
             m_view.channelOffset = 0;
             m_view.timePerPixel = 20000 / uint32_t(Columns()) + 1;
         },
         false},
        {"drag in the fitted view", [&] { m_view.markers.end = ColumnTime(200); }, true},
        {"another show loaded at the same address", [&] { Load(SynthShow(12, 2)); }, false},
        {"drag in the new show", [&] { m_view.markers.start = ColumnTime(100); }, true},
        {"no show", [&] { m_view.showFile = nullptr; }, false},
        {"drag without a show", [&] { m_view.markers.end = ColumnTime(5); }, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        PaintAndCompare(step.reuse);
    }
}

TEST_F(TraceCache, AMarkerAtARecordTimeAndAReloadOfTheSameLayout) {
    // A level that changes at 1000 ms: the trace pass ends having applied
    // that record (its columns past the show's end, 1500 ms, apply nothing),
    // so a start marker at 1000 shows the new level, where a walker moved
    // straight to 1000 would not yet.
    const auto load = [this](uint8_t first, uint8_t second) {
        const dxShowBuilder builder = dxShowBuilder()
                                          .Compressed(0, 0, {{0, first}})
                                          .Compressed(1000, 0, {{0, second}})
                                          .End(500)
                                          .ShowLength(1500);
        ASSERT_TRUE(builder.WriteTo(m_dir.File("step.show")));
        Load(ReadBytes(m_dir.File("step.show")));
    };
    load(10, 200);
    m_view.showFile = &m_plainShow;
    m_view.timePerPixel = 600;
    m_size = wxSize(160, 60);
    m_view.markers.end = 1500;
    PaintAndCompare(false);
    m_view.markers.start = 1000;
    PaintAndCompare(true);
    m_view.markers.start = 999;
    PaintAndCompare(true);

    // Other levels in records of the same sizes and times: every walker
    // stands where it stood, only the load tells the shows apart.
    load(250, 40);
    PaintAndCompare(false);
}

TEST_F(TraceCache, APanelReloadAtTheSameAddressPaintsAfresh) {
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "panel", wxDefaultPosition, wxSize(500, 300));
    dxShowPanel* panel = new dxShowPanel(frame, wxID_ANY, wxDefaultPosition, wxDefaultSize);
    frame->Show();
    const auto paint = [panel] {
        panel->Refresh(false);
        panel->Update();
        for (int i = 0; i < 5; ++i) {
            wxYield();
        }
    };
    panel->SetShowFile(&m_indexedShow);
    paint();
    const dxShowViewRenderer& renderer = panel->Renderer();
    const uint64_t fullPaints = renderer.FullPaints();
    const uint64_t reusedPaints = renderer.ReusedPaints();
    paint();
    EXPECT_EQ(renderer.FullPaints(), fullPaints);
    EXPECT_GT(renderer.ReusedPaints(), reusedPaints);

    Load(SynthShow(12, 2));
    panel->SetShowFile(&m_indexedShow);
    paint();
    EXPECT_GT(renderer.FullPaints(), fullPaints);

    panel->Renderer().SetCacheEnabled(false);
    const uint64_t reusedWhileOn = renderer.ReusedPaints();
    paint();
    paint();
    EXPECT_EQ(renderer.ReusedPaints(), reusedWhileOn);
    frame->Destroy();
    wxYield();
}
