// Invariants that must hold for any bytes handed to the show data layer,
// shared by the fuzz targets (which abort on a violation) and the unit test
// that replays every input the fuzzers ever flagged (which fails the test).
//
// Two independent models back the checks:
// - ReferenceWalker replays frame records step by step from the format's
//   rules. Where those rules would read outside the record area the
//   behaviour is the implementation's choice, so the model then declares
//   itself undefined and no level comparison is made.
// - For well-formed shows (every record fits, every payload is read inside
//   its own record, no end record before the last record, absolute times do
//   not pass 2^32) an excerpt from start to end, played at y, must show what
//   the show shows at start + y, with unset levels read as 0.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <wx/file.h>
#include <wx/filefn.h>
#include <wx/string.h>

#include "dxShowFile.h"
#include "dxShowFileChannelWalker.h"

namespace show_checks {

using Failure = std::function<void(const std::string&)>;

// The walker's algorithm restated over a plain byte area.
class ReferenceWalker {
public:
    ReferenceWalker(const unsigned char* area, uint32_t areaSize, uint32_t showLength)
        : m_area(area),
          m_size(areaSize),
          m_showLength(showLength),
          m_values(dxShowFile::kChannels) {
        Rewind();
    }

    // False once any step needed a byte outside the area.
    bool Defined() const { return m_defined; }
    uint32_t Time() const { return m_time; }
    uint32_t EntryIndex() const { return m_entryIndex; }
    const std::vector<int>& Values() const { return m_values; }

    int GetTime(uint32_t time) {
        if (m_time > time) {
            Rewind();
        }
        if (time > m_showLength) {
            return -1;
        }
        while (m_defined && m_entryIndex < m_size) {
            if (!Fits(m_entryIndex, 8)) {
                return 0;
            }
            const uint32_t next = m_entryIndex + 8 + dxReadU16(m_area + m_entryIndex + 4);
            if (next >= m_size) {
                break;
            }
            if (!Fits(next, 4)) {
                return 0;
            }
            if (uint32_t(m_time + dxReadU32(m_area + next)) >= time) {
                break;
            }
            if (Apply(next) != 0) {
                break;
            }
        }
        return 0;
    }

private:
    void Rewind() {
        std::fill(m_values.begin(), m_values.end(), -1);
        m_time = 0;
        m_entryIndex = 0;
        Apply(0);
    }

    // Marks the model undefined when [offset, offset + count) leaves the area.
    bool Fits(uint64_t offset, uint64_t count) {
        if (offset + count > m_size) {
            m_defined = false;
        }
        return m_defined;
    }

    int Apply(uint32_t entry) {
        if (entry >= m_size) {
            return 1;
        }
        if (!Fits(entry, 8)) {
            return 1;
        }
        const unsigned char* record = m_area + entry;
        m_entryIndex = entry;
        m_time += dxReadU32(record);
        const uint32_t base = uint32_t(record[6]) * 512;  // low byte of type: universe
        const uint8_t kind = record[7];
        const uint64_t payload = uint64_t(entry) + 8;
        auto set = [this, base](uint32_t position, uint8_t level) {
            if (base + position < m_values.size()) {
                m_values[base + position] = level;
            }
        };
        if (kind == 0x12) {
            if (Fits(payload, 512)) {
                for (uint32_t j = 0; j < 512; ++j) {
                    set(j, m_area[payload + j]);
                }
            }
        } else if (kind == 0x11) {
            uint32_t p = 0, c = 0;
            while (p < 600) {
                if (!Fits(payload + p, 1)) {
                    return 0;
                }
                const uint8_t b = m_area[payload + p++];
                if (b == 0) {
                    break;
                }
                if (b < 0x20) {
                    c += uint32_t(b & 0x1F) * 32;
                    continue;
                }
                c += b & 0x1F;
                for (uint32_t n = b >> 5; n > 0; --n) {
                    if (!Fits(payload + p, 1)) {
                        return 0;
                    }
                    set(c++, m_area[payload + p++]);
                }
            }
        }
        return 0;
    }

