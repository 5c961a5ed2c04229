// A recorded DMX512 show: a 20-byte header of five little-endian words and a
// record area of timed frame records, held in memory exactly as on disk.
//
// Frame record: delta (u32, ms since the previous record), length (u16,
// payload bytes), type (u16: high byte kind, low byte universe), payload.
// Kinds: 0x11 compressed frame, 0x12 raw frame (512 levels), anything else
// carries no levels. A type word of 0 is the end record.
#pragma once

#include <cstdint>
#include <memory>

#include <wx/string.h>

#include "dxAtomicFile.h"
#include "dxCheckpointIndex.h"
#include "dxLevelRangeTracker.h"
#include "dxRecordBuffer.h"

class dxShowFile;

// Where a show time falls in the record area.
struct dxRecordPosition {
    uint32_t offset = 0;   // first record at or after the time (or where the walk stopped)
    uint32_t absTime = 0;  // absolute time of the record at offset, when one is there
};

class dxShowFile {
public:
    static constexpr uint32_t kHeaderSize = 20;
    static constexpr uint32_t kRecordHeaderSize = 8;
    static constexpr uint32_t kUniverseChannels = 512;
    static constexpr uint32_t kUniverses = 4;
    static constexpr uint32_t kChannels = kUniverses * kUniverseChannels;  // 2048
    static constexpr uint8_t kKindCompressed = 0x11;
    static constexpr uint8_t kKindRaw = 0x12;
    // Header, snapshot frames and end record of every excerpt: 20 + 4 * 520 + 8.
    static constexpr uint32_t kExcerptOverhead = 2108;

    dxShowFile();
    ~dxShowFile();
    dxShowFile(const dxShowFile&) = delete;
    dxShowFile& operator=(const dxShowFile&) = delete;

    void Clear();

    // 0 when loaded, -1 when refused (the show is then empty). Every refusal
    // and every shortened load is reported through wxLog, naming the file.
    int LoadShow(wxString path);
    // The same, reading the record area in pieces and telling `progress`
    // after each; when it asks to stop, the show is left empty and -1 comes
    // back without a message.
    int LoadShow(wxString path, const dxReadProgress& progress);

    uint32_t ShowLength() const { return m_showLength; }

    // Bytes of record area held in memory. Usually word 1 minus word 2; less
    // when the file ended before the area its header declares.
    uint32_t RecordAreaSize() const { return m_recordsSize; }
    const unsigned char* Records() const { return m_records.get(); }

    // Offset of the first frame record whose absolute time is at or after
    // `time`. Stops at the end record, and at a record that does not fit in
    // the area; with neither, gives the record area size.
    uint32_t FindTimeFrame(uint32_t time) const;
    dxRecordPosition LocateTime(uint32_t time) const;

    // The checkpoint index that walkers fill as they replay this show and
    // restart from. It caches replay results, not show content, so it may
    // change behind a const show; Clear and every load drop it. A spacing of
    // 0 turns it off, leaving the plain replay from the first record.
    void SetCheckpointSpacing(uint32_t bytes) { m_checkpoints.SetSpacing(bytes); }
    dxCheckpointIndex& Checkpoints() const { return m_checkpoints; }

    // end 0: the whole show; start < end: the excerpt [start, end) opening
    // with a snapshot of all levels at start; otherwise an empty file.
    // Written through dxAtomicFile: failures are logged, false then, and
    // any file already at `path` is untouched; KeepExisting never replaces
    // a file, even one that appears while the show is written.
    bool SaveShow(wxString path, uint32_t start, uint32_t end,
                  dxReplaceMode mode = dxReplaceMode::Replace) const;

    // Header words in file order; public because the walker and the tools
    // read them directly.
    uint32_t m_headerWord0 = 0;
    uint32_t m_dataEnd = 0;
    uint32_t m_dataOffset = 0;
    uint32_t m_showLength = 0;
    uint32_t m_headerWord4 = 0;

