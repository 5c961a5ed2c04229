// Whether a file can be a show at all, decided from its 20-byte header and
// its length before anything else is read. Pure, so tests and the loaders
// share one rule.
//
// A recorder writes the header first and the record area behind it: the
// area begins at or after byte 20 and never beyond the end of the file, even
// when the recording was cut short (a cut-off file keeps its header and loses
// records from the end). What is refused:
//   - a file of 1 to 19 bytes: no whole header;
//   - an area that ends before it begins;
//   - in a file longer than the header, an area that begins inside the
//     header (all-zero files, executables) or beyond the end of the file
//     (text, whose header words read as huge offsets).
// A file of exactly 20 bytes is a bare header: the empty show that saving an
// empty show writes (words 1 and 2 kept as loaded, any value), or a recording
// cut right behind its header. It opens as a show without records whatever
// words 1 and 2 say, unless its area ends before it begins. An empty file is
// the empty show.
#pragma once

#include <cstdint>

#include <wx/string.h>

// The reason a file is plainly not a show ("its record area would begin at
// offset 0, inside the 20-byte header"), or an empty string when it may be
// one. `header` holds the file's first min(fileLength, 20) bytes.
wxString dxNotAShowReason(const unsigned char* header, uint64_t fileLength);

// A refusal as the user reads it: what happened first ("'x.png' is not a
// show file."), then why, on a line of its own, as a sentence of its own
// ("Its record area ends (offset 1752440943) before it begins (offset 20).").
// The tool prints both lines on one.
wxString dxRefusalMessage(const wxString& whatHappened, const wxString& why);
