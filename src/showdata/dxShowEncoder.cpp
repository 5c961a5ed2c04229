#include "dxShowEncoder.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "dxHugePages.h"
#include "dxShowFormat.h"

namespace {

constexpr uint32_t kU = dxShowFile::kUniverseChannels;
constexpr uint32_t kWords = kU / 64;
constexpr size_t kPieceBytes = size_t(8) << 20;

// The channels of a universe whose levels differ between `a` and `b`, 16 at
// a time where the processor allows: most of a universe stands still from
// one frame to the next.
void DifferenceMask(const uint8_t* a, const uint8_t* b, uint64_t* mask) {
    for (uint32_t w = 0; w < kWords; ++w) {
        uint64_t bits = 0;
#if defined(__SSE2__)
        for (uint32_t k = 0; k < 4; ++k) {
            const uint32_t at = w * 64 + k * 16;
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + at));
            const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + at));
            const uint32_t same = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y)));
            bits |= uint64_t(~same & 0xFFFFu) << (k * 16);
        }
#else
        for (uint32_t k = 0; k < 64; ++k) {
            bits |= uint64_t(a[w * 64 + k] != b[w * 64 + k]) << k;
        }
#endif
        mask[w] = bits;
    }
}

bool Any(const uint64_t* mask) {
    uint64_t any = 0;
    for (uint32_t w = 0; w < kWords; ++w) {
        any |= mask[w];
    }
    return any != 0;
}

}  // namespace

dxShowEncoder::dxShowEncoder()
    : m_levels(dxShowFile::kChannels + 8),
      m_written(dxShowFile::kChannels),
      m_known(dxShowFile::kChannels),
      m_writtenKnown(dxShowFile::kChannels) {}

void dxShowEncoder::Set(uint32_t time, uint32_t first, const uint8_t* levels, uint32_t count) {
    if (m_pending && time != m_time) {
        Flush();
    }
    m_time = time;
    m_pending = true;
    if (first >= dxShowFile::kChannels) {
        return;
    }
    const uint32_t stored = std::min(count, dxShowFile::kChannels - first);
    if (stored == 0) {
        return;
    }
    std::memcpy(&m_levels[first], levels, stored);
    for (uint32_t u = first / kU; u < dxShowFile::kUniverses && u * kU < first + stored; ++u) {
        if (m_knownCount[u] == kU) {
            continue;  // the usual case: every level of the universe known
        }
        const uint32_t to = std::min(first + stored, (u + 1) * kU);
        for (uint32_t c = std::max(first, u * kU); c < to; ++c) {
            if (!m_known[c]) {
                m_known[c] = 1;
                ++m_knownCount[u];
                m_newlyKnown[u] = true;
            }
        }
    }
}

void dxShowEncoder::Flush() {
    if (!m_pending) {
        return;
    }
    m_pending = false;
    for (uint32_t u = 0; u < dxShowFile::kUniverses; ++u) {
        if (m_knownCount[u] == 0) {
            continue;  // nothing known of this universe yet
        }
        const uint32_t base = u * kU;
        const bool key = !m_keyed[u] || m_time - m_lastKey[u] >= kKeyInterval;
        ChannelMask wanted;
        if (m_knownCount[u] == kU && !m_newlyKnown[u]) {
            // The usual case: every level known, before and now; a record
            // sets the changed ones, or all of them when a key is due.
            DifferenceMask(&m_levels[base], &m_written[base], wanted);
            if (key) {
                std::fill(wanted, wanted + kWords, ~uint64_t(0));
            } else if (!Any(wanted)) {
                continue;
            }
        } else {
            // Known channels that changed or that the last record left
            // unknown (all known ones for a key).
            std::fill(wanted, wanted + kWords, 0);
            for (uint32_t c = 0; c < kU; ++c) {
                const uint32_t at = base + c;
                if (m_known[at] && (key || !m_writtenKnown[at] || m_levels[at] != m_written[at])) {
                    wanted[c / 64] |= uint64_t(1) << (c % 64);
                }
            }
            if (!key && !Any(wanted)) {
                continue;
            }
        }
        Emit(u, wanted);
        if (key) {
            m_keyed[u] = true;
            m_lastKey[u] = m_time;
        }
    }
}