    const unsigned char* m_area;
    uint32_t m_size;
    uint32_t m_showLength;
    std::vector<int> m_values;
    uint32_t m_time = 0;
    uint32_t m_entryIndex = 0;
    bool m_defined = true;
};

struct RecordInfo {
    uint32_t offset;
    uint64_t absTime;  // not wrapped
};

// The chain of records from offset 0, as far as whole record headers go;
// at most `limit` of them.
inline std::vector<RecordInfo> RecordChain(const unsigned char* area, uint32_t size,
                                           size_t limit = SIZE_MAX) {
    std::vector<RecordInfo> chain;
    uint64_t offset = 0, time = 0;
    while (offset + 8 <= size && chain.size() < limit) {
        time += dxReadU32(area + offset);
        chain.push_back({uint32_t(offset), time});
        offset += 8 + dxReadU16(area + offset + 4);
    }
    return chain;
}

// True when every read the decoder makes stays inside the record's own bytes.
inline bool PayloadStaysInside(const unsigned char* payload, uint32_t length, uint8_t kind) {
    if (kind == 0x12) {
        return length >= 512;
    }
    if (kind != 0x11) {
        return true;
    }
    uint32_t p = 0;
    while (p < 600) {
        if (p >= length) {
            return false;
        }
        const uint8_t b = payload[p++];
        if (b == 0) {
            return true;
        }
        if (b >= 0x20) {
            p += b >> 5;
            if (p > length) {
                return false;
            }
        }
    }
    return true;
}

inline bool WellFormed(const dxShowFile& show) {
    const unsigned char* area = show.Records();
    const uint32_t size = show.RecordAreaSize();
    uint64_t offset = 0, time = 0;
    while (offset < size) {
        if (offset + 8 > size) {
            return false;
        }
        const unsigned char* record = area + offset;
        const uint32_t length = dxReadU16(record + 4);
        const uint64_t next = offset + 8 + length;
        time += dxReadU32(record);
        if (next > size || time > UINT32_MAX) {
            return false;
        }
        if (dxReadU16(record + 6) == 0 && next != size) {
            return false;  // an end record before the last record
        }
        if (!PayloadStaysInside(record + 8, length, record[7])) {
            return false;
        }
        offset = next;
    }
    return true;
}

inline std::string Describe(const char* what, uint64_t a, uint64_t b) {
    std::ostringstream text;
    text << what << " (" << a << ", " << b << ")";
    return text.str();
}

inline bool WriteFileBytes(const wxString& path, const unsigned char* data, size_t size) {
    wxFile file;
    return file.Create(path, true) && file.Write(data, size) == size && file.Close();
}

inline std::vector<unsigned char> ReadFileBytes(const wxString& path) {
    wxFile file;
    std::vector<unsigned char> bytes;
    if (file.Open(path)) {
        bytes.resize(size_t(file.Length()));
        if (file.Read(bytes.data(), bytes.size()) != ssize_t(bytes.size())) {
            bytes.clear();
        }
    }
    return bytes;
}

// Header word 4 carries no meaning, so the fuzz inputs use its low byte to
// choose a checkpoint spacing small enough for their few records; 0 keeps
// the default.
inline void UseInputCheckpointSpacing(dxShowFile& show) {
    if (const uint32_t spacing = show.Header().word4 & 0xFF) {
        show.SetCheckpointSpacing(spacing);
    }
}

// Asks `walker` for every time in `requests` and compares it with a fresh
// reference model after every request.
inline void WalkAndCompare(const dxShowFile& show, dxShowFileChannelWalker& walker,
                           const std::vector<uint32_t>& requests, const Failure& fail) {
    const uint32_t size = show.RecordAreaSize();
    const uint32_t length = show.ShowLength();
    ReferenceWalker reference(show.Records(), size, length);
    for (uint32_t t : requests) {
        const int result = walker.GetTime(t);
        const int expected = reference.GetTime(t);
        if (result != (t > length ? -1 : 0)) {
            fail(Describe("GetTime result disagrees with the show length", t, length));
        }
        // One pass over the levels: each in range, and equal to the model's
        // where the model is defined.
        const bool compare = reference.Defined();
        bool differs = false;
        for (uint32_t c = 0; c < dxShowFile::kChannels; ++c) {
            const int level = walker.GetValue(c);
            if (level < -1 || level > 255) {
                fail(Describe("level out of range", c, uint64_t(level)));
            }
            differs = differs || (compare && level != reference.Values()[c]);
        }
        if (walker.GetValue(dxShowFile::kChannels) != -1) {
            fail("a channel beyond the count has a level");
        }
        if (!compare) {
            continue;  // the record area ends inside a record: no model to compare
        }
        if (result != expected || walker.Time() != reference.Time() ||
            walker.EntryIndex() != reference.EntryIndex()) {
            fail(Describe("walker position differs from the reference at time", t,
                          walker.EntryIndex()));
        }
        if (differs) {
            fail(Describe("walker levels differ from the reference at time", t,
                          walker.EntryIndex()));
        }
    }
}

// Asks walkers for a spread of times: 0, around every record's time, the
// show length and beyond; one walker forward then backward, filling the
// show's index, and a second one, which restarts from the checkpoints the
// first left, backward then forward.
inline void CheckWalk(dxShowFile& show, const Failure& fail) {
    const uint32_t length = show.ShowLength();
    std::vector<uint32_t> times = {0, 1, length, length + 1, UINT32_MAX};
    for (const RecordInfo& r : RecordChain(show.Records(), show.RecordAreaSize(), 16)) {
        const uint32_t t = uint32_t(r.absTime);
        times.insert(times.end(), {t - 1, t, t + 1});
    }
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());
    std::vector<uint32_t> requests(times);
    requests.insert(requests.end(), times.rbegin(), times.rend());
    {
        dxShowFileChannelWalker walker(&show, dxShowFile::kChannels, &show.Checkpoints());
        WalkAndCompare(show, walker, requests, fail);
    }
    std::reverse(requests.begin(), requests.end());
    dxShowFileChannelWalker again(&show, dxShowFile::kChannels);
    WalkAndCompare(show, again, requests, fail);
}

