// One undoable change of the markers, for the main window's command
// processor: a drag, a typed time, a nudge or Select All.
#pragma once

#include <wx/cmdproc.h>

#include "dxShowMarkersEvent.h"

class dxShowPanel;

class MarkerCommand : public wxCommand {
public:
    MarkerCommand(dxShowPanel* panel, const wxString& name, const dxMarkers& before,
                  const dxMarkers& after);

    // Sets the markers after the change (again, for a change the panel has
    // already shown), or back to those before it.
    bool Do() override;
    bool Undo() override;

    const dxMarkers& Before() const { return m_before; }
    const dxMarkers& After() const { return m_after; }

private:
    dxShowPanel* m_panel;
    dxMarkers m_before;
    dxMarkers m_after;
};
