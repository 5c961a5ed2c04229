/*
 * Asks for a new marker time, starting from the current one. On OK, TransferDataFromWindow passes
 * the typed text and the show length to ParseMarkerTime; a refused text leaves its reason in
 * m_error and the dialog open, an accepted one ends up in m_time for GetTime.
 */
#include "MarkerTimeDialog.h"

#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "EditRules.h"
#include "dxMarkerEditing.h"

MarkerTimeDialog::MarkerTimeDialog(wxWindow* parent, const wxString& which, uint32_t current,
                                   uint32_t showLength)
    : wxDialog(parent, wxID_ANY, "Set " + which + " Marker"),
      m_showLength(showLength),
      m_time(current) {
    wxBoxSizer* column = new wxBoxSizer(wxVERTICAL);
    column->Add(new wxStaticText(this, wxID_ANY,
                                 which + " marker now at " + dxExactShowTime(current) +
                                     "; show length " + dxExactShowTime(showLength)),
                0, wxALL, 10);
    column->Add(new wxStaticText(this, wxID_ANY,
                                 "New time: milliseconds (65325), 0h01:05.325, 1:05.325 "
                                 "or seconds (65.325)"),
                0, wxLEFT | wxRIGHT, 10);
    m_field = new wxTextCtrl(this, wxID_ANY, MarkerTimeText(current));
    column->Add(m_field, 0, wxEXPAND | wxALL, 10);
    m_error = new wxStaticText(this, wxID_ANY, "");
    m_error->SetForegroundColour(*wxRED);
    column->Add(m_error, 0, wxEXPAND | wxLEFT | wxRIGHT, 10);
    column->Add(CreateSeparatedButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 10);
    SetSizerAndFit(column);
    m_field->SetFocus();
    // With the text selected, typing replaces the current time at once.
    m_field->SelectAll();
}

bool MarkerTimeDialog::TransferDataFromWindow() {
    wxString error;
    uint32_t time = 0;
    if (!ParseMarkerTime(m_field->GetValue(), m_showLength, time, error)) {
        m_error->SetLabel(error);
        // The dialog was fitted around an empty reason, so it is laid out and fitted again to make
        // room for this one.
        Layout();
        GetSizer()->Fit(this);
        m_field->SetFocus();
        return false;
    }
    m_error->SetLabel("");
    // Until a text is accepted, m_time stays at the time given to the constructor.
    m_time = time;
    return true;
}

wxString MarkerTimeDialog::GetError() const {
    return m_error->GetLabel();
}
