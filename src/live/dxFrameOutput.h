// Where a player sends its frames: olad in the programs (dxOlaSender), a
// list of what arrived when in the tests of the player's timing.
#pragma once

#include <cstdint>
#include <string>

class dxFrameOutput {
public:
    virtual ~dxFrameOutput() = default;
    // Called on the player's thread only. May hold the frame back until
    // Flush. False, with the reason, ends the playback.
    virtual bool Send(uint32_t olaUniverse, const uint8_t* levels, uint32_t count,
                      std::string& error) = 0;
    // Puts out what Send held back; the player calls it after the last
    // frame due at one moment.
    virtual bool Flush(std::string& /*error*/) { return true; }
};
