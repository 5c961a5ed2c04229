// The editor opens OLA shows and FSEQ sequences (File > Open and drop) by
// converting them, and File > Export Selection writes the selection as
// either, by the dialog's filter; Cancel of their progress dialogs.
#include <wx/progdlg.h>
#include <wx/timer.h>

#include "AppTestSupport.h"
#include "EditRules.h"
#include "ExchangeUi.h"
#include "dxFseqFile.h"
#include "dxShowExchange.h"
#include "dxShowSynth.h"

using namespace app_testing;
using namespace testing_support;

namespace {

class ExchangeCommandsTest : public FrameTest {
protected:
    // An FSEQ of 8 frames every 50 ms over 600 channels: universe 1 whole,
    // 2 in part; level of channel c in frame f is c + 10 f (mod 256).
    wxString WriteFseq(const char* name) {
        dxFseqWriter writer(600, 8, 50, true);
        std::vector<uint8_t> frame(600);
        for (uint32_t f = 0; f < 8; ++f) {
            for (uint32_t c = 0; c < 600; ++c) {
                frame[c] = uint8_t(c + 10 * f);
            }
            writer.Frame(frame.data());
        }
        WriteBytes(m_dir.File(name), writer.Finish());
        return m_dir.File(name);
    }
};

}  // namespace

TEST_F(ExchangeCommandsTest, OpenAndDropConvertOlaAndFseqFiles) {
    // The names say nothing: the content decides.
    Open(WriteFseq("lights.show"));
    EXPECT_EQ(m_frame->GetTitle(), wxString(kEditorTitle) + " - lights (imported)");
    const dxShowFile& show = m_frame->GetShowFile();
    EXPECT_EQ(show.ShowLength(), 400u);
    EXPECT_EQ(Panel()->GetShowFile(), &show);
    EXPECT_EQ(Panel()->GetEndMarker(), 400u);
    const std::vector<int> at = LevelsAt(show, 151);  // frame 3
    EXPECT_EQ(at[0], 30);
    EXPECT_EQ(at[599], (599 + 30) % 256);
    EXPECT_EQ(at[600], -1);

    WriteBytes(m_dir.File("take2"), {'O', 'L', 'A', ' ', 'S', 'h', 'o', 'w', '\n', '5', ' ', '9',
                                     ',', '8', '\n', '1', '0', '0', '\n'});
    wxArrayString dropped;
    dropped.push_back(m_dir.File("take2"));
    EXPECT_TRUE(m_frame->OpenDroppedFiles(dropped));
    EXPECT_EQ(m_frame->GetTitle(), wxString(kEditorTitle) + " - take2 (imported)");
    EXPECT_EQ(m_frame->GetShowFile().ShowLength(), 100u);
    EXPECT_EQ(LevelsAt(m_frame->GetShowFile(), 1)[1], 8);

    // A show file opened next is no longer "imported".
    LongShow().WriteTo(m_dir.File("plain.show"));
    Open(m_dir.File("plain.show"));
    EXPECT_EQ(m_frame->GetTitle(), wxString(kEditorTitle) + " - plain");
}

TEST_F(ExchangeCommandsTest, ABadFileIsReportedWithItsLineAndOpensNothing) {
    WriteBytes(m_dir.File("bad.ola"),
               {'O', 'L', 'A', ' ', 'S', 'h', 'o', 'w', '\n', '1', ' ', '9', '9', '9', '\n'});
    FlushRecordingLog log;
    Open(m_dir.File("bad.ola"));
    EXPECT_TRUE(log.HasError());
    EXPECT_NE(log.Text().find("bad.ola' line 2: level 1 is 999, over 255"), std::string::npos)
        << log.Text();
    EXPECT_TRUE(log.flushedWithMessages) << "the error is shown at once";
    EXPECT_EQ(m_frame->GetTitle(), kEditorTitle);
    EXPECT_EQ(m_frame->GetShowFile().RecordAreaSize(), 0u);
}

