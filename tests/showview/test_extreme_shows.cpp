// Extreme but well-formed shows in the panel of a real frame: a show length
// of 0 and of 2^32 - 1 ms, an empty record area, 100000 records at one time,
// only universes the view does not keep, and a record area of several
// hundred megabytes. Each opens, paints, scrolls to both ends of both bars,
// lets a marker be dragged, and gives an excerpt that loads back.
#include <algorithm>
#include <cstdio>
#include <memory>

#include <gtest/gtest.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/image.h>

#include "PanelTestFixture.h"
#include "TestSupport.h"
#include "dxShowPanel.h"

using namespace testing_support;

namespace {

constexpr uint32_t kLongest = 4294967295u;

// The header of a show whose record area of `areaSize` bytes follows it.
std::vector<uint8_t> Header(uint32_t areaSize, uint32_t showLength) {
    std::vector<uint8_t> bytes;
    for (const uint32_t word : {20u, 20u + areaSize, 20u, showLength, 0u}) {
        for (int shift = 0; shift < 32; shift += 8) {
            bytes.push_back(uint8_t(word >> shift));
        }
    }
    return bytes;
}

struct ExtremeCase {
    const char* name;
    std::vector<uint8_t> bytes;
    // Whether level traces show in the view at the start (time 0, channel
    // 0) and at the end (the last time and the last channels).
    bool tracesAtStart, tracesAtEnd;
};

ExtremeCase LengthZero() {
    dxShowBuilder show = ExampleShow();
    show.ShowLength(0);
    // Traces stop at the show's end: its one column draws no line.
    return {"length 0", show.Bytes(), false, false};
}

// Levels at the start, in the middle and in the last second of the longest
// show, in universes 0 and 3 (the top and bottom rows).
ExtremeCase LongestShow() {
    dxShowBuilder show;
    show.Compressed(0, 0, {{0, 100}, {1, 30}})
        .Compressed(2147483648u, 0, {{0, 200}})
        .Raw(2147483000u, 3, std::vector<uint8_t>(512, 50))
        .End(0)
        .ShowLength(kLongest);
    return {"length 4294967295", show.Bytes(), true, true};
}

ExtremeCase EmptyArea() {
    return {"empty record area", Header(0, 60000), false, false};
}

ExtremeCase ManyRecordsAtOneTime() {
    dxShowBuilder show;
    for (uint32_t i = 0; i < 100000; ++i) {
        show.Compressed(i == 0 ? 500 : 0, uint8_t(i % 4), {{i % 512, uint8_t(i)}});
    }
    show.End(9500).ShowLength(10000);
    return {"100000 records at 500 ms", show.Bytes(), true, true};
}

ExtremeCase UnkeptUniversesOnly() {
    dxShowBuilder show;
    for (uint32_t universe = 4; universe <= 255; ++universe) {
        show.Compressed(10, uint8_t(universe), {{0, 255}, {511, 255}})
            .Raw(10, uint8_t(universe), std::vector<uint8_t>(512, 200));
    }
    show.End(100).ShowLength(30000);
    return {"universes 4 to 255 only", show.Bytes(), false, false};
}

class ExtremeShows : public PanelInFrame {
protected:
    // Presses at `from`, moves to `to` and lets go there.
    void Drag(int from, int to) {
        Mouse(wxEVT_LEFT_DOWN, from, true);
        Mouse(wxEVT_MOTION, to, true);
        Mouse(wxEVT_LEFT_UP, to, false);
    }

    // The panel paints itself; the same picture is drawn into a bitmap and
    // searched for trace pixels, black in the trace area below the ruler.
    bool PaintShowsTraces() {
        dxShowViewRenderer& renderer = m_panel->Renderer();
        const uint64_t paints = renderer.FullPaints() + renderer.ReusedPaints();
        m_panel->Refresh(false);
        m_panel->Update();
        Settle();
        EXPECT_GT(renderer.FullPaints() + renderer.ReusedPaints(), paints) << "no paint ran";

        const wxSize size = m_panel->GetClientSize();
        dxShowViewState state;
        state.showFile = m_panel->GetShowFile();
        state.timePerPixel = m_panel->GetTimePerPixel();
        state.timeOffset = m_panel->GetTimeOffset();
        state.channelOffset = m_panel->GetChannelOffset();
        state.markers.start = m_panel->GetStartMarker();
        state.markers.end = m_panel->GetEndMarker();
        wxBitmap bitmap(size.GetWidth(), size.GetHeight(), 24);
        {
            wxMemoryDC dc(bitmap);
            dxDrawShowView(dc, size, state, dxShowViewFont());
        }
        const wxImage image = bitmap.ConvertToImage();
        // The ruler's thick bottom line and ticks reach a little below it.
        for (int y = kRulerHeight + 4; y < size.GetHeight(); ++y) {
            for (int x = kTraceLeft; x < kTraceLeft + dxTraceColumns(size.GetWidth()); ++x) {
                if (image.GetRed(x, y) < 16 && image.GetGreen(x, y) < 16 &&
                    image.GetBlue(x, y) < 16) {
                    return true;
                }
            }
        }
        return false;
    }

