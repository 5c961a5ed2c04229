#include "dxShowEncoder.h"

#include <algorithm>

namespace {

constexpr uint32_t kU = dxShowFile::kUniverseChannels;

// The channels of a universe that a record must set (all known ones for a
// key record, otherwise those that changed) in the compressed payload's
// run and skip encoding, as dxEncodeCompressed writes it, straight from the
// level arrays: imports emit millions of these. `complete`: every channel
// of the universe has a level.
void EncodeChanged(const int16_t* now, const int16_t* written, bool key, std::vector<uint8_t>& out,
                   bool& complete) {
    out.clear();
    complete = true;
    const auto wanted = [&](uint32_t c) { return now[c] >= 0 && (key || now[c] != written[c]); };
    uint32_t position = 0;  // the decoder's channel position
    for (uint32_t c = 0; c < kU;) {
        if (now[c] < 0) {
            complete = false;
        }
        if (!wanted(c)) {
            ++c;
            continue;
        }
        uint32_t gap = c - position;
        while (gap >= 32) {
            const uint32_t blocks = std::min<uint32_t>(gap / 32, 0x1F);
            out.push_back(uint8_t(blocks));
            gap -= blocks * 32;
        }
        // A run of consecutive channels, at most 7 behind one control byte.
        const size_t control = out.size();
        out.push_back(0);
        uint32_t run = 0;
        while (c < kU && run < 7 && wanted(c)) {
            out.push_back(uint8_t(now[c]));
            ++c;
            ++run;
        }
        out[control] = uint8_t((run << 5) | gap);
        position = c;
    }
    out.push_back(0);
}

}  // namespace

dxShowEncoder::dxShowEncoder()
    : m_written(dxShowFile::kChannels, -1), m_levels(dxShowFile::kChannels, -1) {}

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
    for (uint32_t k = 0; k < stored; ++k) {
        m_levels[first + k] = levels[k];
    }
}

void dxShowEncoder::Flush() {
    if (!m_pending) {
        return;
    }
    m_pending = false;
    for (uint32_t u = 0; u < dxShowFile::kUniverses; ++u) {
        const int16_t* now = &m_levels[u * kU];
        if (std::all_of(now, now + kU, [](int16_t level) { return level < 0; })) {
            continue;  // nothing known of this universe yet
        }
        const bool keyDue = !m_keyed[u] || m_time - m_lastKey[u] >= kKeyInterval;
        if (keyDue || !std::equal(now, now + kU, &m_written[u * kU])) {
            Emit(u, keyDue);
        }
    }
}

void dxShowEncoder::Emit(uint32_t universe, bool key) {
    const uint32_t base = universe * kU;
    bool complete = true;
    std::vector<uint8_t>& compressed = m_payload;
    EncodeChanged(&m_levels[base], &m_written[base], key, compressed, complete);
    const uint32_t delta = m_time - m_builder.LastTime();
    // A raw frame sets all 512 channels, so it serves only once every level
    // of the universe is known.
    if (complete && compressed.size() >= kU) {
        std::vector<uint8_t> raw(kU);
        for (uint32_t c = 0; c < kU; ++c) {
            raw[c] = uint8_t(m_levels[base + c]);
        }
        m_builder.Raw(delta, uint8_t(universe), raw);
    } else {
        m_builder.Record(delta, uint16_t((dxShowFile::kKindCompressed << 8) | universe),
                         compressed);
    }
    ++m_records;
    std::copy(&m_levels[base], &m_levels[base] + kU, &m_written[base]);
    if (key) {
        m_keyed[universe] = true;
        m_lastKey[universe] = m_time;
    }
}

std::vector<uint8_t> dxShowEncoder::Finish(uint32_t showLength) {
    Flush();
    m_builder.End();
    if (m_builder.Area().size() > UINT32_MAX - dxShowFile::kHeaderSize) {
        m_error = "the show would be larger than 4 GiB";
        return {};
    }
    m_builder.ShowLength(showLength);
    return m_builder.Bytes();
}