TEST_F(ExchangeCommandsTest, ExportSelectionWritesTheFormatOfTheFilter) {
    LongShow().WriteTo(m_dir.File("source.show"));
    Open(m_dir.File("source.show"));
    // Select 1000 to 4500 ms: drag the end marker there.
    DragMarker(Panel(), ColumnOf(Panel(), 6000), ColumnOf(Panel(), 4500));
    const uint32_t start = std::min(Panel()->GetStartMarker(), Panel()->GetEndMarker());
    const uint32_t end = std::max(Panel()->GetStartMarker(), Panel()->GetEndMarker());
    ASSERT_LT(start, end);

    const struct {
        int filter;
        const char* name;
        dxExchangeFormat format;
    } cases[] = {
        {0, "part.ola", dxExchangeFormat::Ola},
        {1, "part-zstd.fseq", dxExchangeFormat::Fseq},
        {2, "part.fseq", dxExchangeFormat::Fseq},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_frame->answeredFilter = c.filter;
        const FileDialogSeen seen =
            RunFileCommand(m_frame, ID_EXPORT_SELECTION, m_dir.File(c.name));
        EXPECT_EQ(seen.wildcard, FileDialogWildcard(ExportFilters()));
        const std::vector<uint8_t> bytes = ReadBytes(m_dir.File(c.name));
        ASSERT_FALSE(bytes.empty());
        EXPECT_EQ(dxDetectExchangeFormat(bytes.data(), bytes.size()), c.format);
        if (c.format == dxExchangeFormat::Fseq) {
            EXPECT_EQ(bytes[20], c.filter == 1 ? kFseqCompressZstd : kFseqCompressNone);
        }
        // What the show-data layer exports for the selection.
        dxExportOptions options;
        options.format = c.format;
        options.zstd = c.filter == 1;
        options.start = start;
        options.end = end;
        if (c.format == dxExchangeFormat::Fseq) {
            // The same creation time; the rest is the layer's export.
            options.uniqueId = dxReadFseqHeader(bytes.data(), bytes.size(), "x").header.uniqueId;
            EXPECT_NE(options.uniqueId, 0u);
        }
        EXPECT_EQ(bytes, dxExportShow(m_frame->GetShowFile(), options).bytes);
    }
    m_frame->answeredFilter = 0;
    RunFileCommand(m_frame, ID_EXPORT_SELECTION, m_dir.File("cancelled.ola"), wxID_CANCEL);
    EXPECT_FALSE(wxFileExists(m_dir.File("cancelled.ola")));
}

namespace {

// Presses Cancel of the first progress dialog titled `titleStart` that
// appears, through a button event from a timer that the dialog's own event
// loop runs, as a click would arrive.
class CancelProgressWhenShown {
public:
    explicit CancelProgressWhenShown(const wxString& titleStart) : m_titleStart(titleStart) {
        m_timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { PressCancel(); });
        m_timer.Start(20);
    }
    bool Pressed() const { return m_pressed; }

private:
    void PressCancel() {
        for (wxWindow* window : wxTopLevelWindows) {
            auto* dialog = dynamic_cast<wxProgressDialog*>(window);
            if (m_pressed || dialog == nullptr || !dialog->GetTitle().StartsWith(m_titleStart)) {
                continue;
            }
            wxWindow* cancel = dialog->FindWindow(wxID_CANCEL);
            ASSERT_NE(cancel, nullptr);
            wxCommandEvent click(wxEVT_BUTTON, wxID_CANCEL);
            click.SetEventObject(cancel);
            cancel->ProcessWindowEvent(click);
            m_pressed = true;
            m_timer.Stop();
        }
    }

    wxString m_titleStart;
    wxTimer m_timer;
    bool m_pressed = false;
};

}  // namespace

// Cancel of the progress dialogs writes nothing and opens nothing. They
// appear at once here, so that even a fast machine's import is still
// running when Cancel is pressed.
TEST_F(ExchangeCommandsTest, CancelOfTheProgressDialogLeavesNoFile) {
    m_frame->SetExchangeProgressDelay(0);
    dxSynthOptions synth;
    synth.seconds = 1200;
    WriteBytes(Source(), dxSynthShowBytes(synth));
    Open(Source());
    const uint32_t length = m_frame->GetShowFile().ShowLength();
    ASSERT_GT(length, 0u);
    Panel()->SetMarkers(0, length);
    {
        CancelProgressWhenShown cancel("Exporting");
        m_frame->answeredFilter = 2;  // FSEQ without compression
        RunFileCommand(m_frame, ID_EXPORT_SELECTION, m_dir.File("part.fseq"));
        ASSERT_TRUE(cancel.Pressed()) << "the export ended before its progress dialog appeared";
    }
    EXPECT_FALSE(wxFileExists(m_dir.File("part.fseq")));
    EXPECT_EQ(m_dir.Entries(), std::vector<wxString>({"source.show"}));

    // The whole show as FSEQ, opened again: the import's Cancel keeps the
    // show that was open.
    dxExportOptions options;
    options.format = dxExchangeFormat::Fseq;
    WriteBytes(m_dir.File("whole.fseq"), dxExportShow(m_frame->GetShowFile(), options).bytes);
    {
        CancelProgressWhenShown cancel("Importing");
        Open(m_dir.File("whole.fseq"));
        ASSERT_TRUE(cancel.Pressed()) << "the import ended before its progress dialog appeared";
    }
    EXPECT_EQ(m_frame->GetFileName(), Source());
    EXPECT_EQ(m_frame->GetShowFile().ShowLength(), length);
    EXPECT_EQ(m_dir.Entries(), std::vector<wxString>({"source.show", "whole.fseq"}));
}