    // Thumb track to the bar's last position, then the events that must not
    // move past it. Returns the offset reached.
    uint32_t ScrollToTheEnd(int orientation) {
        const int last =
            m_panel->GetScrollRange(orientation) - m_panel->GetScrollThumb(orientation);
        Scroll(wxEVT_SCROLLWIN_THUMBTRACK, orientation, last);
        const uint32_t reached = Offset(orientation);
        for (const wxEventType type : {wxEVT_SCROLLWIN_THUMBRELEASE, wxEVT_SCROLLWIN_LINEDOWN,
                                       wxEVT_SCROLLWIN_PAGEDOWN, wxEVT_SCROLLWIN_BOTTOM}) {
            Scroll(type, orientation, last);
            EXPECT_EQ(Offset(orientation), reached) << "event " << type;
        }
        EXPECT_EQ(m_panel->GetScrollPos(orientation), last);
        return reached;
    }

    void ScrollToTheStart(int orientation) {
        Scroll(wxEVT_SCROLLWIN_PAGEUP, orientation);
        Scroll(wxEVT_SCROLLWIN_THUMBTRACK, orientation, 0);
        EXPECT_EQ(Offset(orientation), 0u);
        Scroll(wxEVT_SCROLLWIN_LINEUP, orientation);
        Scroll(wxEVT_SCROLLWIN_TOP, orientation);
        EXPECT_EQ(Offset(orientation), 0u);
        EXPECT_EQ(m_panel->GetScrollPos(orientation), 0);
    }

    uint32_t Offset(int orientation) const {
        return orientation == wxHORIZONTAL ? m_panel->GetTimeOffset() : m_panel->GetChannelOffset();
    }

