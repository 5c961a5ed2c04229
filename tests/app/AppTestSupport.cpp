/*
 * Shows the test window, writes and opens a fixed sample show, and works out the bytes and columns
 * that tests compare against.
 */
#include "AppTestSupport.h"

#include <wx/utils.h>

namespace app_testing {

TestFrame* FrameTest::ShowFrame(TestFrame* frame) {
    frame->SetClientSize(900, 600);
    frame->Show();
    // The panel gets its size from the toolkit asynchronously.
    for (int i = 0; i < 200 && frame->GetShowPanel()->GetClientSize().x < 800; ++i) {
        // Yielding lets the pending size events through; 200 rounds of 5 ms give up after about a
        // second.
        wxYield();
        wxMilliSleep(5);
    }
    EXPECT_GE(frame->GetShowPanel()->GetClientSize().x, 800) << "the panel was never laid out";
    return frame;
}

dxShowBuilder LongShow() {
    std::vector<uint8_t> raw(512);
    for (size_t i = 0; i < raw.size(); ++i) {
        raw[i] = uint8_t(i * 7);
    }
    dxShowBuilder show;
    // The first argument is the gap since the previous record: 1000 + 1500 + 1500 puts the last
    // one at 4000 ms.
    show.Compressed(0, 0, {{0, 10}, {1, 20}, {300, 30}})
        .Compressed(1000, 1, {{5, 40}})
        .Compressed(1500, 0, {{0, 50}, {511, 60}})
        .Raw(1500, 2, raw)
        .End()
        .ShowLength(6000);
    return show;
}

void FrameTest::OpenLongShow() {
    LongShow().WriteTo(Source());
    Open(Source());
    ASSERT_EQ(m_frame->GetShowFile().ShowLength(), 6000u);
}

std::vector<uint8_t> FrameTest::Reference(uint32_t start, uint32_t end) {
    dxShowFile show;
    EXPECT_EQ(show.LoadShow(Source()), 0);
    const wxString path = m_dir.File(wxString::Format("reference-%u-%u", start, end));
    EXPECT_TRUE(show.SaveShow(path, start, end));
    return testing_support::ReadBytes(path);
}

int ColumnOf(const dxShowPanel* panel, uint32_t time) {
    // Rounded down to a whole column: at offset 1000 and 10 ms per pixel, time 1025 falls 2
    // columns right of kTraceLeft.
    return kTraceLeft + int((time - panel->GetTimeOffset()) / panel->GetTimePerPixel());
}

}  // namespace app_testing
