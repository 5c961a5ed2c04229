// The show files of the Open Lighting Architecture's recorder: text, a first
// line "OLA Show", then frame lines "UNIVERSE L1,L2,..." (up to 512 levels,
// 0 to 255) each followed by a line with the wait in ms before the next
// frame; the wait after the last frame may be left out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <wx/string.h>

#include "dxByteSink.h"
#include "dxInputSource.h"

// True when the bytes open with the line "OLA Show".
bool dxIsOlaShow(const uint8_t* data, size_t size);
bool dxIsOlaShow(dxInputSource& input);

// The universe numbers of the frame lines, ascending, read quickly: the
// lines are not checked (dxReadOlaShow does that). Empty when `progress`,
// told the bytes read now and then, says stop.
// A read failure leaves the numbers found so far, input.Error() saying why.
std::vector<uint32_t> dxOlaUniverseNumbers(dxInputSource& input,
                                           const std::function<bool(size_t done)>& progress = {});
std::vector<uint32_t> dxOlaUniverseNumbers(const uint8_t* data, size_t size,
                                           const std::function<bool(size_t done)>& progress = {});

// One frame: its line number (from 1), universe number, time (the sum of
// the waits before it), levels, and how many bytes of the text are read.
// False stops the reading.
using dxOlaFrameSink = std::function<bool(uint32_t line, uint32_t universe, uint64_t time,
                                          const uint8_t* levels, uint32_t count, size_t done)>;

struct dxOlaReadResult {
    bool ok = false;
    bool stopped = false;  // the sink said stop
    wxString error;        // names the file and the line
    wxString warning;      // something read past or left out, when not empty
    uint64_t frames = 0;
    // Time of the last frame plus the wait after it; without that wait (as
    // the recorder writes its files), plus the file's typical frame interval,
    // so that the last frame is played for a frame's time too.
    uint64_t length = 0;
    bool trailingWait = false;  // the file gave the wait after its last frame
};

// Reads the show the way the recorder plays it back, with stricter checks
// on each line: a level over 255, more than 512 levels, a universe or wait
// that is not a whole number (a sign included), and a frame line where a
// wait belongs are errors. A trailing comma stands for one more level 0, as
// the recorder reads it; carriage returns before line ends are ignored; a
// blank line ends the show.
//
// The typical frame interval is the median of the file's waits above 0 (a
// recording of several universes holds waits of 0 between the frames of one
// moment), 25 ms when it has none.
//
// A file is read in pieces of whole lines; a line longer than a piece
// (several MiB, where a frame line takes some 2 KiB) is an error, as is a
// failed read.
dxOlaReadResult dxReadOlaShow(dxInputSource& input, const wxString& name,
                              const dxOlaFrameSink& sink);
dxOlaReadResult dxReadOlaShow(const uint8_t* data, size_t size, const wxString& name,
                              const dxOlaFrameSink& sink);

// Writes frames in time order as show text, to a sink in pieces of about a
// megabyte, or into memory.
class dxOlaShowWriter {
public:
    // Null: the text is kept in memory and taken by Finish.
    explicit dxOlaShowWriter(dxByteSink* sink = nullptr);
    // `time` must not be below the previous frame's. False once the sink
    // failed.
    bool Frame(uint32_t universe, uint64_t time, const uint8_t* levels, uint32_t count);
    // Closes the show with the wait from the last frame to `endTime`; no
    // wait line when it is 0. False when the sink failed.
    bool Close(uint64_t endTime);
    // Close, then the text, of a writer without a sink.
    std::vector<uint8_t> Finish(uint64_t endTime);
    uint64_t Frames() const { return m_frames; }

private:
    void AppendNumber(uint64_t value);
    bool Flush();

    dxByteSink* m_sink;
    dxMemorySink m_memory;
    std::vector<uint8_t> m_text;  // not yet handed to the sink
    uint64_t m_time = 0;
    uint64_t m_frames = 0;
    bool m_failed = false;
};