    dxRecordArea m_records;  // the record area; null when empty
    uint32_t m_recordsSize = 0;

private:
    mutable dxCheckpointIndex m_checkpoints;
};

// Replays the frame records of a show into channel levels. Requests for
// growing times continue from the last record applied; an earlier time
// replays from the first record. Either way the walker may restart from a
// checkpoint of the show's index that the replay would pass anyway, which
// gives the same levels, Time() and EntryIndex() as replaying every record.
//
// Damaged areas: nothing outside the area is ever read. A record whose
// 8-byte header does not fit is not applied and ends the advance. A record
// whose declared length runs past the area is applied up to the area's last
// byte and is the last one applied (excerpts never copy it). A raw frame's
// fixed 512-byte read and a compressed frame's scan that merely run on past
// their own length are clipped at the area's end without ending the advance.
class dxShowFileChannelWalker {
public:
    dxShowFileChannelWalker(const dxShowFile* show, uint32_t count);
    ~dxShowFileChannelWalker() = default;
    dxShowFileChannelWalker(const dxShowFileChannelWalker&) = delete;
    dxShowFileChannelWalker& operator=(const dxShowFileChannelWalker&) = delete;

    // Applies the record at entryIndex on top of the current levels.
    // 0 applied, 1 nothing applied (no show, or no whole record header there).
    int SetEntryIndex(uint32_t entryIndex);

    // Levels of every record whose absolute time is strictly below `time`
    // (the first record always). -1 without a show or for a time beyond the
    // show length, which then applies nothing.
    int GetTime(uint32_t time);
    // GetTime that reports every level written on the way to `tracker`. It
    // replays every record between the current time and `time`, never
    // restarting from a checkpoint past one of them. An earlier time replays
    // from the first record, reporting the records after the first.
    int GetTime(uint32_t time, dxLevelRangeTracker& tracker);
    // The levels of every channel, Count() of them; null without a show.
    const int32_t* Values() const { return m_values.get(); }
    const dxShowFile* Show() const { return m_showFile; }
    // Takes over the show, levels and position of `other`, so that it can be
    // replayed further without moving `other`.
    void CopyFrom(const dxShowFileChannelWalker& other);

    // Level 0 to 255, or -1 when unset, without a show or out of range.
    int GetValue(uint32_t channel) const;

    uint32_t Time() const { return m_time; }
    uint32_t EntryIndex() const { return m_entryIndex; }
    uint32_t Count() const { return m_count; }

private:
    void Rewind();
    int ApplyRecord(uint32_t entryIndex);
    // ApplyRecord and the advance of GetTime, telling `sink` which levels
    // they write (a sink that ignores them costs nothing).
    template <class Sink>
    int ApplyRecordTo(uint32_t entryIndex, Sink& sink);
    template <class Sink>
    int AdvanceTo(uint32_t time, Sink& sink, bool restartFromCheckpoints);
    void Restore(const dxCheckpointIndex::Checkpoint& checkpoint);
    // Offset of the record behind the current one; beyond the area when the
    // current record's header does not fit.
    uint64_t NextOffset() const;

    const dxShowFile* m_showFile = nullptr;
    uint32_t m_time = 0;
    std::unique_ptr<int32_t[]> m_values;
    uint32_t m_count = 0;
    uint32_t m_entryIndex = 0;
    // True while the levels are exactly those of records 0 to m_entryIndex
    // applied in order; only then may checkpoints be read or written. A
    // SetEntryIndex out of order ends it until the next rewind.
    bool m_replayed = false;
    uint64_t m_absTime = 0;  // m_time without wrapping, while m_replayed
    bool m_endRecordPassed = false;
};

// True when a whole 8-byte record header starts at offset inside the area.
inline bool dxRecordHeaderFits(uint32_t offset, uint32_t areaSize) {
    return offset < areaSize && areaSize - offset >= dxShowFile::kRecordHeaderSize;
}

// Little-endian field access shared by every reader of show bytes. Callers
// check bounds first.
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
