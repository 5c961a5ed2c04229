// View > Only Channels in Use and View > Go to Channel... in a real main
// window (run under xvfb-run).
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/textctrl.h>

#include "AppTestSupport.h"
#include "GoToChannelDialog.h"
#include "dxShowLabelFit.h"
#include "dxShowViewRenderer.h"

using namespace app_testing;
using namespace testing_support;

namespace {

// `count` channels spread over all four universes, the last one 4.512.
std::vector<uint32_t> SpreadChannels(uint32_t count) {
    std::vector<uint32_t> channels;
    for (uint32_t i = 0; i < count; ++i) {
        channels.push_back(2047 - (count - 1 - i) * (2047 / count));
    }
    return channels;
}

// Each channel of `channels` set once at 0 ms to a level of its own.
dxShowBuilder ShowSetting(const std::vector<uint32_t>& channels) {
    std::map<uint32_t, uint8_t> universes[4];
    for (size_t i = 0; i < channels.size(); ++i) {
        universes[channels[i] / 512][channels[i] % 512] = uint8_t(10 + i);
    }
    dxShowBuilder show;
    for (uint8_t u = 0; u < 4; ++u) {
        if (!universes[u].empty()) {
            show.Compressed(0, u, universes[u]);
        }
    }
    show.End(4000).ShowLength(4000);
    return show;
}

dxChannelSet SetOf(const std::vector<uint32_t>& channels) {
    dxChannelSet set;
    for (uint32_t c : channels) {
        set.set(c);
    }
    return set;
}

class ChannelCommands : public FrameTest {
protected:
    void OpenUsing(const std::vector<uint32_t>& channels) {
        ShowSetting(channels).WriteTo(m_dir.File("used.show"));
        Open(m_dir.File("used.show"));
    }
    void ToggleOnlyInUse(bool on) {
        wxCommandEvent event(wxEVT_MENU, ID_ONLY_CHANNELS_IN_USE);
        event.SetInt(on ? 1 : 0);
        event.SetEventObject(m_frame);
        m_frame->ProcessWindowEvent(event);
    }
    bool ItemEnabled() const { return m_frame->GetMenuBar()->IsEnabled(ID_ONLY_CHANNELS_IN_USE); }
    bool ItemChecked() const { return m_frame->GetMenuBar()->IsChecked(ID_ONLY_CHANNELS_IN_USE); }
    void Key(int code) {
        wxKeyEvent event(wxEVT_KEY_DOWN);
        event.m_keyCode = code;
        event.SetEventObject(Panel());
        Panel()->ProcessWindowEvent(event);
    }
    // The readout for the pointer over row `row` at 1000 ms.
    wxString ReadoutOverRow(int row) {
        wxMouseEvent event(wxEVT_MOTION);
        event.SetPosition(wxPoint(ColumnOf(Panel(), 1000), kRulerHeight + kRowHeight * row + 12));
        event.SetEventObject(Panel());
        Panel()->ProcessWindowEvent(event);
        return StatusText(0);
    }
    uint32_t Visible() const { return Panel()->GetVisibleChannels(); }
};

// Answers the Go to Channel dialog: each text but the last is refused, with
// its reason inline; the last is accepted, and the dialog ends with `answer`.
class AnswerGoToChannel : public wxExpectModalBase<GoToChannelDialog, AnswerGoToChannel> {
public:
    explicit AnswerGoToChannel(std::vector<wxString> texts, int answer = wxID_OK)
        : m_texts(std::move(texts)), m_answer(answer) {}

protected:
    int OnInvoked(GoToChannelDialog* dialog) const override {
        for (size_t i = 0; i < m_texts.size(); ++i) {
            dialog->GetEntry()->ChangeValue(m_texts[i]);
            wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
            ok.SetEventObject(dialog);
            dialog->ProcessWindowEvent(ok);
            const bool last = i + 1 == m_texts.size();
            EXPECT_EQ(dialog->GetError().empty(), last) << m_texts[i] << ": " << dialog->GetError();
            if (!last) {
                EXPECT_NE(dialog->GetError().Find(m_texts[i].Strip(wxString::both)), wxNOT_FOUND)
                    << dialog->GetError();
            }
        }
        return m_answer;
    }

private:
    std::vector<wxString> m_texts;
    int m_answer;
};

}  // namespace

