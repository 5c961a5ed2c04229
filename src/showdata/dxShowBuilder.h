// Builds show file bytes record by record: used by the generator of demo
// recordings and by the tests, so both speak the exact on-disk format.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <wx/string.h>

// Run/skip encoding of a compressed frame payload (always ends with 0x00).
// Keys are channel positions within the universe (0 to 511, or beyond to
// reach into the following universes); runs of up to 7 levels, gaps of any
// size as skips.
std::vector<uint8_t> dxEncodeCompressed(const std::map<uint32_t, uint8_t>& levels);

class dxShowBuilder {
public:
    // A compressed frame setting the given channels of one universe.
    dxShowBuilder& Compressed(uint32_t delta, uint8_t universe,
                              const std::map<uint32_t, uint8_t>& levels);
    // A raw frame: 512 levels (shorter input is padded with 0).
    dxShowBuilder& Raw(uint32_t delta, uint8_t universe, const std::vector<uint8_t>& levels);
    // Any record, with the payload as given and `length` its size unless
    // overridden (to build damaged records).
    dxShowBuilder& Record(uint32_t delta, uint16_t type, const std::vector<uint8_t>& payload);
    dxShowBuilder& RecordWithLength(uint32_t delta, uint16_t type, uint16_t length,
                                    const std::vector<uint8_t>& payload);
    dxShowBuilder& End(uint32_t delta = 0);
    dxShowBuilder& ShowLength(uint32_t ms);

    // Absolute time of the last record added.
    uint32_t LastTime() const { return m_time; }
    const std::vector<uint8_t>& Area() const { return m_area; }

    // Header (20, 20 + area, 20, show length, 0) followed by the area.
    std::vector<uint8_t> Bytes() const;
    bool WriteTo(const wxString& path) const;

private:
    std::vector<uint8_t> m_area;
    uint32_t m_time = 0;
    uint32_t m_showLength = 0;
};
