// The show file format: a 20-byte header of five little-endian words and a
// record area of timed frame records. Every reader and writer of show bytes
// goes through the header value, the record cursor and the frame decoder
// defined here.
//
// Frame record: delta (u32, ms since the previous record), length (u16,
// payload bytes), type (u16: high byte kind, low byte universe), payload.
// Kinds: 0x11 compressed frame, 0x12 raw frame (512 levels), anything else
// carries no levels. A type word of 0 is the end record.
#pragma once

#include <cstdint>

// Little-endian field access. Callers check bounds first.
inline uint32_t dxReadU32(const unsigned char* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint16_t dxReadU16(const unsigned char* p) {
    return uint16_t(p[0] | (p[1] << 8));
}
inline void dxWriteU32(unsigned char* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}
inline void dxWriteU16(unsigned char* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

// The format's sizes and codes, each defined here once. dxShowFile derives
// from this, so dxShowFile::kChannels and dxShowFormat::kChannels are the
// same constant.
struct dxShowFormat {
    static constexpr uint32_t kHeaderSize = 20;
    static constexpr uint32_t kRecordHeaderSize = 8;
    static constexpr uint32_t kUniverseChannels = 512;
    static constexpr uint32_t kUniverses = 4;
    // Channels a show stores levels for: 4 universes of 512.
    static constexpr uint32_t kChannels = kUniverses * kUniverseChannels;
    static constexpr uint8_t kKindCompressed = 0x11;
    static constexpr uint8_t kKindRaw = 0x12;
    // A compressed frame's decoder stops looking for a control byte once
    // this many payload bytes have been consumed; levels behind a control
    // byte read just before the limit are still taken.
    static constexpr uint32_t kCompressedScanLimit = 600;
    // Header, snapshot frames and end record of every excerpt: 20 + 4 * 520 + 8.
    static constexpr uint32_t kExcerptOverhead =
        kHeaderSize + kUniverses * (kRecordHeaderSize + kUniverseChannels) + kRecordHeaderSize;
};

// The five header words in file order.
struct dxShowHeader {
    uint32_t word0 = 0;
    uint32_t dataEnd = 0;     // file offset where the record area ends
    uint32_t dataOffset = 0;  // file offset where the record area begins
    uint32_t showLength = 0;  // ms
    uint32_t word4 = 0;

    // Reads dxShowFormat::kHeaderSize bytes.
    static dxShowHeader Read(const unsigned char* bytes) {
        return {dxReadU32(bytes), dxReadU32(bytes + 4), dxReadU32(bytes + 8), dxReadU32(bytes + 12),
                dxReadU32(bytes + 16)};
    }
    // Writes dxShowFormat::kHeaderSize bytes.
    void Write(unsigned char* bytes) const {
        dxWriteU32(bytes, word0);
        dxWriteU32(bytes + 4, dataEnd);
        dxWriteU32(bytes + 8, dataOffset);
        dxWriteU32(bytes + 12, showLength);
        dxWriteU32(bytes + 16, word4);
    }
    // The header every new file gets: the area of `areaSize` bytes right
    // behind it, words 0 and 4 as 20 and 0.
    static dxShowHeader ForArea(uint32_t areaSize, uint32_t showLength) {
        return {dxShowFormat::kHeaderSize, dxShowFormat::kHeaderSize + areaSize,
                dxShowFormat::kHeaderSize, showLength, 0};
    }

    // Bytes of record area the header declares (a loaded header never has
    // dataEnd below dataOffset).
    uint32_t DeclaredAreaSize() const { return dataEnd - dataOffset; }

    bool operator==(const dxShowHeader& o) const {
        return word0 == o.word0 && dataEnd == o.dataEnd && dataOffset == o.dataOffset &&
               showLength == o.showLength && word4 == o.word4;
    }
    bool operator!=(const dxShowHeader& o) const { return !(*this == o); }
};

// Writes a record's 8-byte header.
inline void dxWriteRecordHeader(unsigned char* p, uint32_t delta, uint16_t length, uint16_t type) {
    dxWriteU32(p, delta);
    dxWriteU16(p + 4, length);
    dxWriteU16(p + 6, type);
}

// A position in a record area, read with every byte checked against the
// area's size.
//
// The rule for damaged areas, the same for every reader:
// - A record is at the cursor only when its whole 8-byte header lies inside
//   the area; fewer bytes left than that are no record (AtRecord false).
// - A record whose declared payload runs past the area is torn: its payload
//   is what the area holds of it, and it is the last record of the area
//   (Step refuses to leave it).
class dxRecordCursor {
public:
    dxRecordCursor(const unsigned char* area, uint32_t size, uint32_t offset = 0)
        : m_area(area), m_size(size), m_offset(offset) {}

    uint32_t Offset() const { return m_offset; }
    uint32_t AreaSize() const { return m_size; }
    bool AtRecord() const {
        return m_offset < m_size && m_size - m_offset >= dxShowFormat::kRecordHeaderSize;
    }

    // The fields of the record at the cursor; only while AtRecord().
    const unsigned char* Header() const { return m_area + m_offset; }
    uint32_t Delta() const { return dxReadU32(Header()); }
    uint16_t Length() const { return dxReadU16(Header() + 4); }
    uint16_t Type() const { return dxReadU16(Header() + 6); }
    uint8_t Kind() const { return uint8_t(Type() >> 8); }
    uint8_t Universe() const { return uint8_t(Type() & 0xFF); }
    bool IsEnd() const { return Type() == 0; }

    const unsigned char* Payload() const { return Header() + dxShowFormat::kRecordHeaderSize; }
    // Bytes from the payload's start to the end of the area, whatever the
    // record's length says.
    uint32_t BytesToAreaEnd() const { return m_size - m_offset - dxShowFormat::kRecordHeaderSize; }
    // The payload's length clipped to the area.
    uint32_t PayloadSize() const {
        const uint32_t left = BytesToAreaEnd();
        return Length() < left ? Length() : left;
    }
    // Where the record behind this one would begin: past the area for a torn
    // record.
    uint64_t NextOffset() const {
        return uint64_t(m_offset) + dxShowFormat::kRecordHeaderSize + Length();
    }
    bool Torn() const { return NextOffset() > m_size; }

    // Moves behind the record at the cursor (which may leave no record
    // there). False, without moving, for a torn record.
    bool Step() {
        const uint64_t next = NextOffset();
        if (next > m_size) {
            return false;
        }
        m_offset = uint32_t(next);
        return true;
    }

private:
    const unsigned char* m_area;
    uint32_t m_size;
    uint32_t m_offset;
};

// The levels a frame record sets: the decoding rules every replay shares.
// Tells `visitor` of each run of n channels from `first` (universe u starts
// at channel u * 512) that the record sets to levels[0] to levels[n - 1], in
// the record's order. Only channels below `channels` are reported: a run is
// cut there, and one that starts at or beyond it is left out.
// - visitor.Run(first, n, levels) hears of most runs;
// - visitor.WideRun(first, n, levels) of a compressed frame's run (n is 0
//   to 7) when seven bytes can be read from `levels` and the seven channels
//   from `first` lie below `channels`: it may read and write all seven in
//   one go, with no loop of 0 to 7 steps, as long as it keeps the channels
//   past the first n as they were.
//
// A compressed frame (kind 0x11) is a list of control bytes, each followed
// by the levels it sets: 0 ends the list; 0x01 to 0x1F skip 32 channels
// per unit; above that, the low five bits skip channels and the high three
// give the levels that follow. A raw frame (kind 0x12) sets its universe's
// 512 channels in one run. Other kinds set nothing.
//
// Payload reads go by the area, not by the record's length: a raw frame
// reads 512 levels and a compressed one scans up to its limit even past a
// shorter length, and both stop at the area's end, so a torn record sets
// what the area holds of it.
template <class Visitor>
inline void dxForEachLevelRun(const dxRecordCursor& record, uint32_t channels, Visitor& visitor) {
    const uint8_t kind = record.Kind();
    const uint32_t base = uint32_t(record.Universe()) * dxShowFormat::kUniverseChannels;
    if (base >= channels) {
        return;
    }
    const unsigned char* payload = record.Payload();
    const uint32_t available = record.BytesToAreaEnd();
    if (kind == dxShowFormat::kKindCompressed) {
        const uint32_t scanEnd = available < dxShowFormat::kCompressedScanLimit
                                     ? available
                                     : dxShowFormat::kCompressedScanLimit;
        uint32_t p = 0;
        uint32_t channel = base;
        while (p < scanEnd) {
            const uint8_t control = payload[p++];
            if (control == 0) {
                break;
            }
            if (control < 0x20) {
                channel += uint32_t(control & 0x1F) * 32;
                continue;
            }
            channel += control & 0x1F;
            // The levels behind a control byte are read even past the scan
            // limit, but never past the area.
            const uint32_t wanted = uint32_t(control >> 5);
            const uint32_t readable = available - p;
            const uint32_t n = wanted < readable ? wanted : readable;
            if (readable >= 7 && channel + 7 <= channels) {
                visitor.WideRun(channel, n, payload + p);
            } else if (channel < channels) {
                visitor.Run(channel, n < channels - channel ? n : channels - channel, payload + p);
            }
            p += n;
            channel += n;
        }
    } else if (kind == dxShowFormat::kKindRaw) {
        const uint32_t levels = available < dxShowFormat::kUniverseChannels
                                    ? available
                                    : dxShowFormat::kUniverseChannels;
        const uint32_t n = levels < channels - base ? levels : channels - base;
        if (n > 0) {
            visitor.Run(base, n, payload);
        }
    }
}
