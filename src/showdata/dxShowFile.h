// A recorded DMX512 show: the header and the record area, held in memory
// exactly as in the file (the format itself is in dxShowFormat.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include <wx/string.h>

#include "dxAtomicFile.h"
#include "dxCheckpointIndex.h"
#include "dxRecordBuffer.h"
#include "dxShowFormat.h"

class dxShowFile;
class dxShowByteSource;

// Where a show time falls in the record area.
struct dxRecordPosition {
    uint32_t offset = 0;   // first record at or after the time (or where the walk stopped)
    uint32_t absTime = 0;  // absolute time of the record at offset, when one is there
    // Absolute time of the record before offset (0 when there is none).
    uint32_t previousTime = 0;
    // The walk stopped at a torn record that lies before the time: a replay
    // to the time applies what the area holds of it, but it cannot be copied.
    bool tornBefore = false;
};

class dxShowFile : public dxShowFormat {
public:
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
    // The same from the bytes of a show file held in memory (copied), with
    // the same results and messages; `nameForMessages` stands for the path.
    int LoadShowFromMemory(const void* data, size_t size, const wxString& nameForMessages);

    // The header as loaded (all zero for the empty show).
    const dxShowHeader& Header() const { return m_header; }
    uint32_t ShowLength() const { return m_header.showLength; }

    // Bytes of record area held in memory. Usually dataEnd minus dataOffset;
    // less when the file ended before the area its header declares.
    uint32_t RecordAreaSize() const { return m_recordsSize; }
    // The record area; null when empty.
    const unsigned char* Records() const { return m_records.get(); }
    dxRecordCursor FirstRecord() const { return dxRecordCursor(m_records.get(), m_recordsSize); }

    // Offset of the first frame record whose absolute time is at or after
    // `time`. Stops at the end record and at a torn record (dxShowFormat.h);
    // with neither, gives where the last whole record ends.
    uint32_t FindTimeFrame(uint32_t time) const;
    dxRecordPosition LocateTime(uint32_t time) const;

    // The checkpoint index that walkers restart from. It caches replay
    // results, not show content; Clear and every load drop it. A spacing of
    // 0 turns it off, leaving the plain replay from the first record. Only a
    // walker handed the index itself, which takes a non-const show, adds to
    // it: walkers of a const show only read it, so several threads may walk
    // one unchanged show at once.
    void SetCheckpointSpacing(uint32_t bytes) { m_checkpoints.SetSpacing(bytes); }
    const dxCheckpointIndex& Checkpoints() const { return m_checkpoints; }
    dxCheckpointIndex& Checkpoints() { return m_checkpoints; }

    // end 0: the whole show; start < end: the excerpt [start, end) opening
    // with a snapshot of all levels at start (dxJoinShows with one piece);
    // otherwise an empty file. Written through dxAtomicFile: failures are logged, false then, and
    // any file already at `path` is untouched; KeepExisting never replaces
    // a file, even one that appears while the show is written.
    bool SaveShow(wxString path, uint32_t start, uint32_t end,
                  dxReplaceMode mode = dxReplaceMode::Replace) const;

private:
    // The one parser behind both loads.
    int Parse(dxShowByteSource& source, const wxString& name);

    dxShowHeader m_header;
    dxRecordArea m_records;
    uint32_t m_recordsSize = 0;
    dxCheckpointIndex m_checkpoints;
};