TEST(GoToChannelEntry, NamesAndFlatIndexesAsTheToolTakesThem) {
    const struct {
        const char* text;
        bool ok;
        uint32_t channel;
    } cases[] = {
        {"2.17", true, 528}, {" 2.17 ", true, 528}, {"1.1", true, 0},   {"4.512", true, 2047},
        {"0", true, 0},      {"2047", true, 2047},  {"2048", false, 0}, {"4.513", false, 0},
        {"5.1", false, 0},   {"0.5", false, 0},     {"2.", false, 0},   {"-1", false, 0},
        {"abc", false, 0},   {"", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        uint32_t channel = 9999;
        wxString error;
        EXPECT_EQ(ParseChannelEntry(c.text, channel, error), c.ok) << error;
        if (c.ok) {
            EXPECT_EQ(channel, c.channel);
        } else {
            EXPECT_FALSE(error.empty());
            EXPECT_EQ(error[0], wxToupper(error[0])) << "a sentence";
        }
    }
}

// On a show with 20 channels in use, the filter shows those 20 rows and
// nothing else, and the readout and the level columns name them.
TEST_F(ChannelCommands, OnlyTheChannelsInUseHaveRows) {
    const std::vector<uint32_t> used = SpreadChannels(20);
    // The replay in the background has not run yet: the channels in use are
    // not known, and the item does nothing.
    m_frame->SetBackgroundAnalysisBytes(0);
    OpenUsing(used);
    ASSERT_TRUE(m_frame->IsAnalysing());
    EXPECT_FALSE(ItemEnabled()) << "the channels in use are not known yet";
    ToggleOnlyInUse(true);
    EXPECT_EQ(Panel()->GetRowMap().Rows(), 2048u);
    EXPECT_FALSE(ItemChecked());

    // A small show is replayed at once: its analysis gives the channels in use.
    m_frame->SetBackgroundAnalysisBytes(TavrinEditFrame::kBackgroundAnalysisBytes);
    OpenUsing(used);
    EXPECT_FALSE(m_frame->IsAnalysing());
    EXPECT_TRUE(ItemEnabled());
    EXPECT_EQ(Panel()->GetChannelsInUse(), SetOf(used));
    EXPECT_EQ(StatusText(kStatusChannelsInUse), "20 of 2048 channels in use");
    // The count has a field of its own: the pointer readout leaves it.
    EXPECT_FALSE(ReadoutOverRow(0).empty());
    EXPECT_EQ(StatusText(kStatusChannelsInUse), "20 of 2048 channels in use");
    const wxMenuItem* item = m_frame->GetMenuBar()->FindItem(ID_ONLY_CHANNELS_IN_USE);
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->IsCheckable());
    EXPECT_TRUE(std::unique_ptr<wxAcceleratorEntry>(item->GetAccel())) << "a shortcut";

    ToggleOnlyInUse(true);
    EXPECT_TRUE(ItemChecked());
    ASSERT_EQ(Panel()->GetRowMap().Rows(), 20u);
    ASSERT_GE(Visible(), 20u) << "the window shows all 20 rows";
    for (uint32_t row = 0; row < 20; ++row) {
        EXPECT_EQ(Panel()->GetRowMap().Channel(row), used[row]);
    }
    // The vertical bar spans the 20 rows (and is hidden, as they all fit);
    // nothing scrolls.
    EXPECT_EQ(Panel()->GetScrollRange(wxVERTICAL), int(20 + 4 - Visible()));
    Key(WXK_PAGEDOWN);
    Key(WXK_DOWN);
    EXPECT_EQ(Panel()->GetChannelOffset(), 0u);

    for (int row : {0, 3, 19}) {
        SCOPED_TRACE(row);
        EXPECT_EQ(ReadoutOverRow(row),
                  wxString::Format("0h00:01.0  %s = %d", dxChannelLabel(used[row]), 10 + row));
    }
    EXPECT_EQ(ReadoutOverRow(20), "0h00:01.0") << "no channel below the last row";

    // The picture of the panel's rows: each row's label and levels are those
    // of its channel, drawn as they would be alone; below the last row,
    // nothing.
    const wxSize size = Panel()->GetClientSize();
    dxShowViewState state;
    state.showFile = Panel()->GetShowFile();
    state.timePerPixel = Panel()->GetTimePerPixel();
    state.channelOffset = Panel()->GetChannelOffset();
    state.rows = &Panel()->GetRowMap();
    state.markers.start = Panel()->GetStartMarker();
    state.markers.end = Panel()->GetEndMarker();
    wxBitmap painted(size, 24), expected(size, 24);
    {
        wxMemoryDC dc(painted);
        dxDrawShowView(dc, size, state, dxShowViewFont());
    }
    {
        wxMemoryDC dc(expected);
        dc.SetBackground(wxBrush(wxColour(128, 128, 128)));
        dc.Clear();
        dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
        dc.SetFont(dxLabelFont(dc, dxShowViewFont()));
        for (uint32_t row = 0; row < 20; ++row) {
            const int top = kRulerHeight + kRowHeight * int(row) + 5;
            const wxString level = wxString::Format("%u", 10 + row);
            dc.SetTextForeground(*wxBLACK);
            dc.DrawText(dxChannelLabel(used[row]), kLabelX, top);
            dc.SetTextForeground(wxColour(255, 255, 0));
            dc.DrawText(level, kStartLevelX, top);
            dc.SetTextForeground(wxColour(0, 255, 0));
            dc.DrawText(level, kEndLevelX, top);
        }
    }
    const wxImage a = painted.ConvertToImage(), b = expected.ConvertToImage();
    for (uint32_t row = 0; row < Visible(); ++row) {
        int differing = 0;
        const int y0 = kRulerHeight + kRowHeight * int(row) + 1;
        for (int y = y0; y < y0 + 22; ++y) {
            for (int x = 0; x < 94; ++x) {
                differing += std::abs(a.GetRed(x, y) - b.GetRed(x, y)) > 8 ||
                             std::abs(a.GetGreen(x, y) - b.GetGreen(x, y)) > 8 ||
                             std::abs(a.GetBlue(x, y) - b.GetBlue(x, y)) > 8;
            }
        }
        EXPECT_EQ(differing, 0) << "row " << row;
    }

    ToggleOnlyInUse(false);
    EXPECT_FALSE(ItemChecked());
    EXPECT_EQ(Panel()->GetRowMap().Rows(), 2048u);
    EXPECT_EQ(Panel()->GetChannelOffset(), used[0]) << "the top row keeps its channel";

    // A show that sets no channel: no rows at all, and back to every channel
    // from the top.
    m_frame->SetChannelsInUse(dxChannelSet());
    EXPECT_EQ(StatusText(kStatusChannelsInUse), "0 of 2048 channels in use");
    ToggleOnlyInUse(true);
    EXPECT_EQ(Panel()->GetRowMap().Rows(), 0u);
    EXPECT_EQ(ReadoutOverRow(0), "0h00:01.0");
    ToggleOnlyInUse(false);
    EXPECT_EQ(Panel()->GetChannelOffset(), 0u);

    // Another show: the channels in use are unknown again until its replay.
    ToggleOnlyInUse(true);
    m_frame->SetBackgroundAnalysisBytes(0);
    OpenUsing({5});
    EXPECT_FALSE(ItemEnabled());
    EXPECT_FALSE(ItemChecked());
    EXPECT_EQ(Panel()->GetRowMap().Rows(), 2048u);
    EXPECT_EQ(StatusText(kStatusChannelsInUse), "") << "the last show's count is gone";
}

