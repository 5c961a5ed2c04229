/*
 * Asks for a channel and takes only text that names one. OK runs TransferDataFromWindow, which
 * hands the entry to ParseChannelEntry; a refusal puts the reason in the label under the entry and
 * keeps the dialog open, while success clears the label and stores the channel that GetChannel
 * returns.
 */
#include "GoToChannelDialog.h"

#include <string>

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "dxShowTimeParse.h"

bool ParseChannelEntry(const wxString& text, uint32_t& channel, wxString& error) {
    wxString trimmed = text;
    trimmed.Trim(true).Trim(false);
    std::string reason;
    if (!dxParseChannel(trimmed.utf8_string(), channel, reason)) {
        error = wxString::FromUTF8(reason);
        // The reason stands alone under the entry, so it is made to start with a capital.
        error[0] = wxToupper(error[0]);
        return false;
    }
    return true;
}

GoToChannelDialog::GoToChannelDialog(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "Go to Channel") {
    wxBoxSizer* column = new wxBoxSizer(wxVERTICAL);
    column->Add(new wxStaticText(this, wxID_ANY,
                                 "Channel, by name (1.1 to 4.512) or flat index (0 to 2047):"),
                0, wxALL, 10);
    m_entry = new wxTextCtrl(this, wxID_ANY);
    column->Add(m_entry, 0, wxEXPAND | wxLEFT | wxRIGHT, 10);
    // Without autoresizing, a new reason leaves the label at the width the sizer gave it.
    m_error = new wxStaticText(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                               wxST_NO_AUTORESIZE);
    m_error->SetForegroundColour(wxColour(192, 0, 0));
    column->Add(m_error, 0, wxEXPAND | wxALL, 10);
    column->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 10);
    SetSizerAndFit(column);
    // Room for the longest reason without the dialog changing size.
    SetSize(FromDIP(wxSize(560, -1)).GetWidth(), GetSize().GetHeight());
    m_entry->SetFocus();
}

bool GoToChannelDialog::TransferDataFromWindow() {
    wxString error;
    uint32_t channel = 0;
    if (!ParseChannelEntry(m_entry->GetValue(), channel, error)) {
        m_error->SetLabel(error);
        m_entry->SetFocus();
        m_entry->SelectAll();
        return false;
    }
    m_error->SetLabel(wxString());
    // Set only on success, so after a refusal m_channel still holds its earlier value, 0 at first.
    m_channel = channel;
    return true;
}

wxString GoToChannelDialog::GetError() const {
    return m_error->GetLabel();
}
