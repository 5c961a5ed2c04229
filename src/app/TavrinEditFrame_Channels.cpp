// View > Only Channels in Use and View > Go to Channel... of the main window.
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/statusbr.h>

#include "GoToChannelDialog.h"
#include "TavrinEditFrame.h"
#include "dxShowPanel.h"

// Disables the item through the menu itself, so the menu need not be attached to a menu bar yet.
void TavrinEditFrame::AppendChannelCommands(wxMenu* viewMenu) {
    viewMenu->AppendSeparator();
    viewMenu->AppendCheckItem(ID_ONLY_CHANNELS_IN_USE, "Only Channels in &Use\tCtrl+U",
                              "Show only the channels that the show sets");
    viewMenu->Append(ID_GO_TO_CHANNEL, "Go to &Channel...\tCtrl+G",
                     "Scroll to a channel given by name or number");
    // Until a replay of the whole show has found the channels in use.
    viewMenu->Enable(ID_ONLY_CHANNELS_IN_USE, false);
    Bind(wxEVT_MENU, &TavrinEditFrame::OnOnlyChannelsInUse, this, ID_ONLY_CHANNELS_IN_USE);
    Bind(wxEVT_MENU, &TavrinEditFrame::OnGoToChannel, this, ID_GO_TO_CHANNEL);
}

// Copies both states from the panel, which alone holds them. The menu bar must be attached and the
// panel created before this runs.
void TavrinEditFrame::SyncChannelCommands() {
    wxMenuBar* menuBar = GetMenuBar();
    menuBar->Enable(ID_ONLY_CHANNELS_IN_USE, m_showPanel->ChannelsInUseKnown());
    menuBar->Check(ID_ONLY_CHANNELS_IN_USE, m_showPanel->ShowsOnlyChannelsInUse());
}

void TavrinEditFrame::SetChannelsInUse(const dxChannelSet& channels) {
    // The panel takes the set first, because the sync below asks it whether the channels are
    // known.
    m_showPanel->SetChannelsInUse(channels);
    SyncChannelCommands();
    m_statusBar->SetStatusText(dxChannelsInUseText(channels), kStatusChannelsInUse);
}

void TavrinEditFrame::OnOnlyChannelsInUse(wxCommandEvent& event) {
    m_showPanel->ShowOnlyChannelsInUse(event.IsChecked());
    // The toolkit has already toggled the check mark; reading it back makes it match what the
    // panel really shows.
    SyncChannelCommands();
}

void TavrinEditFrame::OnGoToChannel(wxCommandEvent&) {
    GoToChannelDialog dialog(this);
    if (dialog.ShowModal() == wxID_OK) {
        m_showPanel->GoToChannel(dialog.GetChannel());
        // Syncs again in case the jump changed whether only channels in use are shown. Cancelling
        // the dialog changes nothing.
        SyncChannelCommands();
    }
}