TEST_F(ChannelCommands, ScrollingAndPagesCountShownRows) {
    const std::vector<uint32_t> used = SpreadChannels(60);
    OpenUsing(used);
    m_frame->SetChannelsInUse(SetOf(used));
    ToggleOnlyInUse(true);
    const uint32_t visible = Visible();
    ASSERT_LT(visible, 60u);
    EXPECT_EQ(Panel()->GetScrollRange(wxVERTICAL), int(60 + 12 - visible));
    EXPECT_EQ(Panel()->GetScrollThumb(wxVERTICAL), 12);

    Key(WXK_PAGEDOWN);
    EXPECT_EQ(Panel()->GetChannelOffset(), visible);
    EXPECT_EQ(ReadoutOverRow(0),
              wxString::Format("0h00:01.0  %s = %u", dxChannelLabel(used[visible]), 10 + visible));
    for (int i = 0; i < 4; ++i) {
        Key(WXK_PAGEDOWN);
    }
    EXPECT_EQ(Panel()->GetChannelOffset(), 60 - visible) << "the last page";
    wxScrollWinEvent top(wxEVT_SCROLLWIN_THUMBTRACK, 2, wxVERTICAL);
    top.SetEventObject(Panel());
    Panel()->ProcessWindowEvent(top);
    EXPECT_EQ(Panel()->GetChannelOffset(), 2u);
    EXPECT_EQ(ReadoutOverRow(1), wxString::Format("0h00:01.0  %s = 13", dxChannelLabel(used[3])));
}

