// Where a player sends its frames: olad in the programs (dxOlaSender), a
// list of what arrived when in the tests of the player's timing.
#pragma once

#include <cstdint>
#include <string>

class dxFrameOutput {
public:
    virtual ~dxFrameOutput() = default;
    // Called on the player's thread only. False, with the reason, ends the
    // playback.
    virtual bool Send(uint32_t olaUniverse, const uint8_t* levels, uint32_t count,
                      std::string& error) = 0;
};
