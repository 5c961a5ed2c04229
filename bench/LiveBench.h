// tavrin-bench --live: the player's timing through a real olad, measured with
// the recorder.
#pragma once

#include <cstdint>

#include <wx/string.h>

// Plays the first `minutes` of the show at `showPath` to olad on universes
// 1 to 4 while the recorder takes them back, and prints the lateness of
// each level change against its time in the show and the drift between the
// first and the last minute. Without olad it says so and skips (exit 0).
// Returns the exit code.
int MeasureLive(const wxString& showPath, uint32_t minutes, bool json);
