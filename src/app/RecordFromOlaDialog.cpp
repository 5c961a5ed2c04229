/*
 * Records OLA universes into a show file while the editor displays the recording as it grows.
 * Start parses the universe list and starts a dxLiveRecorder; from then on a timer passes a
 * snapshot to the frame every kRefreshMs and checks that the recorder is still receiving. The Stop
 * button, a lost connection and closing the window during a recording all end in StopRecording,
 * which saves, tells the frame and destroys the dialog. A non-null m_recorder is what marks a
 * recording as running.
 */
#include "RecordFromOlaDialog.h"

#include <wx/button.h>
#include <wx/log.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tokenzr.h>

#include "TavrinEditFrame.h"
#include "dxShowTimeParse.h"
#include "dxShowViewGeometry.h"

namespace {

// "1,2,3,4" into 1 to 4 distinct universe numbers; false with the reason.
bool ParseUniverses(const wxString& text, std::vector<uint32_t>& universes, wxString& error) {
    universes.clear();
    // wxTOKEN_STRTOK takes a run of separators as one and yields no empty tokens, so "1, 2,,3"
    // gives 1, 2 and 3.
    wxStringTokenizer items(text, ", ", wxTOKEN_STRTOK);
    while (items.HasMoreTokens()) {
        const wxString item = items.GetNextToken();
        uint64_t value = 0;
        std::string why;
        if (!dxParseCount(std::string(item.utf8_str()), 0, UINT32_MAX, value, why)) {
            error = wxString::Format("'%s' is no universe number: %s", item, why);
            return false;
        }
        if (std::find(universes.begin(), universes.end(), uint32_t(value)) != universes.end()) {
            error = wxString::Format("universe %s is given twice", item);
            return false;
        }
        universes.push_back(uint32_t(value));
    }
    // Counted after the loop, so blank text is refused here too, and "1,1,1,1,1" is reported as a
    // repeat rather than as too many.
    if (universes.empty() || universes.size() > dxShowFormat::kUniverses) {
        error = "give 1 to 4 OLA universe numbers, such as 1,2,3,4";
        return false;
    }
    return true;
}

}  // namespace

RecordFromOlaDialog::RecordFromOlaDialog(TavrinEditFrame* frame, const wxString& path)
    : wxDialog(frame, wxID_ANY, "Record from OLA"), m_frame(frame), m_path(path) {
    wxBoxSizer* column = new wxBoxSizer(wxVERTICAL);
    column->Add(new wxStaticText(this, wxID_ANY, "Recording into " + path), 0, wxALL, 10);
    wxBoxSizer* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(this, wxID_ANY, "OLA universes (show universes 1, 2, ...):"), 0,
             wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    m_universes = new wxTextCtrl(this, wxID_ANY, "1,2,3,4");
    row->Add(m_universes, 1);
    column->Add(row, 0, wxEXPAND | wxLEFT | wxRIGHT, 10);
    m_status = new wxStaticText(this, wxID_ANY, "Not recording");
    column->Add(m_status, 0, wxEXPAND | wxALL, 10);
    wxBoxSizer* buttons = new wxBoxSizer(wxHORIZONTAL);
    m_start = new wxButton(this, wxID_ANY, "Start");
    m_stop = new wxButton(this, wxID_ANY, "Stop");
    m_stop->Disable();
    buttons->Add(m_start, 0, wxRIGHT, 6);
    buttons->Add(m_stop);
    column->Add(buttons, 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    SetSizerAndFit(column);

    m_start->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { StartRecording(); });
    m_stop->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { StopRecording(); });
    Bind(wxEVT_TIMER, &RecordFromOlaDialog::OnTimer, this);
    Bind(wxEVT_CLOSE_WINDOW, &RecordFromOlaDialog::OnClose, this);
}

RecordFromOlaDialog::~RecordFromOlaDialog() {
    m_timer.Stop();
}

void RecordFromOlaDialog::StartRecording() {
    if (m_recorder) {
        return;
    }
    std::vector<uint32_t> universes;
    wxString error;
    if (!ParseUniverses(m_universes->GetValue(), universes, error)) {
        wxLogError("%s", error);
        // Log messages otherwise wait for idle time; flushing shows the reason at once.
        wxLog::FlushActive();
        return;
    }
    auto recorder = std::make_unique<dxLiveRecorder>(universes);
    if (!recorder->Start()) {
        wxLogError("%s", wxString::FromUTF8(recorder->Error()));
        wxLog::FlushActive();
        return;
    }
    // Kept only once it has started: after a failure m_recorder stays null, the field and Start
    // stay enabled, and the user can try again.
    m_recorder = std::move(recorder);
    m_universes->Disable();
    m_start->Disable();
    m_stop->Enable();
    // Draws the first snapshot now instead of after the first timer interval.
    m_frame->ShowRecordingSoFar(m_recorder->Snapshot());
    ShowProgress();
    m_timer.Start(kRefreshMs);
}

void RecordFromOlaDialog::ShowProgress() {
    m_status->SetLabel(wxString::Format("Recording: %s, %llu records",
                                        dxFormatShowTime(m_recorder->ElapsedMs()),
                                        static_cast<unsigned long long>(m_recorder->Records())));
}

void RecordFromOlaDialog::OnTimer(wxTimerEvent&) {
    if (!m_recorder) {
        return;
    }
    if (!m_recorder->Receiving()) {
        StopRecording();  // olad went: what came is saved and the reason told
        return;
    }
    ShowProgress();
    m_frame->ShowRecordingSoFar(m_recorder->Snapshot());
}

void RecordFromOlaDialog::StopRecording() {
    if (!m_recorder) {
        return;
    }
    m_timer.Stop();
    // Tells a lost connection from a stop by the user; the reason is logged below only for the
    // former.
    const bool lost = !m_recorder->Receiving();
    const bool saved = m_recorder->Save(m_path, dxReplaceMode::Replace);
    // Copied out before reset() destroys the recorder.
    const wxString reason = wxString::FromUTF8(m_recorder->Error());
    m_recorder.reset();
    if (lost) {
        wxLogError("%s%s", reason,
                   saved ? wxString("; the recording so far is saved to " + m_path) : wxString());
    }
    // A failed save has been logged by the writer.
    m_frame->FinishRecording(saved ? m_path : wxString());
    // wxWidgets puts off deleting a top-level window until pending events are handled, so this can
    // run inside the dialog's own button, timer and close handlers.
    Destroy();
}

void RecordFromOlaDialog::OnClose(wxCloseEvent&) {
    if (m_recorder) {
        StopRecording();  // closing keeps what was recorded
    } else {
        // Nothing was recorded, so the frame gets an empty path, the same as after a failed save.
        m_frame->FinishRecording(wxString());
        Destroy();
    }
}
