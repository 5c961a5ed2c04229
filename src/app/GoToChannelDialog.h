// View > Go to Channel...: asks for a channel by its name ("2.17") or its
// flat index (0 to 2047), and says inline why any other text is refused.
#pragma once

#include <cstdint>

#include <wx/dialog.h>
#include <wx/string.h>

class wxStaticText;
class wxTextCtrl;

// The channel `text` names, surrounding blanks ignored: true and `channel`
// set, or false and the reason in `error`. The rule `tavrin-show` applies to
// its --channel option.
bool ParseChannelEntry(const wxString& text, uint32_t& channel, wxString& error);

class GoToChannelDialog : public wxDialog {
public:
    explicit GoToChannelDialog(wxWindow* parent);

    // OK: keeps the dialog open with the reason shown while the text names
    // no channel.
    bool TransferDataFromWindow() override;

    uint32_t GetChannel() const { return m_channel; }
    wxTextCtrl* GetEntry() const { return m_entry; }
    // The reason shown under the entry, empty while there is none.
    wxString GetError() const;

private:
    wxTextCtrl* m_entry = nullptr;
    wxStaticText* m_error = nullptr;
    uint32_t m_channel = 0;
};