    // Opens the show at `path` and puts it through everything.
    void Exercise(const wxString& path, bool tracesAtStart, bool tracesAtEnd) {
        dxShowFile show;
        ASSERT_EQ(show.LoadShow(path), 0);
        m_panel->SetShowFile(&show);
        const uint32_t length = show.ShowLength();
        ASSERT_EQ(m_panel->GetTimeRange(), length);
        ASSERT_EQ(m_panel->GetEndMarker(), length);
        const uint32_t tpp = m_panel->GetTimePerPixel();
        const uint32_t visible = m_panel->GetVisibleTime();
        const int columns = int(visible / tpp);
        ASSERT_GT(columns, 300);
        EXPECT_EQ(PaintShowsTraces(), tracesAtStart) << "at the start";

        // The bars' values fit their ints and every bar that has room to
        // scroll stays shown, however long the show.
        const bool timeScrolls = length > visible;
        for (const int orientation : {wxHORIZONTAL, wxVERTICAL}) {
            EXPECT_GE(m_panel->GetScrollThumb(orientation), 0);
            EXPECT_EQ(m_panel->GetScrollRange(orientation) > m_panel->GetScrollThumb(orientation),
                      orientation == wxVERTICAL || timeScrolls);
        }

        // Both ends of both bars.
        EXPECT_EQ(ScrollToTheEnd(wxVERTICAL), kChannelTotal - m_panel->GetVisibleChannels());
        if (timeScrolls) {
            EXPECT_EQ(ScrollToTheEnd(wxHORIZONTAL), length - visible);
        }
        EXPECT_EQ(PaintShowsTraces(), tracesAtEnd) << "at the end";

        // Zoomed far out at the end the columns run past 2^32 ms and wrap.
        m_panel->SetTimePerPixel(10000);
        PaintShowsTraces();
        m_panel->SetTimePerPixel(tpp);

        // The end marker stands at the right end of the trace area: grabbed
        // 3 columns left of its line, drag it 200 columns to the left.
        uint32_t expectedEnd = length;
        if (timeScrolls) {
            const int endColumn = kTraceLeft + columns;
            Drag(endColumn - 3, endColumn - 203);
            expectedEnd = length - 200 * tpp;
            EXPECT_EQ(m_panel->GetEndMarker(), expectedEnd);
            PaintShowsTraces();
        }
        ScrollToTheStart(wxHORIZONTAL);
        ScrollToTheStart(wxVERTICAL);
        EXPECT_EQ(PaintShowsTraces(), tracesAtStart) << "back at the start";

        // The start marker from column 0 to column 200, held to the show's
        // length; past the end marker the two change places.
        Drag(kTraceLeft, kTraceLeft + 200);
        PaintShowsTraces();
        const uint32_t dragged = std::min(200 * tpp, length);
        const uint32_t start = std::min(dragged, expectedEnd);
        const uint32_t end = std::max(dragged, expectedEnd);
        ASSERT_EQ(m_panel->GetStartMarker(), start);
        ASSERT_EQ(m_panel->GetEndMarker(), end);
        m_panel->SetShowFile(nullptr);
        if (start == end) {
            return;  // a show of length 0 has no time to cut
        }

        const wxString excerptPath = m_dir.File("excerpt.show");
        ASSERT_TRUE(show.SaveShow(excerptPath, start, end));
        if (end == 0) {
            // Both markers stay at the end of a show of length 0, and an end
            // of 0 saves the whole show.
            EXPECT_EQ(ReadBytes(excerptPath), ReadBytes(path));
            m_panel->SetShowFile(nullptr);
            return;
        }
        dxShowFile excerpt;
        ASSERT_EQ(excerpt.LoadShow(excerptPath), 0);
        EXPECT_EQ(excerpt.ShowLength(), end - start);
        // One moment in, the excerpt shows the levels the show has there:
        // its snapshot and the records at the start, none as 0.
        std::vector<int> expected = LevelsAt(show, start + 1);
        for (int& level : expected) {
            level = std::max(level, 0);
        }
        EXPECT_EQ(LevelsAt(excerpt, 1), expected);
    }
};

}  // namespace

TEST_F(ExtremeShows, OpenPaintScrollDragAndSave) {
    for (const ExtremeCase& c : {LengthZero(), LongestShow(), EmptyArea(), ManyRecordsAtOneTime(),
                                 UnkeptUniversesOnly()}) {
        SCOPED_TRACE(c.name);
        const wxString path = m_dir.File("show.show");
        WriteBytes(path, c.bytes);
        Exercise(path, c.tracesAtStart, c.tracesAtEnd);
    }
}

// About 300 MB of raw frames, written as one chunk of records over and over.
TEST_F(ExtremeShows, RecordAreaOfSeveralHundredMegabytes) {
    dxShowBuilder chunk;
    for (uint32_t i = 0; i < 2048; ++i) {
        chunk.Raw(40, uint8_t(i % 4), std::vector<uint8_t>(512, uint8_t(i / 4)));
    }
    const std::vector<uint8_t>& records = chunk.Area();
    const uint32_t repeats = 288;
    const uint64_t areaSize = uint64_t(records.size()) * repeats + 8;
    ASSERT_EQ(areaSize, 306708488u);
    const uint32_t length = chunk.LastTime() * repeats + 1000;

    const wxString path = m_dir.File("big.show");
    std::unique_ptr<FILE, int (*)(FILE*)> file(fopen(path.fn_str(), "wb"), fclose);
    ASSERT_TRUE(file);
    const std::vector<uint8_t> header = Header(uint32_t(areaSize), length);
    const uint8_t endRecord[8] = {};
    ASSERT_EQ(fwrite(header.data(), 1, header.size(), file.get()), header.size());
    for (uint32_t i = 0; i < repeats; ++i) {
        ASSERT_EQ(fwrite(records.data(), 1, records.size(), file.get()), records.size());
    }
    ASSERT_EQ(fwrite(endRecord, 1, sizeof endRecord, file.get()), sizeof endRecord);
    ASSERT_EQ(fclose(file.release()), 0);

    Exercise(path, true, true);
}
