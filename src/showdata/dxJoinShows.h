// Shows built from pieces of shows: pieces joined end to end, a show with a
// stretch cut out, and (a join of one piece) the excerpt.
#pragma once

#include <cstdint>
#include <vector>

#include <wx/string.h>

#include "dxAtomicFile.h"

class dxShowFile;

// The stretch [start, end) of a show; no time when start >= end.
struct dxShowPiece {
    const dxShowFile* show = nullptr;
    uint32_t start = 0;
    uint32_t end = 0;

    uint32_t Length() const { return start < end ? end - start : 0; }
};

// Writes the pieces one after another as one show, as long as all of them
// together, that plays at every moment of a piece what the piece's source
// plays at the matching time:
// - the first piece opens as an excerpt does, with four raw frames setting
//   every channel to the level standing at its start (unset ones to 0);
// - every later piece opens, at the time the pieces before it end, with one
//   record per universe holding the levels its source has at its start: a
//   raw frame when all 512 are set, otherwise a compressed frame of those
//   that are, so a channel its source has not set yet keeps the level the
//   pieces before left it (a show cannot unset a channel);
// - the records of [start, end) follow as they are, the first re-timed from
//   the piece's start. A record that its file cut off is written as a
//   compressed frame of exactly the levels a replay applies from it.
// Pieces of no time add nothing; with no time at all the file is empty.
// Written through dxAtomicFile: failures are logged, false then, and any
// file already at `path` is untouched.
bool dxJoinShows(const wxString& path, const std::vector<dxShowPiece>& pieces,
                 dxReplaceMode mode = dxReplaceMode::Replace);

// The show without [start, end), both clamped to its length: [0, start)
// joined to [end, length). The whole show unchanged (a whole save) when the
// stretch holds no time; an empty file when it is the whole show.
bool dxSaveShowWithout(const dxShowFile& show, const wxString& path, uint32_t start, uint32_t end,
                       dxReplaceMode mode = dxReplaceMode::Replace);