size_t dxShowEncoder::EncodeChanged(uint32_t universe, const ChannelMask& wanted) {
    const uint8_t* now = &m_levels[universe * kU];
    const bool complete = m_knownCount[universe] == kU;
    // A raw frame sets all 512 channels, so it serves only once every level
    // of the universe is known, and then whenever it is no larger.
    const size_t limit = complete ? kU : 2 * kU;
    uint8_t* out = m_payload;
    size_t size = 0;
    uint32_t position = 0;  // the decoder's channel position
    uint64_t carry = 0;     // the word before ended in a wanted channel
    for (uint32_t w = 0; w < kWords; ++w) {
        // Each stretch of wanted channels found from where it starts, so
        // that one stretch's work does not wait on the last's.
        const uint64_t word = wanted[w];
        uint64_t starts = word & ~((word << 1) | carry);
        carry = word >> 63;
        while (starts != 0) {
            const uint32_t bit = uint32_t(__builtin_ctzll(starts));
            starts &= starts - 1;
            const uint64_t rest = ~(word >> bit);
            uint32_t length = rest != 0 ? uint32_t(__builtin_ctzll(rest)) : 64;
            for (uint32_t v = w + 1; bit + length == (v - w) * 64 && v < kWords; ++v) {
                const uint64_t next = ~wanted[v];  // the stretch goes on into the next word
                length += next != 0 ? uint32_t(__builtin_ctzll(next)) : 64;
            }
            uint32_t c = w * 64 + bit;
            // A gap of 32 or more goes in a skip byte first (gaps stay under
            // 512, so one does).
            uint32_t gap = c - position;
            out[size] = uint8_t(gap >> 5);
            size += gap >= 32 ? 1 : 0;
            gap &= 31;
            do {
                // A run of consecutive channels, at most 7 behind one
                // control byte.
                const uint32_t run = std::min<uint32_t>(length, 7);
                out[size] = uint8_t((run << 5) | gap);
                std::memcpy(out + size + 1, now + c, 8);  // both have room past the run
                size += 1 + run;
                c += run;
                length -= run;
                gap = 0;
            } while (length > 0);
            position = c;
            if (size >= limit) {
                return 0;  // only when complete: otherwise the payload stays far below
            }
        }
    }
    out[size++] = 0;
    return complete && size >= kU ? 0 : size;
}

void dxShowEncoder::Reserve(uint64_t areaBytes) {
    constexpr uint64_t kMostReserved = uint64_t(1) << 30;
    if (!m_pieces.empty() || areaBytes > kMostReserved) {
        return;  // pieces as the records come, then
    }
    const size_t bytes = size_t(dxShowFile::kHeaderSize + areaBytes + 2 * kU);
    std::vector<uint8_t> first;
    try {
        first.reserve(bytes);
    } catch (const std::bad_alloc&) {
        return;  // no such stretch of address space: pieces will do
    }
    dxPreferHugePages(first.data(), bytes);
    first.resize(dxShowFile::kHeaderSize);
    m_pieces.push_back(std::move(first));
    m_headerRoom = true;
}

void dxShowEncoder::Append(uint32_t universe, uint8_t kind, const uint8_t* payload, size_t size) {
    const size_t bytes = dxShowFormat::kRecordHeaderSize + size;
    if (m_pieces.empty() || m_pieces.back().capacity() - m_pieces.back().size() < bytes) {
        m_pieces.emplace_back();
        m_pieces.back().reserve(kPieceBytes);
        dxPreferHugePages(m_pieces.back().data(), kPieceBytes);
    }
    std::vector<uint8_t>& piece = m_pieces.back();
    uint8_t header[dxShowFormat::kRecordHeaderSize];
    dxWriteRecordHeader(header, m_time - m_lastRecordTime, uint16_t(size),
                        uint16_t((kind << 8) | universe));
    m_lastRecordTime = m_time;
    piece.insert(piece.end(), header, header + sizeof header);
    piece.insert(piece.end(), payload, payload + size);
    m_areaBytes += bytes;
}

void dxShowEncoder::Emit(uint32_t universe, const ChannelMask& wanted) {
    const uint32_t base = universe * kU;
    const size_t compressed = EncodeChanged(universe, wanted);
    if (compressed == 0) {
        Append(universe, dxShowFile::kKindRaw, &m_levels[base], kU);
    } else {
        Append(universe, dxShowFile::kKindCompressed, m_payload, compressed);
    }
    ++m_records;
    std::memcpy(&m_written[base], &m_levels[base], kU);
    if (m_newlyKnown[universe]) {
        std::memcpy(&m_writtenKnown[base], &m_known[base], kU);
        m_newlyKnown[universe] = false;
    }
}

std::vector<uint8_t> dxShowEncoder::Finish(uint32_t showLength) {
    Flush();
    uint8_t end[dxShowFormat::kRecordHeaderSize];
    dxWriteRecordHeader(end, 0, 0, 0);
    const uint64_t area = m_areaBytes + sizeof end;
    if (area > UINT32_MAX - dxShowFile::kHeaderSize) {
        m_error = "the show would be larger than 4 GiB";
        return {};
    }
    if (m_headerRoom && m_pieces.size() == 1 &&
        m_pieces[0].capacity() - m_pieces[0].size() >= sizeof end) {
        // The whole show in the room reserved for it.
        std::vector<uint8_t> bytes = std::move(m_pieces[0]);
        m_pieces.clear();
        dxShowHeader::ForArea(uint32_t(area), showLength).Write(bytes.data());
        bytes.insert(bytes.end(), end, end + sizeof end);
        return bytes;
    }
    std::vector<uint8_t> bytes;
    bytes.reserve(size_t(dxShowFile::kHeaderSize + area));
    dxPreferHugePages(bytes.data(), bytes.capacity());
    bytes.resize(dxShowFile::kHeaderSize);
    dxShowHeader::ForArea(uint32_t(area), showLength).Write(bytes.data());
    for (size_t k = 0; k < m_pieces.size(); ++k) {
        std::vector<uint8_t>& piece = m_pieces[k];
        const size_t skip = k == 0 && m_headerRoom ? dxShowFile::kHeaderSize : 0;
        bytes.insert(bytes.end(), piece.begin() + ptrdiff_t(skip), piece.end());
        std::vector<uint8_t>().swap(piece);
    }
    m_pieces.clear();
    bytes.insert(bytes.end(), end, end + sizeof end);
    return bytes;
}
