// The main window's Play menu and File > Record from OLA...: the show played
// to olad from the player's thread while a timer moves the playhead, and the
// record dialog's growing recording shown in the view.
#include <algorithm>

#include <wx/log.h>
#include <wx/menu.h>
#include <wx/statusbr.h>

#include "EditRules.h"
#include "RecordFromOlaDialog.h"
#include "TavrinEditFrame.h"
#include "dxLivePlayer.h"
#include "dxOlaLink.h"
#include "dxShowPanel.h"
#include "dxShowViewGeometry.h"

wxMenu* TavrinEditFrame::CreatePlayMenu() {
    wxMenu* playMenu = new wxMenu;
    playMenu->Append(ID_PLAY, "&Play Selection\tSpace",
                     "Play the selection to olad, or stop playing");
    playMenu->Append(ID_PLAY_LOOP, "&Loop Selection\tShift+Space",
                     "Play the selection to olad again and again");
    playMenu->Append(ID_PLAY_STOP, "&Stop\tEsc", "Stop playing");
    return playMenu;
}

void TavrinEditFrame::SetUpLive() {
    Bind(
        wxEVT_MENU,
        [this](wxCommandEvent&) {
            if (IsPlaying()) {
                StopPlaying();
            } else {
                StartPlaying(false);
            }
        },
        ID_PLAY);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { StartPlaying(true); }, ID_PLAY_LOOP);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { StopPlaying(); }, ID_PLAY_STOP);
    Bind(wxEVT_MENU, &TavrinEditFrame::OnRecordFromOla, this, ID_RECORD_FROM_OLA);
    // GTK does not take plain Space or Esc as menu accelerators, so the
    // window takes them before the view, which has no use for them.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        const int code = event.GetKeyCode();
        const int modifiers = event.GetModifiers();
        if (wxWindow::FindFocus() != m_showPanel ||
            (modifiers != wxMOD_NONE && modifiers != wxMOD_SHIFT)) {
            event.Skip();
        } else if (code == WXK_SPACE) {
            wxCommandEvent command(wxEVT_MENU, modifiers == wxMOD_SHIFT ? ID_PLAY_LOOP : ID_PLAY);
            ProcessWindowEvent(command);
        } else if (code == WXK_ESCAPE && modifiers == wxMOD_NONE) {
            StopPlaying();
        } else {
            event.Skip();
        }
    });
    // Bound by id, so the analysis timer's handler in the event table never
    // sees these ticks.
    Bind(wxEVT_TIMER, &TavrinEditFrame::OnPlayTimer, this, ID_PLAY_TIMER);
}

void TavrinEditFrame::StartPlaying(bool loop) {
    StopPlaying();
    if (!m_showLoaded || m_recordDialog != nullptr) {
        return;
    }
    dxPlayOptions options;
    const uint32_t first = m_showPanel->GetStartMarker();
    const uint32_t second = m_showPanel->GetEndMarker();
    options.start = std::min(first, second);
    options.end = first == second ? m_showFile->ShowLength() : std::max(first, second);
    options.loop = loop;
    auto sender = std::make_unique<dxOlaSender>();
    std::string error;
    if (!sender->Connect(error)) {
        wxLogError("%s", wxString::FromUTF8(error));
        wxLog::FlushActive();
        return;
    }
    // The player only reads the show; it stops before the show changes.
    m_player = std::make_unique<dxLivePlayer>(*m_showFile, options, std::move(sender));
    m_player->Start();
    m_showPanel->SetPlayhead(options.start);
    m_playTimer.Start(kPlayheadRefreshMs);
}

void TavrinEditFrame::StopPlaying() {
    if (!m_player) {
        return;
    }
    m_playTimer.Stop();
    m_player->Stop();
    const bool failed = m_player->GetState() == dxLivePlayer::State::Failed;
    const wxString reason = wxString::FromUTF8(m_player->Error());
    m_player.reset();
    m_showPanel->SetPlayhead(std::nullopt);
    m_statusBar->SetStatusText("", kStatusMessage);
    if (failed) {
        wxLogError("Playing stopped: %s", reason);
        wxLog::FlushActive();
    }
}

void TavrinEditFrame::OnPlayTimer(wxTimerEvent&) {
    if (!m_player) {
        return;
    }
    if (!m_player->Active()) {
        StopPlaying();  // at its end, or olad went (then said)
        return;
    }
    const uint32_t position = m_player->Position();
    m_showPanel->SetPlayhead(position);
    m_showPanel->FollowPlayhead();
    m_statusBar->SetStatusText("Playing " + dxFormatShowTime(position), kStatusMessage);
}

void TavrinEditFrame::OnRecordFromOla(wxCommandEvent&) {
    if (m_recordDialog != nullptr) {
        m_recordDialog->Raise();
        return;
    }
    wxString path;
    int filter = 0;
    if (!ChooseSavePath("Record from OLA into", "recording", ShowSaveFilters(), path, filter)) {
        return;
    }
    StopPlaying();
    m_recordDialog = new RecordFromOlaDialog(this, path);
    m_recordDialog->Show();
}

void TavrinEditFrame::ShowRecordingSoFar(const std::vector<uint8_t>& bytes) {
    auto growing = std::make_unique<dxShowFile>();
    if (bytes.empty() ||
        growing->LoadShowFromMemory(bytes.data(), bytes.size(), "the recording") != 0) {
        return;
    }
    // As with Open, the show shown before closes.
    StopPlaying();
    ForgetAnalysis();
    m_showFile.swap(growing);
    m_showPanel->SetShowFile(m_showFile.get());
    m_showPanel->ZoomToFit();
    growing.reset();
    m_showLoaded = false;  // nothing to play or save until it is written
    m_fileName.clear();
    SetTitle(wxString(kEditorTitle) + " - recording");
}

void TavrinEditFrame::FinishRecording(const wxString& path) {
    m_recordDialog = nullptr;
    if (!path.empty()) {
        LoadFile(path);
    } else if (!m_showLoaded) {
        ForgetAnalysis();
        m_showFile = std::make_unique<dxShowFile>();
        m_showPanel->SetShowFile(nullptr);
        SetTitle();
    }
}
