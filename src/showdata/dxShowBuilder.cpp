/*
 * Assembles a show file in memory: calls append records to the area, and the header is made only
 * when the bytes are asked for, since it depends on the area's final size. The frame calls and End
 * go through Record to RecordWithLength, the one place that appends bytes and advances the time.
 * The end record and the show length are left to the caller; without ShowLength the header says 0.
 */
#include "dxShowBuilder.h"

#include <algorithm>

#include <wx/file.h>

#include "dxShowFormat.h"

// Channels 70 and 71 at 255 and 10 become 02 46 FF 0A 00: skip two blocks of 32, then a run of two
// after a gap of 6, then the end byte.
std::vector<uint8_t> dxEncodeCompressed(const std::map<uint32_t, uint8_t>& levels) {
    std::vector<uint8_t> out;
    uint32_t position = 0;  // the decoder's channel position
    auto it = levels.begin();
    while (it != levels.end()) {
        uint32_t gap = it->first - position;
        while (gap >= 32) {
            // One skip byte covers at most 31 blocks, 992 channels, as its upper three bits must
            // stay 0. It is never 0 itself, which would end the payload.
            const uint32_t blocks = std::min<uint32_t>(gap / 32, 0x1F);
            out.push_back(uint8_t(blocks));
            gap -= blocks * 32;
        }
        // A run of consecutive channels, at most 7 behind one control byte.
        std::vector<uint8_t> run;
        uint32_t next = it->first;
        while (it != levels.end() && it->first == next && run.size() < 7) {
            run.push_back(it->second);
            ++it;
            ++next;
        }
        out.push_back(uint8_t((run.size() << 5) | gap));
        out.insert(out.end(), run.begin(), run.end());
        position = next;
    }
    out.push_back(0);
    return out;
}

dxShowBuilder& dxShowBuilder::Compressed(uint32_t delta, uint8_t universe,
                                         const std::map<uint32_t, uint8_t>& levels) {
    return Record(delta, uint16_t((dxShowFormat::kKindCompressed << 8) | universe),
                  dxEncodeCompressed(levels));
}

dxShowBuilder& dxShowBuilder::Raw(uint32_t delta, uint8_t universe,
                                  const std::vector<uint8_t>& levels) {
    // A copy, because resize also cuts input longer than 512 levels.
    std::vector<uint8_t> payload(levels);
    payload.resize(dxShowFormat::kUniverseChannels, 0);
    return Record(delta, uint16_t((dxShowFormat::kKindRaw << 8) | universe), payload);
}

dxShowBuilder& dxShowBuilder::Record(uint32_t delta, uint16_t type,
                                     const std::vector<uint8_t>& payload) {
    // The length field has 16 bits, so it matches only payloads of up to 65535 bytes.
    return RecordWithLength(delta, type, uint16_t(payload.size()), payload);
}

dxShowBuilder& dxShowBuilder::RecordWithLength(uint32_t delta, uint16_t type, uint16_t length,
                                               const std::vector<uint8_t>& payload) {
    uint8_t header[dxShowFormat::kRecordHeaderSize];
    dxWriteRecordHeader(header, delta, length, type);
    m_area.insert(m_area.end(), header, header + sizeof header);
    m_area.insert(m_area.end(), payload.begin(), payload.end());
    m_time += delta;
    return *this;
}

dxShowBuilder& dxShowBuilder::End(uint32_t delta) {
    return Record(delta, 0, {});
}

dxShowBuilder& dxShowBuilder::ShowLength(uint32_t ms) {
    m_showLength = ms;
    return *this;
}

std::vector<uint8_t> dxShowBuilder::Bytes() const {
    std::vector<uint8_t> bytes(dxShowFormat::kHeaderSize + m_area.size());
    dxShowHeader::ForArea(uint32_t(m_area.size()), m_showLength).Write(bytes.data());
    std::copy(m_area.begin(), m_area.end(), bytes.begin() + dxShowFormat::kHeaderSize);
    return bytes;
}

// Stops at the first step that fails. An existing file is overwritten, and a failed close counts
// as a failure too.
bool dxShowBuilder::WriteTo(const wxString& path) const {
    const std::vector<uint8_t> bytes = Bytes();
    wxFile file;
    return file.Create(path, true) && file.Write(bytes.data(), bytes.size()) == bytes.size() &&
           file.Close();
}
