// The main window's Edit menu: typed marker times, Select All, snapping,
// undo and redo of every marker change; the keyboard focus; the zoom label.
#include <algorithm>

#include <wx/accel.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>

#include "EditRules.h"
#include "KeyboardShortcuts.h"
#include "MarkerCommand.h"
#include "MarkerTimeDialog.h"
#include "TavrinEditFrame.h"
#include "dxMarkerEditing.h"
#include "dxShowPanel.h"

wxMenu* TavrinEditFrame::CreateEditMenu() {
    wxMenu* editMenu = new wxMenu;
    editMenu->Append(wxID_UNDO, "&Undo\tCtrl+Z", "Undo the last marker change");
    editMenu->Append(wxID_REDO, "&Redo\tCtrl+Shift+Z", "Redo the marker change undone last");
    editMenu->AppendSeparator();
    editMenu->Append(ID_SET_START_MARKER, "Set &Start Marker...",
                     "Type the time of the start marker");
    editMenu->Append(ID_SET_END_MARKER, "Set &End Marker...", "Type the time of the end marker");
    editMenu->Append(wxID_SELECTALL, "Select &All", "Select the whole show");
    editMenu->AppendSeparator();
    editMenu->AppendCheckItem(ID_SNAP_TO_FRAMES, "S&nap Markers to Frames",
                              "Dragged markers land on the times of recorded frames");
    return editMenu;
}

void TavrinEditFrame::SetUpEditing() {
    wxMenuBar* menuBar = GetMenuBar();
    m_commands.SetEditMenu(menuBar->GetMenu(menuBar->FindMenu("Edit")));
    m_commands.SetRedoAccelerator("\tCtrl+Shift+Z");
    m_commands.Initialize();
    wxMenu* helpMenu = menuBar->GetMenu(menuBar->FindMenu("Help"));
    helpMenu->Insert(0, ID_KEYBOARD_SHORTCUTS, "&Keyboard Shortcuts", "List the keys of the view");

    // Ctrl+Y redoes too; the menu item shows Ctrl+Shift+Z.
    wxAcceleratorEntry redo(wxACCEL_CTRL, 'Y', wxID_REDO);
    SetAcceleratorTable(wxAcceleratorTable(1, &redo));

    Bind(wxEVT_MENU, &TavrinEditFrame::OnUndo, this, wxID_UNDO);
    Bind(wxEVT_MENU, &TavrinEditFrame::OnRedo, this, wxID_REDO);
    Bind(wxEVT_MENU, &TavrinEditFrame::OnSetMarker, this, ID_SET_START_MARKER);
    Bind(wxEVT_MENU, &TavrinEditFrame::OnSetMarker, this, ID_SET_END_MARKER);
    Bind(wxEVT_MENU, &TavrinEditFrame::OnSelectAll, this, wxID_SELECTALL);
    Bind(wxEVT_MENU, &TavrinEditFrame::OnSnapToFrames, this, ID_SNAP_TO_FRAMES);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { KeyboardShortcutsDialog(this).ShowModal(); },
        ID_KEYBOARD_SHORTCUTS);
    m_showPanel->Bind(dxEVT_SHOW_MARKERS, &TavrinEditFrame::OnPanelMarkers, this);

    // Every menu command, from the menu bar or a shortcut, leaves the
    // keyboard with the view once it and any dialog it showed are done.
    Bind(wxEVT_MENU, [this](wxCommandEvent& event) {
        event.Skip();
        CallAfter(&TavrinEditFrame::FocusView);
    });
    // The slider takes the keyboard only while the user holds it with the
    // mouse: a release gives it back to the view.
    m_zoomSlider->Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& event) {
        event.Skip();
        CallAfter(&TavrinEditFrame::FocusView);
    });
    FocusView();
}

void TavrinEditFrame::FocusView() {
    if (FindFocus() != m_showPanel) {
        m_showPanel->SetFocus();
    }
}

void TavrinEditFrame::ShowChanged() {
    m_commands.ClearCommands();
    m_commands.SetMenuStrings();
    const wxString folder = wxFileName(m_fileName).GetPath();
    if (!folder.empty()) {
        m_lastFolder = folder;
    }
    FocusView();
}

void TavrinEditFrame::ShowZoom(int position) {
    // Painted with the view when the toolkit next paints, never at once
    // (Update): that would paint the view once per input, and a slider
    // painted before the toolkit has placed its knob anew keeps showing the
    // old knob.
    m_zoomSlider->SetValue(position);
    m_zoomLabel->SetLabel(dxZoomLabel(dxZoomTimePerPixel(position)));
}