// Loads a show from bytes in memory; false when it is refused.
inline bool LoadBytes(dxShowFile& show, const unsigned char* bytes, size_t byteCount) {
    return show.LoadShowFromMemory(bytes, byteCount, "input.show") == 0;
}

// Loads `bytes` as a show file and walks it: a refused load leaves an empty
// show, an accepted one holds exactly the file's record bytes.
inline void CheckLoadAndWalk(const unsigned char* bytes, size_t byteCount, const Failure& fail) {
    dxShowFile show;
    if (!LoadBytes(show, bytes, byteCount)) {
        if (show.RecordAreaSize() != 0 || show.Records() != nullptr || show.ShowLength() != 0) {
            fail("a refused load left a show behind");
        }
        return;
    }
    const uint32_t size = show.RecordAreaSize();
    const dxShowHeader& header = show.Header();
    if ((size != 0) != (show.Records() != nullptr) || size > header.dataEnd - header.dataOffset ||
        (size != 0 && uint64_t(header.dataOffset) + size > byteCount)) {
        fail(Describe("record area does not match the header and the file", size, byteCount));
        return;
    }
    if (size != 0 &&
        !std::equal(show.Records(), show.Records() + size, bytes + header.dataOffset)) {
        fail("the record area holds other bytes than the file");
    }
    UseInputCheckpointSpacing(show);
    CheckWalk(show, fail);
}

inline uint32_t Word(const std::vector<unsigned char>& bytes, size_t index) {
    return dxReadU32(&bytes[4 * index]);
}