// A show imported from FSEQ goes back to the same channels: Export Selection
// offers the import's first channel and width, and writes what is chosen.
TEST_F(ExchangeCommandsTest, FseqExportOffersTheImportsChannels) {
    Open(WriteFseq("lights.fseq"));
    Panel()->SetMarkers(0, m_frame->GetShowFile().ShowLength());
    m_frame->answeredFilter = 2;  // FSEQ without compression
    RunFileCommand(m_frame, ID_EXPORT_SELECTION, m_dir.File("same.fseq"));
    ASSERT_EQ(m_frame->offeredPlacements.size(), 1u);
    EXPECT_EQ(m_frame->offeredPlacements[0].firstChannel, 1u);
    EXPECT_EQ(m_frame->offeredPlacements[0].channels, 600u);
    std::vector<uint8_t> bytes = ReadBytes(m_dir.File("same.fseq"));
    EXPECT_EQ(dxReadFseqHeader(bytes.data(), bytes.size(), "x").header.channels, 600u);

    // Another place chosen: the show's channels start there.
    FseqPlacement moved;
    moved.fromSequence = true;
    moved.firstChannel = 101;
    moved.channels = 1000;
    m_frame->answeredPlacement = moved;
    RunFileCommand(m_frame, ID_EXPORT_SELECTION, m_dir.File("moved.fseq"));
    bytes = ReadBytes(m_dir.File("moved.fseq"));
    const dxFseqReadResult read = dxReadFseqHeader(bytes.data(), bytes.size(), "x");
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(read.header.channels, 1000u);
    const uint8_t* frame3 = bytes.data() + read.header.dataOffset + 3 * 1000;
    EXPECT_EQ(int(frame3[99]), 0);
    EXPECT_EQ(int(frame3[100]), 30);  // the show's channel 1 in frame 3

    // Cancel writes nothing; an OLA export or a show not from FSEQ asks nothing.
    m_frame->acceptPlacement = false;
    RunFileCommand(m_frame, ID_EXPORT_SELECTION, m_dir.File("cancelled.fseq"));
    EXPECT_FALSE(wxFileExists(m_dir.File("cancelled.fseq")));
    m_frame->answeredFilter = 0;
    RunFileCommand(m_frame, ID_EXPORT_SELECTION, m_dir.File("part.ola"));
    EXPECT_TRUE(wxFileExists(m_dir.File("part.ola")));
    EXPECT_EQ(m_frame->offeredPlacements.size(), 3u);
}

// Open asks which channels or universes to import only when there is a
// choice, with the tool's defaults, and a cancel keeps the show that was open.
TEST_F(ExchangeCommandsTest, OpenAsksWhichChannelsWhenThereIsAChoice) {
    Open(WriteFseq("narrow.fseq"));  // 600 channels: nothing to choose
    EXPECT_TRUE(m_frame->offeredImports.empty());

    const std::string text = "OLA Show\n9 90\n10\n2 20\n10\n5 50\n10\n7 70\n10\n3 30\n";
    WriteBytes(m_dir.File("five.ola"), std::vector<uint8_t>(text.begin(), text.end()));
    dxImportOptions pick;
    pick.universes = {9, 3};
    m_frame->answeredImport = pick;
    Open(m_dir.File("five.ola"));
    ASSERT_EQ(m_frame->offeredImports.size(), 1u);
    EXPECT_EQ(m_frame->offeredImports[0].olaUniverses, (std::vector<uint32_t>{2, 3, 5, 7, 9}));
    const std::vector<int> at = LevelsAt(m_frame->GetShowFile(), 50);
    EXPECT_EQ((std::vector<int>{at[0], at[512], at[1024]}), (std::vector<int>{90, 30, -1}));

    dxFseqWriter writer(2100, 2, 25, false);
    std::vector<uint8_t> frame(2100);
    for (uint32_t c = 0; c < 2100; ++c) {
        frame[c] = uint8_t(c % 251);
    }
    writer.Frame(frame.data());
    writer.Frame(frame.data());
    WriteBytes(m_dir.File("wide.fseq"), writer.Finish());
    m_frame->acceptImport = false;
    Open(m_dir.File("wide.fseq"));
    ASSERT_EQ(m_frame->offeredImports.size(), 2u);
    EXPECT_EQ(m_frame->offeredImports[1].sequenceChannels, 2100u);
    EXPECT_EQ(m_frame->GetFileName(), m_dir.File("five.ola"));  // the cancel kept it

    m_frame->acceptImport = true;
    pick = {};
    pick.firstChannel = 53;
    m_frame->answeredImport = pick;
    Open(m_dir.File("wide.fseq"));
    EXPECT_EQ(m_frame->GetFileName(), m_dir.File("wide.fseq"));
    EXPECT_EQ(LevelsAt(m_frame->GetShowFile(), 1)[0], 52);
    EXPECT_EQ(LevelsAt(m_frame->GetShowFile(), 1)[2047], (2047 + 52) % 251);
}