void TavrinEditFrame::FitZoomLabel() {
    // As wide as the widest zoom text in the label's own font, so that no
    // zoom is cut short and the row never moves: a label that followed its
    // text would lay the row out again at every zoom.
    const wxString shown = m_zoomLabel->GetLabel();
    m_zoomLabel->SetLabel(dxWidestText(dxZoomLabels(), [this](const wxString& text) {
        return m_zoomLabel->GetTextExtent(text).GetWidth();
    }));
    m_zoomLabel->InvalidateBestSize();
    const wxSize widest = m_zoomLabel->GetBestSize();
    m_zoomLabel->SetLabel(shown);
    m_zoomLabel->SetMinSize(widest);
    Layout();
}

void TavrinEditFrame::ChangeMarkers(const wxString& name, uint32_t start, uint32_t end) {
    const dxMarkers before =
        dxOrderedMarkers(m_showPanel->GetStartMarker(), m_showPanel->GetEndMarker());
    const dxMarkers after = dxOrderedMarkers(start, end);
    if (dxSameMarkerTimes(before, after)) {
        return;
    }
    m_commands.Submit(new MarkerCommand(m_showPanel, name, before, after));
}

void TavrinEditFrame::OnUndo(wxCommandEvent&) {
    m_commands.Undo();
}

void TavrinEditFrame::OnRedo(wxCommandEvent&) {
    m_commands.Redo();
}

void TavrinEditFrame::OnSetMarker(wxCommandEvent& event) {
    const bool start = event.GetId() == ID_SET_START_MARKER;
    const uint32_t current = start ? m_showPanel->GetStartMarker() : m_showPanel->GetEndMarker();
    MarkerTimeDialog dialog(this, start ? "Start" : "End", current, m_showFile->ShowLength());
    if (dialog.ShowModal() != wxID_OK) {
        return;
    }
    // A start typed past the end marker (or an end before the start) puts
    // the markers in order, as a drag across the other marker does; the user
    // is told, and the view goes to the typed time, now the other marker's.
    const uint32_t typed = dialog.GetTime();
    const uint32_t other = start ? m_showPanel->GetEndMarker() : m_showPanel->GetStartMarker();
    const bool swapped = start ? typed > other : typed < other;
    if (start) {
        ChangeMarkers("Set Start Marker", typed, other);
    } else {
        ChangeMarkers("Set End Marker", other, typed);
    }
    if (swapped) {
        if (start) {
            m_showPanel->GoToEndMarker();
        } else {
            m_showPanel->GoToStartMarker();
        }
        m_statusBar->SetStatusText(MarkerSwapNote(start, typed, other), kStatusMessage);
        m_showPanel->ForgetPointerReadout();
    }
}

void TavrinEditFrame::OnSelectAll(wxCommandEvent&) {
    ChangeMarkers("Select All", 0, m_showFile->ShowLength());
}

void TavrinEditFrame::OnSnapToFrames(wxCommandEvent& event) {
    m_showPanel->SetSnapToRecords(event.IsChecked());
}

void TavrinEditFrame::OnPanelMarkers(wxCommandEvent&) {
    // The panel shows the change already; Submit runs Do, which sets the same
    // markers again.
    m_commands.Submit(
        new MarkerCommand(m_showPanel, "Move Marker", m_showPanel->GetMarkersBeforeChange(),
                          {m_showPanel->GetStartMarker(), m_showPanel->GetEndMarker()}));
}

bool TavrinEditFrame::ChooseSavePath(const wxString& message, const wxString& part,
                                     const std::vector<FileFilter>& filters, wxString& path,
                                     int& filter) {
    const wxString openShow = m_showLoaded ? m_fileName : wxString();
    wxFileDialog dialog(
        this, message, DialogFolder(openShow, m_lastFolder),
        SuggestedFileName(openShow, part, filters.empty() ? wxString() : filters[0].extension),
        FileDialogWildcard(filters), wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK) {
        return false;
    }
    const wxString chosen = ChosenPath(dialog);
    filter = ChosenFilter(dialog);
    const wxString extension =
        filter >= 0 && size_t(filter) < filters.size() ? filters[size_t(filter)].extension : "";
    path = CompleteExtension(chosen, extension);
    if (path.empty()) {
        return false;
    }
    if (path != chosen && wxFileExists(path)) {
        // The dialog asked about the name as typed, not about this one.
        wxMessageDialog ask(
            this,
            wxString::Format("%s already exists. Replace it?", wxFileName(path).GetFullName()),
            wxTheApp->GetAppDisplayName(), wxYES_NO | wxNO_DEFAULT | wxICON_WARNING);
        if (ask.ShowModal() != wxID_YES) {
            return false;
        }
    }
    m_lastFolder = wxFileName(path).GetPath();
    return true;
}
