/*
 * Keeps the marker times from both sides of a change, so Do and Undo set absolute times and can be
 * repeated without drift.
 */
#include "MarkerCommand.h"

#include "dxShowPanel.h"

MarkerCommand::MarkerCommand(dxShowPanel* panel, const wxString& name, const dxMarkers& before,
                             const dxMarkers& after)
    : wxCommand(true, name), m_panel(panel), m_before(before), m_after(after) {}

bool MarkerCommand::Do() {
    m_panel->SetMarkers(m_after.start, m_after.end);
    return true;
}

bool MarkerCommand::Undo() {
    m_panel->SetMarkers(m_before.start, m_before.end);
    return true;
}