// FindTimeFrame and SaveShow at start and end on a loaded show: the offsets
// are record boundaries, the saved file has the declared layout and loads
// back, its levels match the show's, and the show itself is untouched.
inline void CheckExcerpt(const dxShowFile& show, uint32_t start, uint32_t end, const wxString& dir,
                         const Failure& fail) {
    const uint32_t size = show.RecordAreaSize();
    const unsigned char* area = show.Records();
    const std::vector<unsigned char> areaBefore(area, area + size);
    const dxShowHeader& words = show.Header();
    const uint32_t header[5] = {words.word0, words.dataEnd, words.dataOffset, words.showLength,
                                words.word4};

    // Offsets FindTimeFrame may give: a record start, or the end of the chain.
    const std::vector<RecordInfo> chain = RecordChain(area, size);
    std::vector<uint32_t> boundaries;
    for (const RecordInfo& r : chain) {
        boundaries.push_back(r.offset);
    }
    const uint64_t chainEnd =
        chain.empty()
            ? 0
            : chain.back().offset + 8 + uint64_t(dxReadU16(area + chain.back().offset + 4));
    if (chainEnd <= size) {
        boundaries.push_back(uint32_t(chainEnd));
    }
    const uint32_t startOffset = show.FindTimeFrame(start);
    const uint32_t endOffset = show.FindTimeFrame(end);
    for (uint32_t offset : {startOffset, endOffset}) {
        if (std::find(boundaries.begin(), boundaries.end(), offset) == boundaries.end()) {
            fail(Describe("FindTimeFrame gave an offset that is no record boundary", offset, size));
            return;
        }
    }
    if (start <= end && startOffset > endOffset) {
        fail(Describe("FindTimeFrame is not monotonic", startOffset, endOffset));
    }

    const wxString path = dir + "/excerpt.show";
    if (!show.SaveShow(path, start, end)) {
        fail(Describe("SaveShow failed", start, end));
        return;
    }
    if (!std::equal(areaBefore.begin(), areaBefore.end(), show.Records()) ||
        show.RecordAreaSize() != size || show.Header().word0 != header[0] ||
        show.Header().dataEnd != header[1] || show.Header().dataOffset != header[2] ||
        show.Header().showLength != header[3] || show.Header().word4 != header[4]) {
        fail("saving changed the show in memory");
    }
    const std::vector<unsigned char> saved = ReadFileBytes(path);
    if (end != 0 && start >= end) {
        if (!saved.empty() || !wxFileExists(path)) {
            fail(Describe("an empty save did not leave an empty file", start, end));
        }
        return;
    }

    dxShowFile reloaded;
    if (reloaded.LoadShow(path) != 0) {
        fail(Describe("the saved file does not load", start, end));
        return;
    }
    // An empty area may keep any words 1 and 2 that describe it; otherwise
    // the area lies right behind the header and runs to the end of the file.
    const bool emptyWholeSave = end == 0 && size == 0;
    if (saved.size() < 20 || reloaded.RecordAreaSize() != saved.size() - 20 ||
        (!emptyWholeSave && (Word(saved, 1) != saved.size() || Word(saved, 2) != 20))) {
        fail(Describe("saved header does not describe the file", saved.size(), start));
        return;
    }
    if (end == 0) {
        if (reloaded.ShowLength() != show.ShowLength() || reloaded.Header().word0 != header[0] ||
            reloaded.Header().word4 != header[4] || reloaded.RecordAreaSize() != size ||
            !std::equal(areaBefore.begin(), areaBefore.end(), reloaded.Records())) {
            fail("a whole save does not load back to the same show");
        }
        return;
    }

    // Excerpt: header, four raw snapshot frames, the copied records, the
    // torn record they stop at rewritten when it lies in [start, end), an
    // end record.
    const uint32_t copied = endOffset - startOffset;
    const dxRecordCursor stop(area, size, endOffset);
    const bool tornInside = stop.AtRecord() && stop.Torn() && !stop.IsEnd() &&
                            show.LocateTime(end).tornBefore && !show.LocateTime(start).tornBefore;
    const uint64_t rewritten =
        tornInside && saved.size() >= dxShowFile::kExcerptOverhead + uint64_t(copied) + 8
            ? saved.size() - dxShowFile::kExcerptOverhead - copied
            : 0;
    if (tornInside) {
        const unsigned char* record = &saved[2100 + copied];
        if (rewritten < 9 || dxReadU16(record + 4) != rewritten - 8 ||
            dxReadU16(record + 6) != (0x1100 | stop.Universe())) {
            fail(Describe("a torn record inside the excerpt is not rewritten", endOffset,
                          rewritten));
            return;
        }
    }
    if (saved.size() != dxShowFile::kExcerptOverhead + copied + rewritten || Word(saved, 0) != 20 ||
        Word(saved, 3) != end - start || Word(saved, 4) != 0 ||
        reloaded.ShowLength() != end - start) {
        fail(Describe("excerpt header or size is wrong", saved.size(), copied));
        return;
    }
    for (uint32_t u = 0; u < 4; ++u) {
        const unsigned char* frame = &saved[20 + 520 * u];
        if (dxReadU32(frame) != 0 || dxReadU16(frame + 4) != 512 ||
            dxReadU16(frame + 6) != 0x1200 + u) {
            fail(Describe("snapshot frame header is wrong", u, dxReadU16(frame + 6)));
        }
    }
    if (copied > 0) {
        if (!std::equal(area + startOffset + 4, area + endOffset, &saved[2104])) {
            fail(Describe("copied records differ from the show", startOffset, endOffset));
        }
        uint32_t recordTime = 0;  // wrapped absolute time of the first copied record
        for (const RecordInfo& r : chain) {
            if (r.offset == startOffset) {
                recordTime = uint32_t(r.absTime);
            }
        }
        if (dxReadU32(&saved[2100]) != uint32_t(recordTime - start)) {
            fail(Describe("first copied delta is not counted from start", recordTime, start));
        }
    }
    const std::vector<RecordInfo> savedChain = RecordChain(&saved[20], uint32_t(saved.size() - 20));
    if (savedChain.empty() || savedChain.back().offset != saved.size() - 28 ||
        !std::all_of(saved.end() - 8, saved.end(), [](unsigned char b) { return b == 0; })) {
        fail("the excerpt's records do not chain to a closing end record");
    }
    for (size_t i = 0; i + 1 < savedChain.size(); ++i) {
        if (dxReadU16(&saved[20 + savedChain[i].offset + 6]) == 0) {
            fail(Describe("the excerpt holds an end record before its last", i, 0));
        }
    }

    // The snapshot holds the levels standing at start (at the show's end for
    // a later start).
    ReferenceWalker original(area, size, show.ShowLength());
    original.GetTime(std::min(start, show.ShowLength()));
    if (original.Defined()) {
        for (uint32_t c = 0; c < dxShowFile::kChannels; ++c) {
            const int expected = std::max(original.Values()[c], 0);
            if (saved[20 + (c / 512) * 520 + 8 + c % 512] != expected) {
                fail(Describe("snapshot level is wrong for channel", c, expected));
                break;
            }
        }
    }

    // Played from its beginning, a well-formed show's excerpt shows at y
    // what the show shows at start + y.
    if (!WellFormed(show) || start >= show.ShowLength()) {
        return;
    }
    const uint32_t last = std::min(end, show.ShowLength());
    std::vector<uint32_t> times = {start + 1, last};
    for (const RecordInfo& r : RecordChain(area, size, 32)) {
        if (r.absTime > start && r.absTime <= last) {
            times.push_back(uint32_t(r.absTime));
        }
        if (r.absTime >= start && r.absTime < last) {
            times.push_back(uint32_t(r.absTime + 1));
        }
    }
    for (uint32_t t : times) {
        ReferenceWalker inShow(area, size, show.ShowLength());
        ReferenceWalker inExcerpt(reloaded.Records(), reloaded.RecordAreaSize(),
                                  reloaded.ShowLength());
        inShow.GetTime(t);
        inExcerpt.GetTime(t - start);
        std::vector<int> expected = inShow.Values();
        for (int& level : expected) {
            level = std::max(level, 0);
        }
        if (!inExcerpt.Defined() || inExcerpt.Values() != expected) {
            fail(Describe("excerpt levels differ from the show's at time", t, start));
            return;
        }
    }
}

}  // namespace show_checks