TEST_F(ChannelCommands, GoToChannelPutsItOnTop) {
    const wxMenuItem* item = m_frame->GetMenuBar()->FindItem(ID_GO_TO_CHANNEL);
    ASSERT_NE(item, nullptr);
    std::unique_ptr<wxAcceleratorEntry> accel(item->GetAccel());
    ASSERT_TRUE(accel);
    EXPECT_EQ(accel->GetFlags(), wxACCEL_CTRL);
    EXPECT_EQ(accel->GetKeyCode(), 'G');

    const std::vector<uint32_t> used = SpreadChannels(60);
    OpenUsing(used);
    wxTEST_DIALOG(SendMenu(m_frame, ID_GO_TO_CHANNEL),
                  AnswerGoToChannel({"4.513", "2048", "x", " 2.17 "}));
    EXPECT_EQ(Panel()->GetChannelOffset(), 528u);
    wxTEST_DIALOG(SendMenu(m_frame, ID_GO_TO_CHANNEL), AnswerGoToChannel({"1000"}));
    EXPECT_EQ(Panel()->GetChannelOffset(), 1000u);
    // Near the end the scroll limit keeps the last row at the bottom.
    wxTEST_DIALOG(SendMenu(m_frame, ID_GO_TO_CHANNEL), AnswerGoToChannel({"4.512"}));
    EXPECT_EQ(Panel()->GetChannelOffset(), 2048 - Visible());

    // A channel the filter shows: its row on top, the filter kept.
    m_frame->SetChannelsInUse(SetOf(used));
    ToggleOnlyInUse(true);
    wxTEST_DIALOG(SendMenu(m_frame, ID_GO_TO_CHANNEL),
                  AnswerGoToChannel({dxChannelLabel(used[5])}));
    EXPECT_TRUE(ItemChecked());
    EXPECT_EQ(Panel()->GetChannelOffset(), 5u);
    // A channel it hides: every channel shown again, that one on top.
    wxTEST_DIALOG(SendMenu(m_frame, ID_GO_TO_CHANNEL), AnswerGoToChannel({"2.17"}));
    EXPECT_FALSE(ItemChecked());
    EXPECT_EQ(Panel()->GetRowMap().Rows(), 2048u);
    EXPECT_EQ(Panel()->GetChannelOffset(), 528u);

    // Cancelled: nothing moves.
    wxTEST_DIALOG(SendMenu(m_frame, ID_GO_TO_CHANNEL), AnswerGoToChannel({"3.1"}, wxID_CANCEL));
    EXPECT_EQ(Panel()->GetChannelOffset(), 528u);
}
