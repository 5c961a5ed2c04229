#include "dxShowFile.h"

#include "dxFilePath.h"

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include <wx/file.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>

namespace {

// One read() or write() moves at most about 2 GiB on Linux, and an area may
// be up to 4 GiB: move it in pieces; smaller ones while someone watches.
constexpr size_t kIoChunk = size_t(1) << 30;
constexpr size_t kWatchedChunk = size_t(8) << 20;

}  // namespace

// ---------------------------------------------------------------------------
// dxShowFile

dxShowFile::dxShowFile() {
    Clear();
}

dxShowFile::~dxShowFile() {
    Clear();
}

void dxShowFile::Clear() {
    m_headerWord0 = 0;
    m_dataEnd = 0;
    m_dataOffset = 0;
    m_showLength = 0;
    m_headerWord4 = 0;
    m_records.reset();
    m_recordsSize = 0;
    m_checkpoints.Reset();
}

int dxShowFile::LoadShow(wxString path) {
    return LoadShow(path, dxReadProgress());
}

int dxShowFile::LoadShow(wxString path, const dxReadProgress& progress) {
    Clear();

    // A folder, a pipe or a device is refused before anything is read (a
    // pipe would block, /dev/zero would never end).
    wxString reason;
    const int fd = dxOpenRegularFileForReading(path, reason);
    if (fd < 0) {
        wxLogError("Cannot open the show file '%s': %s.", path, reason);
        return -1;
    }
    wxFile file(fd);

    const wxFileOffset fileLength = file.Length();
    if (fileLength == wxInvalidOffset) {
        wxLogError("Cannot read the show file '%s'.", path);
        return -1;
    }
    if (fileLength == 0) {
        return 0;  // an empty file is the empty show
    }
    if (fileLength < wxFileOffset(kHeaderSize)) {
        wxLogError(
            "'%s' is not a show file: it holds %lld bytes, fewer than the "
            "%u-byte header.",
            path, static_cast<long long>(fileLength), kHeaderSize);
        return -1;
    }

    unsigned char header[kHeaderSize];
    if (file.Read(header, kHeaderSize) != ssize_t(kHeaderSize)) {
        wxLogError("Cannot read the header of the show file '%s'.", path);
        return -1;
    }
    const uint32_t word0 = dxReadU32(header + 0);
    const uint32_t dataEnd = dxReadU32(header + 4);
    const uint32_t dataOffset = dxReadU32(header + 8);
    const uint32_t showLength = dxReadU32(header + 12);
    const uint32_t word4 = dxReadU32(header + 16);

    if (dataEnd < dataOffset) {
        wxLogError(
            "'%s' is not a show file: its record area ends (offset %u) "
            "before it begins "
            "(offset %u).",
            path, dataEnd, dataOffset);
        return -1;
    }

    // Never allocate more than the file can supply: a recording cut off
    // mid-way loads the records that are there.
    const uint32_t declared = dataEnd - dataOffset;
    const wxFileOffset present =
        fileLength > wxFileOffset(dataOffset) ? fileLength - wxFileOffset(dataOffset) : 0;
    const uint32_t size =
        present < wxFileOffset(declared) ? static_cast<uint32_t>(present) : declared;

    dxRecordArea records;
    if (size > 0) {
        records = dxAllocateRecordArea(size);
        if (!records) {
            wxLogError("Not enough memory to load the %u-byte record area of '%s'.", size, path);
            return -1;
        }
        if (file.Seek(dataOffset, wxFromStart) == wxInvalidOffset) {
            wxLogError("Cannot seek to the record area of the show file '%s'.", path);
            return -1;
        }
        const int read = dxReadInPieces(file, records.get(), size,
                                        progress ? kWatchedChunk : kIoChunk, progress);
        if (read < 0) {
            return -1;  // stopped on request
        }
        if (read == 0) {
            wxLogError("Cannot read the record area of the show file '%s'.", path);
            return -1;
        }
    }

    m_headerWord0 = word0;
    m_dataEnd = dataEnd;
    m_dataOffset = dataOffset;
    m_showLength = showLength;
    m_headerWord4 = word4;
    m_records = std::move(records);
    m_recordsSize = size;

    if (size < declared) {
        wxLogWarning(
            "The show file '%s' is shorter than its header declares: "
            "loaded %u of %u "
            "record bytes.",
            path, size, declared);
    }
    return 0;
}

dxRecordPosition dxShowFile::LocateTime(uint32_t time) const {
    const unsigned char* area = m_records.get();
    uint32_t offset = 0;
    uint32_t absTime = 0;
    if (const dxCheckpointIndex::Checkpoint* checkpoint =
            m_checkpoints.LatestBeforeWithoutEnd(time)) {
        // Every record before it lies before `time`, fits and is no end
        // record, so the walk from the first record would reach it. Start
        // the walk there, with the time of the record before it.
        offset = checkpoint->offset;
        absTime = uint32_t(checkpoint->absTime) - dxReadU32(area + offset);
    }
    while (dxRecordHeaderFits(offset, m_recordsSize)) {
        const unsigned char* record = area + offset;
        if (dxReadU16(record + 6) == 0) {
            return {offset, absTime};  // the end record
        }
        const uint32_t recordTime = absTime + dxReadU32(record);  // wraps like the walker's
        if (recordTime >= time) {
            return {offset, recordTime};
        }
        const uint64_t next = uint64_t(offset) + kRecordHeaderSize + dxReadU16(record + 4);
        if (next > m_recordsSize) {
            // Its payload runs past the area: nothing from here on is copied.
            return {offset, recordTime};
        }
        absTime = recordTime;
        offset = static_cast<uint32_t>(next);
    }
    return {offset, absTime};
}

uint32_t dxShowFile::FindTimeFrame(uint32_t time) const {
    return LocateTime(time).offset;
}
