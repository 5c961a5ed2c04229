#include "dxShowFile.h"

#include "dxFilePath.h"
#include "dxShowFileCheck.h"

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

// Where the parser reads a show file's bytes from: the file itself (read in
// place, so a large area is never held twice) or a copy in memory.
class dxShowByteSource {
public:
    virtual ~dxShowByteSource() = default;
    // Bytes in the file; wxInvalidOffset when unknown.
    virtual wxFileOffset Length() = 0;
    // Reads `size` bytes at the current position, moving past them.
    virtual bool Read(unsigned char* data, size_t size) = 0;
    virtual bool Seek(wxFileOffset offset) = 0;
    // Reads the record area: 1 read, 0 failed, -1 stopped by a watcher.
    virtual int ReadArea(unsigned char* data, size_t size) { return Read(data, size) ? 1 : 0; }
};

namespace {

class FileSource : public dxShowByteSource {
public:
    FileSource(wxFile& file, const dxReadProgress& progress) : m_file(file), m_progress(progress) {}
    wxFileOffset Length() override { return m_file.Length(); }
    bool Read(unsigned char* data, size_t size) override {
        return dxReadInPieces(m_file, data, size, kIoChunk, dxReadProgress()) == 1;
    }
    int ReadArea(unsigned char* data, size_t size) override {
        return dxReadInPieces(m_file, data, size, m_progress ? kWatchedChunk : kIoChunk,
                              m_progress);
    }
    bool Seek(wxFileOffset offset) override {
        return m_file.Seek(offset, wxFromStart) != wxInvalidOffset;
    }

private:
    wxFile& m_file;
    const dxReadProgress& m_progress;
};

class MemorySource : public dxShowByteSource {
public:
    MemorySource(const unsigned char* data, size_t size) : m_data(data), m_size(size) {}
    wxFileOffset Length() override { return wxFileOffset(m_size); }
    bool Read(unsigned char* data, size_t size) override {
        if (m_position > m_size || m_size - m_position < size) {
            return false;
        }
        std::copy_n(m_data + m_position, size, data);
        m_position += size;
        return true;
    }
    bool Seek(wxFileOffset offset) override {
        if (offset < 0 || uint64_t(offset) > m_size) {
            return false;
        }
        m_position = size_t(offset);
        return true;
    }

private:
    const unsigned char* m_data;
    size_t m_size;
    size_t m_position = 0;
};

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
    m_header = dxShowHeader();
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
    bool notRegular = false;
    const int fd = dxOpenRegularFileForReading(path, reason, &notRegular);
    if (fd < 0) {
        wxLogError("%s", dxRefusalMessage(notRegular ? "'" + path + "' is not a show file."
                                                     : "Cannot open the show file '" + path + "'.",
                                          reason));
        return -1;
    }
    wxFile file(fd);
    FileSource source(file, progress);
    return Parse(source, path);
}

int dxShowFile::LoadShowFromMemory(const void* data, size_t size, const wxString& nameForMessages) {
    Clear();
    MemorySource source(static_cast<const unsigned char*>(data), size);
    return Parse(source, nameForMessages);
}

int dxShowFile::Parse(dxShowByteSource& source, const wxString& path) {
    const wxFileOffset fileLength = source.Length();
    if (fileLength == wxInvalidOffset) {
        wxLogError("Cannot read the show file '%s'.", path);
        return -1;
    }
    if (fileLength == 0) {
        return 0;  // an empty file is the empty show
    }

    unsigned char headerBytes[kHeaderSize] = {};
    if (fileLength >= wxFileOffset(kHeaderSize) && !source.Read(headerBytes, kHeaderSize)) {
        wxLogError("Cannot read the header of the show file '%s'.", path);
        return -1;
    }
    const wxString refusal = dxNotAShowReason(headerBytes, uint64_t(fileLength));
    if (!refusal.empty()) {
        wxLogError("%s", dxRefusalMessage("'" + path + "' is not a show file.", refusal));
        return -1;
    }
    const dxShowHeader header = dxShowHeader::Read(headerBytes);

    // Never allocate more than the file can supply: a recording cut off
    // mid-way loads the records that are there. A bare header holds none,
    // wherever its words place the area (never over the header itself).
    const bool bareHeader = fileLength == wxFileOffset(kHeaderSize);
    const uint32_t declared =
        bareHeader && header.dataOffset < kHeaderSize ? 0 : header.DeclaredAreaSize();
    const wxFileOffset present = !bareHeader && fileLength > wxFileOffset(header.dataOffset)
                                     ? fileLength - wxFileOffset(header.dataOffset)
                                     : 0;
    const uint32_t size =
        present < wxFileOffset(declared) ? static_cast<uint32_t>(present) : declared;

    dxRecordArea records;
    if (size > 0) {
        records = dxAllocateRecordArea(size);
        if (!records) {
            wxLogError("Not enough memory to load the %u-byte record area of '%s'.", size, path);
            return -1;
        }
        if (!source.Seek(header.dataOffset)) {
            wxLogError("Cannot seek to the record area of the show file '%s'.", path);
            return -1;
        }
        const int read = source.ReadArea(records.get(), size);
        if (read < 0) {
            return -1;  // stopped on request
        }
        if (read == 0) {
            wxLogError("Cannot read the record area of the show file '%s'.", path);
            return -1;
        }
    }

    m_header = header;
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
    uint32_t start = 0;
    uint32_t absTime = 0;
    if (const dxCheckpointIndex::Checkpoint* checkpoint =
            m_checkpoints.LatestBeforeWithoutEnd(time)) {
        // Every record before it lies before `time`, is whole and is no end
        // record, so the walk from the first record would reach it. Start
        // the walk there, with the time of the record before it.
        start = checkpoint->offset;
        absTime = uint32_t(checkpoint->absTime) - dxReadU32(m_records.get() + start);
    }
    dxRecordCursor record(m_records.get(), m_recordsSize, start);
    while (record.AtRecord()) {
        if (record.IsEnd()) {
            return {record.Offset(), absTime, absTime, false};
        }
        const uint32_t recordTime = absTime + record.Delta();  // wraps like the walker's
        if (recordTime >= time) {
            return {record.Offset(), recordTime, absTime, false};
        }
        if (!record.Step()) {
            // A torn record: nothing from here on can be copied.
            return {record.Offset(), recordTime, absTime, true};
        }
        absTime = recordTime;
    }
    return {record.Offset(), absTime, absTime, false};
}

uint32_t dxShowFile::FindTimeFrame(uint32_t time) const {
    return LocateTime(time).offset;
}
