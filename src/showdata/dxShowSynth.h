// Generates realistic show recordings for demos, tests and benchmarks:
// crossfades between looks, chases, flashes, static stretches, a universe
// that starts late and a raw frame of every universe now and then, with
// compressed frames holding only the channels that changed. The same
// options, seed included, always give the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include <wx/string.h>

struct dxSynthOptions {
    uint32_t seconds = 60;
    uint32_t universes = 4;  // 1 to 4
    uint32_t fps = 40;       // frames per second, 1 to 1000
    uint64_t seed = 1;
    // Every universe sends a raw frame each this many frames (its first
    // frame included); 0: compressed frames only.
    uint32_t rawEvery = 400;
};

constexpr uint32_t kSynthMaxSeconds = 4294967;  // the show length must fit 32 bits of ms
constexpr uint32_t kSynthMaxUniverses = 4;
constexpr uint32_t kSynthMaxFps = 1000;

// Empty when the options can be generated, else what is wrong with them.
wxString dxCheckSynthOptions(const dxSynthOptions& options);

// Receives the record area piece by piece, in order; false stops generating.
using dxSynthSink = std::function<bool(const uint8_t* data, size_t size)>;
// Told now and then how many of the frames are done.
using dxSynthProgress = std::function<void(uint64_t framesDone, uint64_t framesTotal)>;

struct dxSynthResult {
    bool ok = false;
    wxString error;         // why not, when !ok
    uint64_t areaSize = 0;  // bytes given to the sink
    uint64_t records = 0;   // frame records, the end record included
    uint32_t showLength = 0;
};

// Streams the record area, closed by an end record, to `sink`. The show
// length is the seconds asked for: one frame period past the last frame.
dxSynthResult dxGenerateSynthRecords(const dxSynthOptions& options, const dxSynthSink& sink,
                                     const dxSynthProgress& progress = {});

// The whole show file in memory, for tests and small fixtures; empty when
// the options are refused.
std::vector<uint8_t> dxSynthShowBytes(const dxSynthOptions& options);

// Writes the show file to `path`, replacing it only once every byte is
// written. Failures are logged through wxLog; false then.
bool dxWriteSynthShow(const wxString& path, const dxSynthOptions& options,
                      const dxSynthProgress& progress = {});
