// Helpers for driving the main window with real toolkit events: menu
// commands, answered file dialogs, slider changes, idle events and mouse
// drags on the show panel.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <gtest/gtest.h>
#include <wx/slider.h>
#include <wx/statusbr.h>
#include <wx/testing.h>

#include "TavrinEditFrame.h"
#include "TestSupport.h"
#include "dxShowPanel.h"

namespace app_testing {

// The main window with its dialogs answered by the test: the path of an
// answered file dialog, and the About box.
class TestFrame : public TavrinEditFrame {
public:
    wxString answeredPath;
    int answeredFilter = 0;
    std::vector<wxAboutDialogInfo> aboutBoxes;
    // Called at each piece of a load watched by the progress dialog, before
    // the dialog hears of it: the test can look at the dialog or press its
    // buttons there.
    std::function<void(wxProgressDialog&, size_t done, size_t total)> onLoadProgress;
    // The placements the FSEQ channel dialog offered, and how it is answered:
    // false cancels, otherwise answeredPlacement (when set) is chosen.
    std::vector<FseqPlacement> offeredPlacements;
    bool acceptPlacement = true;
    std::optional<FseqPlacement> answeredPlacement;
    // The choices the import dialog offered and its answer, as for placements.
    std::vector<dxImportChoices> offeredImports;
    bool acceptImport = true;
    std::optional<dxImportOptions> answeredImport;

protected:
    wxString ChosenPath(const wxFileDialog&) const override { return answeredPath; }
    int ChosenFilter(const wxFileDialog&) const override { return answeredFilter; }
    void ShowAboutBox(const wxAboutDialogInfo& info) override { aboutBoxes.push_back(info); }
    bool ChooseImportOptions(const wxString&, const dxImportChoices& choices,
                             dxImportOptions& options) override {
        offeredImports.push_back(choices);
        if (answeredImport) {
            options = *answeredImport;
        }
        return acceptImport;
    }
    bool ChooseFseqPlacement(FseqPlacement& placement) override {
        offeredPlacements.push_back(placement);
        if (answeredPlacement) {
            placement = *answeredPlacement;
        }
        return acceptPlacement;
    }
    bool UpdateLoadProgress(wxProgressDialog& dialog, size_t done, size_t total) override {
        if (onLoadProgress) {
            onLoadProgress(dialog, done, total);
        }
        return TavrinEditFrame::UpdateLoadProgress(dialog, done, total);
    }
};

// What a file dialog was asked to show.
struct FileDialogSeen {
    bool shown = false;
    wxString message;
    wxString wildcard;
    long style = 0;
    wxString directory;
    wxString filename;
};

// Answers the next wxFileDialog of `frame` with `path` and `answer`, noting how
// it was set up in `seen` when given.
class AnswerFileDialog : public wxExpectModalBase<wxFileDialog, AnswerFileDialog> {
public:
    AnswerFileDialog(TestFrame* frame, const wxString& path, int answer = wxID_OK,
                     FileDialogSeen* seen = nullptr)
        : m_frame(frame), m_path(path), m_answer(answer), m_seen(seen) {}

protected:
    int OnInvoked(wxFileDialog* dialog) const override {
        if (m_seen != nullptr) {
            m_seen->shown = true;
            m_seen->message = dialog->GetMessage();
            m_seen->wildcard = dialog->GetWildcard();
            m_seen->style = dialog->GetWindowStyle();
            m_seen->directory = dialog->GetDirectory();
            m_seen->filename = dialog->GetFilename();
        }
        m_frame->answeredPath = m_path;
        return m_answer;
    }

private:
    TestFrame* m_frame;
    wxString m_path;
    int m_answer;
    FileDialogSeen* m_seen;
};

inline void SendMenu(wxFrame* frame, int id) {
    wxCommandEvent event(wxEVT_MENU, id);
    event.SetEventObject(frame);
    frame->ProcessWindowEvent(event);
}

// Runs a menu command whose file dialog is answered with `path`.
inline FileDialogSeen RunFileCommand(TestFrame* frame, int id, const wxString& path,
                                     int answer = wxID_OK) {
    FileDialogSeen seen;
    wxTEST_DIALOG(SendMenu(frame, id), AnswerFileDialog(frame, path, answer, &seen));
    return seen;
}

// Moves the zoom slider the way the toolkit reports a change of it.
inline void MoveZoomSlider(wxSlider* slider, int position) {
    slider->SetValue(position);
    wxCommandEvent event(wxEVT_SLIDER, slider->GetId());
    event.SetInt(position);
    event.SetEventObject(slider);
    slider->ProcessWindowEvent(event);
}

// A character typed on `window`, as the toolkit delivers it.
inline void SendChar(wxWindow* window, wxChar character) {
    wxKeyEvent event(wxEVT_CHAR);
    event.m_keyCode = character;
    event.m_uniChar = character;
    event.SetEventObject(window);
    window->ProcessWindowEvent(event);
}

inline void SendMouse(wxWindow* window, wxEventType type, int x, bool leftDown) {
    wxMouseEvent event(type);
    event.SetPosition(wxPoint(x, 60));
    event.SetLeftDown(leftDown);
    event.SetEventObject(window);
    window->ProcessWindowEvent(event);
}

// Press at fromX, drag to toX, release: panel columns in client coordinates.
inline void DragMarker(dxShowPanel* panel, int fromX, int toX) {
    SendMouse(panel, wxEVT_LEFT_DOWN, fromX, true);
    SendMouse(panel, wxEVT_MOTION, toX, true);
    SendMouse(panel, wxEVT_LEFT_UP, toX, false);
}

// Notes whether the log was flushed after a message arrived, that is whether
// the message was delivered at once (wxLogGui shows its dialog in Flush).
class FlushRecordingLog : public testing_support::LogCapture {
public:
    void Flush() override {
        if (!Entries().empty()) {
            flushedWithMessages = true;
        }
        LogCapture::Flush();
    }
    bool flushedWithMessages = false;
};

// A shown main window with a panel wide enough for every column the tests
// use; destroyed at the end of the test.
class FrameTest : public ::testing::Test {
protected:
    void SetUp() override { m_frame = ShowFrame(new TestFrame); }
    void TearDown() override {
        if (m_frame != nullptr) {
            m_frame->Destroy();
            wxTheApp->ProcessIdle();
        }
    }

    static TestFrame* ShowFrame(TestFrame* frame);

    dxShowPanel* Panel() const { return m_frame->GetShowPanel(); }
    wxString StatusText(int field) const { return m_frame->GetStatusBar()->GetStatusText(field); }
    void SendIdle() {
        wxIdleEvent idle;
        m_frame->ProcessWindowEvent(idle);
    }
    void Open(const wxString& path) { RunFileCommand(m_frame, wxID_OPEN, path); }

    wxString Source() const { return m_dir.File("source.show"); }
    // Writes LongShow() as Source() and opens it.
    void OpenLongShow();
    // What the show-data layer writes for these times, from its own copy of
    // Source().
    std::vector<uint8_t> Reference(uint32_t start, uint32_t end);

    testing_support::TempDir m_dir;
    TestFrame* m_frame = nullptr;
};

// A 6000 ms show: records at 0, 1000, 2500 and 4000 ms over three universes.
dxShowBuilder LongShow();

// Column of `time` at the panel's zoom and offset.
int ColumnOf(const dxShowPanel* panel, uint32_t time);

}  // namespace app_testing
