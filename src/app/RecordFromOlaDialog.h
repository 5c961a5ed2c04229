// File > Record from OLA...: the OLA universes to record, Start and Stop. A
// window beside the editor, not a modal one, so the growing recording can be
// watched in the view; it closes when the recording stops and the recording
// opens as the current show.
#pragma once

#include <memory>

#include <wx/dialog.h>
#include <wx/timer.h>

#include "dxLiveRecorder.h"

class TavrinEditFrame;
class wxButton;
class wxStaticText;
class wxTextCtrl;

class RecordFromOlaDialog : public wxDialog {
public:
    // Records into `path` (already confirmed by the save dialog).
    RecordFromOlaDialog(TavrinEditFrame* frame, const wxString& path);
    ~RecordFromOlaDialog() override;

    // How often the growing recording is drawn and the status told.
    static constexpr int kRefreshMs = 500;

    wxTextCtrl* GetUniversesField() const { return m_universes; }
    wxButton* GetStartButton() const { return m_start; }
    wxButton* GetStopButton() const { return m_stop; }
    bool IsRecording() const { return m_recorder != nullptr; }

    // The buttons' commands, also for the tests.
    void StartRecording();
    void StopRecording();

private:
    void OnTimer(wxTimerEvent& event);
    void OnClose(wxCloseEvent& event);
    void ShowProgress();

    TavrinEditFrame* m_frame;
    wxString m_path;
    wxTextCtrl* m_universes = nullptr;
    wxButton* m_start = nullptr;
    wxButton* m_stop = nullptr;
    wxStaticText* m_status = nullptr;
    std::unique_ptr<dxLiveRecorder> m_recorder;
    wxTimer m_timer{this};
};
