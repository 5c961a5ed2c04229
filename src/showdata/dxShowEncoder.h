// Turns a stream of timed channel levels (from an imported OLA show or FSEQ
// sequence) into show records: at each time, every universe whose levels
// changed gets one record holding only the changed channels, compressed or
// raw, whichever is smaller; every universe gets a key record of all its
// levels at its first time and again once 10 s have passed since its last.
#pragma once

#include <cstdint>
#include <vector>

#include <wx/string.h>

#include "dxShowBuilder.h"
#include "dxShowFile.h"

class dxShowEncoder {
public:
    static constexpr uint32_t kKeyInterval = 10000;  // ms between key records of a universe

    dxShowEncoder();

    // Levels of flat channels [first, first + count) standing from `time` on
    // (channels past 2047 are dropped). Times must not decrease; several
    // calls at one time merge into one record per universe.
    void Set(uint32_t time, uint32_t first, const uint8_t* levels, uint32_t count);

    // Writes the records still pending, the end record and the header.
    // Empty when the record area would pass 4 GiB; Error() then says so.
    std::vector<uint8_t> Finish(uint32_t showLength);

    const wxString& Error() const { return m_error; }
    // Records written so far, not counting the end record.
    uint64_t Records() const { return m_records; }
    uint64_t AreaBytes() const { return m_builder.Area().size(); }

private:
    void Flush();
    void Emit(uint32_t universe, bool key);

    dxShowBuilder m_builder;
    uint32_t m_time = 0;  // time of the pending levels
    bool m_pending = false;
    uint64_t m_records = 0;
    wxString m_error;
    // Levels as the records written so far leave them (-1: never set), and
    // the pending ones on top.
    std::vector<int16_t> m_written;
    std::vector<int16_t> m_levels;
    std::vector<uint8_t> m_payload;  // the record being written, kept for its capacity
    bool m_keyed[dxShowFile::kUniverses] = {};
    uint32_t m_lastKey[dxShowFile::kUniverses] = {};
};
