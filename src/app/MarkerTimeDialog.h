// The dialog of Edit > Set Start Marker... and Set End Marker...: a time in
// any form `tavrin-show` takes, refused with its reason shown in the dialog.
#pragma once

#include <cstdint>

#include <wx/dialog.h>

class wxStaticText;
class wxTextCtrl;

class MarkerTimeDialog : public wxDialog {
public:
    // `which` names the marker ("Start", "End"); `current` is its time now.
    MarkerTimeDialog(wxWindow* parent, const wxString& which, uint32_t current,
                     uint32_t showLength);

    // Reads the typed time on OK; false, with the reason shown beside the
    // field, keeps the dialog open.
    bool TransferDataFromWindow() override;

    uint32_t GetTime() const { return m_time; }
    wxTextCtrl* GetTimeField() const { return m_field; }
    // The reason the last typed time was refused, empty when none.
    wxString GetError() const;

private:
    wxTextCtrl* m_field = nullptr;
    wxStaticText* m_error = nullptr;
    uint32_t m_showLength = 0;
    uint32_t m_time = 0;
};
