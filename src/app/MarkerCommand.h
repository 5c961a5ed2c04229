// One undoable change of the markers, for the main window's command
// processor: a drag, a typed time, a nudge or Select All.
#pragma once

#include <wx/cmdproc.h>

#include "dxShowPanelMarkers.h"

class dxShowPanel;

class MarkerCommand : public wxCommand {
public:
    MarkerCommand(dxShowPanel* panel, const wxString& name, const dxMarkerPair& before,
                  const dxMarkerPair& after);

    // Sets the markers after the change (again, for a change the panel has
    // already shown), or back to those before it.
    bool Do() override;
    bool Undo() override;

    const dxMarkerPair& Before() const { return m_before; }
    const dxMarkerPair& After() const { return m_after; }

private:
    dxShowPanel* m_panel;
    dxMarkerPair m_before;
    dxMarkerPair m_after;
};
