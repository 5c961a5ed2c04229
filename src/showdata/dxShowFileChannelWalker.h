#pragma once

#include <cstdint>
#include <memory>

#include "dxLevelRangeTracker.h"
#include "dxShowFile.h"
// Replays the frame records of a show into channel levels. Requests for
// growing times continue from the last record applied; an earlier time
// replays from the first record. Either way the walker may restart from a
// checkpoint of the show's index that the replay would pass anyway, which
// gives the same levels, Time() and EntryIndex() as replaying every record.
//
// Records are decoded by dxForEachLevelRun and damaged areas follow the
// cursor's rule (both in dxShowFormat.h); nothing outside the area is ever
// read. Bytes too few for a record header are not applied
// and end the advance. A torn record is applied up to the area's last byte
// and is the last one applied (saves write what was applied from it). A raw frame's
// fixed 512-byte read and a compressed frame's scan that merely run on past
// their own length are clipped at the area's end without ending the advance.
class dxShowFileChannelWalker {
public:
    // Restarts from the checkpoints of the show's own index and adds none, so
    // that walkers of one unchanged show may run on several threads at once.
    dxShowFileChannelWalker(const dxShowFile* show, uint32_t count);
    // Restarts from `checkpoints` and adds those it passes: the show's own
    // index (show->Checkpoints() of a non-const show) or a cache of the
    // caller's for this show, which no other thread uses meanwhile. Null
    // gives the walker above.
    dxShowFileChannelWalker(const dxShowFile* show, uint32_t count, dxCheckpointIndex* checkpoints);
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
    // Takes over the show, index, levels and position of `other`, so that it
    // can be replayed further without moving `other`.
    void CopyFrom(const dxShowFileChannelWalker& other);

    // Level 0 to 255, or -1 when unset, without a show or out of range.
    int GetValue(uint32_t channel) const;

    uint32_t Time() const { return m_time; }
    uint32_t EntryIndex() const { return m_entryIndex; }
    uint32_t Count() const { return m_count; }

private:
    void Rewind();
    int ApplyRecord(uint32_t entryIndex);
    void Apply(const dxRecordCursor& record);
    // Apply and the advance of GetTime, telling `sink` which levels they
    // write (a sink that ignores them costs nothing).
    template <class Sink>
    void ApplyTo(const dxRecordCursor& record, Sink& sink);
    template <class Sink>
    int AdvanceTo(uint32_t time, Sink& sink, bool restartFromCheckpoints);
    dxRecordCursor Cursor(uint32_t offset) const {
        return dxRecordCursor(m_showFile->Records(), m_showFile->RecordAreaSize(), offset);
    }
    void Restore(const dxCheckpointIndex::Checkpoint& checkpoint);
    // Offset of the record behind the current one; beyond the area when the
    // current record's header does not fit.
    uint64_t NextOffset() const;

    const dxCheckpointIndex& Index() const {
        return m_checkpoints ? *m_checkpoints : m_showFile->Checkpoints();
    }

    const dxShowFile* m_showFile = nullptr;
    dxCheckpointIndex* m_checkpoints = nullptr;  // filled as well as read; may be null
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
