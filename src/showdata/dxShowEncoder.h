// Turns a stream of timed channel levels (from an imported OLA show or FSEQ
// sequence) into show records: at each time, every universe whose levels
// changed gets one record holding only the changed channels, compressed or
// raw, whichever is smaller; every universe gets a key record of all its
// levels at its first time and again once 10 s have passed since its last.
#pragma once

#include <cstdint>
#include <vector>

#include <wx/string.h>

#include "dxShowFile.h"

class dxShowEncoder {
public:
    static constexpr uint32_t kKeyInterval = 10000;  // ms between key records of a universe

    dxShowEncoder();

    // Levels of flat channels [first, first + count) standing from `time` on
    // (channels past 2047 are dropped). Times must not decrease; several
    // calls at one time merge into one record per universe.
    void Set(uint32_t time, uint32_t first, const uint8_t* levels, uint32_t count);

    // Room for `areaBytes` of records, asked for before the first: a show
    // that fits is handed over by Finish without a copy. Pages are taken
    // only as records fill them, so a generous bound costs address space
    // alone.
    void Reserve(uint64_t areaBytes);

    // Writes the records still pending, the end record and the header, and
    // hands over the show's bytes (the encoder is spent).
    // Empty when the record area would pass 4 GiB; Error() then says so.
    std::vector<uint8_t> Finish(uint32_t showLength);

    const wxString& Error() const { return m_error; }
    // Records written so far, not counting the end record.
    uint64_t Records() const { return m_records; }
    uint64_t AreaBytes() const { return m_areaBytes; }

private:
    static constexpr uint32_t kU = dxShowFile::kUniverseChannels;

    // Bit c % 64 of word c / 64: channel c of a universe is set by its record.
    using ChannelMask = uint64_t[kU / 64];

    void Flush();
    void Emit(uint32_t universe, const ChannelMask& wanted);
    // The compressed payload setting the `wanted` channels of `universe` into
    // m_payload; its size, or 0 when a raw frame is no larger (every level
    // known).
    size_t EncodeChanged(uint32_t universe, const ChannelMask& wanted);
    void Append(uint32_t universe, uint8_t kind, const uint8_t* payload, size_t size);

    // The records written so far, in pieces of a few MiB: no piece is ever
    // moved as the show grows.
    std::vector<std::vector<uint8_t>> m_pieces;
    bool m_headerRoom = false;  // the first piece begins with room for the header
    uint64_t m_areaBytes = 0;
    uint32_t m_time = 0;  // time of the pending levels
    uint32_t m_lastRecordTime = 0;
    bool m_pending = false;
    uint64_t m_records = 0;
    wxString m_error;
    // The pending levels (8 bytes more, for runs copied 8 bytes at a time)
    // and those the records written so far leave; a channel counts only once
    // it is known (set at least once).
    std::vector<uint8_t> m_levels;
    std::vector<uint8_t> m_written;
    std::vector<uint8_t> m_known;
    std::vector<uint8_t> m_writtenKnown;
    // Per universe: channels known, whether that changed since its last
    // record, and whether that record left every level known.
    uint32_t m_knownCount[dxShowFile::kUniverses] = {};
    bool m_newlyKnown[dxShowFile::kUniverses] = {};
    bool m_keyed[dxShowFile::kUniverses] = {};
    uint32_t m_lastKey[dxShowFile::kUniverses] = {};
    // Two bytes a channel cover the worst run and skip encoding, with room
    // for a run written 8 bytes at a time.
    uint8_t m_payload[2 * kU + 16] = {};
};
