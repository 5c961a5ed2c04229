#include "dxShowFile.h"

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

// The decoder stops looking for a control byte once this many payload bytes
// have been consumed; levels behind a control byte read just before the
// limit are still taken.
constexpr uint32_t kCompressedScanLimit = 600;

// One read() returns at most about 2 GiB on Linux, and an area may be up to
// 4 GiB: read and write in pieces.
constexpr size_t kIoChunk = size_t(1) << 30;

bool ReadWhole(wxFile& file, unsigned char* data, size_t size) {
    for (size_t done = 0; done < size;) {
        const size_t piece = std::min(kIoChunk, size - done);
        if (file.Read(data + done, piece) != ssize_t(piece)) {
            return false;
        }
        done += piece;
    }
    return true;
}

bool WriteWhole(wxFile& file, const unsigned char* data, size_t size) {
    for (size_t done = 0; done < size;) {
        const size_t piece = std::min(kIoChunk, size - done);
        if (file.Write(data + done, piece) != piece) {
            return false;
        }
        done += piece;
    }
    return true;
}

// True when a whole 8-byte record header starts at offset inside the area.
bool HeaderFits(uint32_t offset, uint32_t areaSize) {
    return offset < areaSize && areaSize - offset >= dxShowFile::kRecordHeaderSize;
}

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
    Clear();

    wxFile file;
    if (!file.Open(path, wxFile::read)) {
        // wxFile has already logged the system's reason.
        wxLogError("Cannot open the show file '%s'.", path);
        return -1;
    }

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

    std::unique_ptr<unsigned char[]> records;
    if (size > 0) {
        records.reset(new (std::nothrow) unsigned char[size]);
        if (!records) {
            wxLogError("Not enough memory to load the %u-byte record area of '%s'.", size, path);
            return -1;
        }
        if (file.Seek(dataOffset, wxFromStart) == wxInvalidOffset) {
            wxLogError("Cannot seek to the record area of the show file '%s'.", path);
            return -1;
        }
        if (!ReadWhole(file, records.get(), size)) {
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
    while (HeaderFits(offset, m_recordsSize)) {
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

namespace {

// Writes a new file beside the target and renames it over the target only
// when everything was written and flushed, so a failure at any point leaves
// what was at the target untouched and no temporary file behind.
class AtomicFileWriter {
public:
    explicit AtomicFileWriter(const wxString& path)
        : m_path(path), m_target(AbsoluteTarget(path)) {}
    ~AtomicFileWriter() { Abandon(); }

    bool Open() {
        // One look at the target answers every question about it.
        struct stat existing;
        const bool exists = stat(m_target.fn_str(), &existing) == 0;
        if (exists && S_ISDIR(existing.st_mode)) {
            wxLogError("Cannot save the show to '%s': a folder of that name exists.", m_path);
            return false;
        }
        // A rename would put a plain file in place of a device or a pipe.
        if (exists && !S_ISREG(existing.st_mode)) {
            wxLogError("Cannot save the show to '%s': it is not a regular file.", m_path);
            return false;
        }
        if (!exists) {
            const wxString folder = wxFileName(m_target).GetPath();
            if (!folder.empty() && !wxDirExists(folder)) {
                if (wxFileExists(folder)) {
                    wxLogError("Cannot save the show to '%s': '%s' is a file, not a folder.",
                               m_path, folder);
                } else {
                    wxLogError("Cannot save the show to '%s': the folder '%s' does not exist.",
                               m_path, folder);
                }
                return false;
            }
        }
        // Replacing a file the user may not write to would get round its
        // protection: the rename only needs the folder to be writable.
        if (exists && access(m_target.fn_str(), W_OK) != 0) {
            wxLogError("Cannot save the show to '%s': the file is read-only.", m_path);
            return false;
        }
        unsigned long error = 0;
        {
            // Its own message says only that a temporary name failed; the
            // reason goes into ours instead.
            wxLogNull quiet;
            m_tempPath = wxFileName::CreateTempFileName(m_target + ".", &m_file);
            error = wxSysErrorCode();
        }
        if (m_tempPath.empty() || !m_file.IsOpened()) {
            const wxString reason = wxSysErrorMsgStr(error);
            m_tempPath.clear();
            wxLogError("Cannot save the show to '%s': the file cannot be created there (%s).",
                       m_path, reason);
            return false;
        }
        // mkstemp gives 0600; a saved show gets the target's permissions, or
        // those of any new file.
        mode_t mode;
        if (exists) {
            mode = existing.st_mode & 07777;
        } else {
            const mode_t mask = umask(0);
            umask(mask);
            mode = 0666 & ~mask;
        }
        if (fchmod(m_file.fd(), mode) != 0) {
            wxLogWarning("The saved show '%s' may not get the permissions it should have.", m_path);
        }
        // Root saving someone else's file keeps it theirs. Anyone else cannot
        // give a file away; theirs is then the saver's, as a new file is.
        if (exists && (existing.st_uid != geteuid() || existing.st_gid != getegid())) {
            const int kept = fchown(m_file.fd(), existing.st_uid, existing.st_gid);
            (void)kept;
        }
        return true;
    }

    bool Write(const void* data, size_t size) {
        if (m_failed || size == 0) {
            return !m_failed;
        }
        if (!WriteWhole(m_file, static_cast<const unsigned char*>(data), size)) {
            m_failed = true;
        }
        return !m_failed;
    }

    bool Commit() {
        if (!m_failed && !m_file.Flush()) {
            m_failed = true;
        }
        if (m_file.IsOpened() && !m_file.Close()) {
            m_failed = true;
        }
        if (m_failed) {
            wxLogError("Cannot save the show to '%s': writing the file failed.", m_path);
            Abandon();
            return false;
        }
        // rename() replaces the target in one step; wxRenameFile would fall
        // back to copying over it in place, which is what must not happen.
        if (rename(m_tempPath.fn_str(), m_target.fn_str()) != 0) {
            wxLogError("Cannot save the show to '%s': the file cannot be replaced.", m_path);
            Abandon();
            return false;
        }
        m_tempPath.clear();
        return true;
    }

private:
    // The temporary file must sit in the target's own folder, so the rename
    // cannot cross file systems: a bare name would put it in the system's
    // temporary folder.
    static wxString AbsoluteTarget(const wxString& path) {
        wxFileName target(ResolveLink(path));
        target.MakeAbsolute();
        return target.GetFullPath();
    }

    // Saving through a symbolic link writes the file it points to and keeps
    // the link, as writing the file in place would.
    static wxString ResolveLink(const wxString& path) {
        struct stat link;
        if (lstat(path.fn_str(), &link) != 0 || !S_ISLNK(link.st_mode)) {
            return path;
        }
        char* resolved = realpath(path.fn_str(), nullptr);
        if (resolved == nullptr) {
            return path;  // a dangling link is replaced like any missing file
        }
        wxString target = wxString::FromUTF8(resolved);
        free(resolved);
        return target;
    }

    void Abandon() {
        if (m_file.IsOpened()) {
            m_file.Close();
        }
        if (!m_tempPath.empty()) {
            wxRemoveFile(m_tempPath);
            m_tempPath.clear();
        }
    }

    wxString m_path;    // as the user named it, for messages
    wxString m_target;  // the file that is replaced
    wxString m_tempPath;
    wxFile m_file;
    bool m_failed = false;
};

}  // namespace

bool dxShowFile::SaveShow(wxString path, uint32_t start, uint32_t end) const {
    AtomicFileWriter out(path);
    if (!out.Open()) {
        return false;
    }

    if (end == 0) {
        // The record area goes right behind the header. Words 1 and 2 are
        // kept as loaded when they already describe that; otherwise (an area
        // that began elsewhere, a file cut short) they are rewritten so the
        // saved file loads back to the same show.
        const bool wordsFit = m_dataEnd - m_dataOffset == m_recordsSize &&
                              (m_recordsSize == 0 || m_dataOffset == kHeaderSize);
        unsigned char header[kHeaderSize];
        dxWriteU32(header + 0, m_headerWord0);
        dxWriteU32(header + 4, wordsFit ? m_dataEnd : kHeaderSize + m_recordsSize);
        dxWriteU32(header + 8, wordsFit ? m_dataOffset : kHeaderSize);
        dxWriteU32(header + 12, m_showLength);
        dxWriteU32(header + 16, m_headerWord4);
        if (uint64_t(kHeaderSize) + m_recordsSize > UINT32_MAX) {
            wxLogError("Cannot save the show to '%s': it is too large for a show file.", path);
            return false;
        }
        out.Write(header, sizeof header);
        out.Write(m_records.get(), m_recordsSize);
    } else if (start < end) {
        // The snapshot replay comes first: the checkpoints it leaves behind
        // shorten the two searches.
        dxShowFileChannelWalker walker(this, kChannels);
        walker.GetTime(std::min(start, m_showLength));

        const dxRecordPosition first = LocateTime(start);
        const uint32_t endOffset = FindTimeFrame(end);
        const uint32_t copied = endOffset - first.offset;
        if (copied > UINT32_MAX - kExcerptOverhead) {
            wxLogError(
                "Cannot save the show to '%s': the excerpt is too large for a "
                "show file.",
                path);
            return false;
        }

        // Header, then one raw frame per universe holding the levels that
        // stand at start (or at the show's end for a start beyond it), then
        // the first copied record's header: all in one write.
        const size_t snapshotEnd =
            kHeaderSize + kUniverses * (kRecordHeaderSize + kUniverseChannels);
        std::vector<unsigned char> head(snapshotEnd + (copied > 0 ? kRecordHeaderSize : 0));
        dxWriteU32(&head[0], kHeaderSize);
        dxWriteU32(&head[4], kExcerptOverhead + copied);
        dxWriteU32(&head[8], kHeaderSize);
        dxWriteU32(&head[12], end - start);
        dxWriteU32(&head[16], 0);

        unsigned char* frame = &head[kHeaderSize];
        for (uint32_t universe = 0; universe < kUniverses; ++universe) {
            dxWriteU32(frame, 0);
            dxWriteU16(frame + 4, kUniverseChannels);
            dxWriteU16(frame + 6, uint16_t((kKindRaw << 8) | universe));
            for (uint32_t j = 0; j < kUniverseChannels; ++j) {
                const int level = walker.GetValue(universe * kUniverseChannels + j);
                frame[kRecordHeaderSize + j] = level < 0 ? 0 : uint8_t(level);
            }
            frame += kRecordHeaderSize + kUniverseChannels;
        }
        if (copied > 0) {
            // The first copied record's delta counted from a record that is
            // not in the excerpt; it now counts from the excerpt's start.
            std::copy_n(m_records.get() + first.offset, kRecordHeaderSize, &head[snapshotEnd]);
            dxWriteU32(&head[snapshotEnd], first.absTime - start);
        }
        out.Write(head.data(), head.size());
        if (copied > 0) {
            out.Write(m_records.get() + first.offset + kRecordHeaderSize,
                      copied - kRecordHeaderSize);
        }
        const unsigned char endRecord[kRecordHeaderSize] = {};
        out.Write(endRecord, kRecordHeaderSize);
    }
    // start >= end with end not 0: the file is left empty.

    return out.Commit();
}

// ---------------------------------------------------------------------------
// dxShowFileChannelWalker

dxShowFileChannelWalker::dxShowFileChannelWalker(const dxShowFile* show, uint32_t count)
    : m_showFile(show) {
    if (!m_showFile) {
        return;
    }
    m_values.reset(new int32_t[count]);
    m_count = count;
    Rewind();
}

void dxShowFileChannelWalker::Rewind() {
    std::fill_n(m_values.get(), m_count, -1);
    m_time = 0;
    m_entryIndex = 0;
    m_replayed = true;
    m_absTime = 0;
    m_endRecordPassed = false;
    ApplyRecord(0);
}

void dxShowFileChannelWalker::Restore(const dxCheckpointIndex::Checkpoint& checkpoint) {
    for (uint32_t channel = 0; channel < m_count; ++channel) {
        m_values[channel] = checkpoint.Level(channel);
    }
    m_entryIndex = checkpoint.offset;
    m_absTime = checkpoint.absTime;
    m_time = uint32_t(checkpoint.absTime);
    m_endRecordPassed = checkpoint.endRecordPassed;
}

uint64_t dxShowFileChannelWalker::NextOffset() const {
    const uint32_t areaSize = m_showFile->RecordAreaSize();
    if (!HeaderFits(m_entryIndex, areaSize)) {
        return uint64_t(areaSize) + 1;
    }
    return uint64_t(m_entryIndex) + dxShowFile::kRecordHeaderSize +
           dxReadU16(m_showFile->Records() + m_entryIndex + 4);
}

int dxShowFileChannelWalker::SetEntryIndex(uint32_t entryIndex) {
    const bool inOrder = m_showFile && m_replayed && entryIndex == NextOffset();
    const int result = ApplyRecord(entryIndex);
    if (result == 0 && !inOrder) {
        m_replayed = false;
    }
    return result;
}

int dxShowFileChannelWalker::ApplyRecord(uint32_t entryIndex) {
    if (!m_showFile) {
        m_time = 0;
        m_entryIndex = 0;
        return 1;
    }
    const uint32_t areaSize = m_showFile->RecordAreaSize();
    if (!HeaderFits(entryIndex, areaSize)) {
        return 1;
    }
    const unsigned char* record = m_showFile->Records() + entryIndex;
    m_entryIndex = entryIndex;
    m_time += dxReadU32(record);
    m_absTime += dxReadU32(record);

    const uint16_t type = dxReadU16(record + 6);
    if (type == 0) {
        m_endRecordPassed = true;
    }
    const uint8_t kind = uint8_t(type >> 8);
    const uint32_t base = uint32_t(type & 0xFF) * dxShowFile::kUniverseChannels;
    const unsigned char* payload = record + dxShowFile::kRecordHeaderSize;
    // Payload reads are clipped at the end of the area; a record whose
    // payload runs past it is the last one the advance can reach.
    const uint32_t available = areaSize - entryIndex - dxShowFile::kRecordHeaderSize;

    // Locals, not members: a store through m_values could otherwise alias
    // m_count and force a reload for every level.
    int32_t* const values = m_values.get();
    const uint32_t count = m_count;
    if (kind == dxShowFile::kKindCompressed) {
        const uint32_t scanEnd = std::min(kCompressedScanLimit, available);
        uint32_t p = 0;
        uint32_t channel = 0;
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
            const uint32_t levels = std::min<uint32_t>(control >> 5, available - p);
            const uint32_t first = base + channel;
            if (first + 7 <= count && available - p >= 7) {
                // A fixed seven slots with a select rather than a loop of
                // 1 to 7: no unpredictable loop exit in the hottest path.
                for (uint32_t k = 0; k < 7; ++k) {
                    values[first + k] = k < levels ? int32_t(payload[p + k]) : values[first + k];
                }
            } else {
                for (uint32_t k = 0; k < levels; ++k) {
                    if (first + k < count) {
                        values[first + k] = payload[p + k];
                    }
                }
            }
            p += levels;
            channel += levels;
        }
    } else if (kind == dxShowFile::kKindRaw) {
        const uint32_t levels = std::min(dxShowFile::kUniverseChannels, available);
        const uint32_t stored = base >= count ? 0 : std::min(levels, count - base);
        for (uint32_t j = 0; j < stored; ++j) {
            values[base + j] = payload[j];
        }
    }
    return 0;
}

int dxShowFileChannelWalker::GetTime(uint32_t time) {
    if (!m_showFile) {
        return -1;
    }
    if (m_time > time) {
        Rewind();
    }
    if (time > m_showFile->ShowLength()) {
        return -1;
    }
    dxCheckpointIndex& index = m_showFile->Checkpoints();
    if (m_replayed && m_count <= dxCheckpointIndex::kChannels) {
        // Every record up to a checkpoint whose time is below `time` lies
        // below it too (times only grow until they wrap, and a checkpoint
        // past a wrap is never below a 32-bit time): the advance would
        // replay them all, ending with the checkpoint's levels.
        const dxCheckpointIndex::Checkpoint* checkpoint = index.LatestBefore(time);
        if (checkpoint && checkpoint->offset > m_entryIndex &&
            checkpoint->offset - m_entryIndex >= index.JumpDistance()) {
            Restore(*checkpoint);
        }
    }
    // Checkpoints come from walkers that hold every stored channel and
    // replayed in order; none lies past a wrap of the show time.
    const bool records = m_replayed && m_count >= dxCheckpointIndex::kChannels && index.Enabled();
    const uint32_t areaSize = m_showFile->RecordAreaSize();
    const unsigned char* area = m_showFile->Records();
    while (HeaderFits(m_entryIndex, areaSize)) {
        const uint64_t next = uint64_t(m_entryIndex) + dxShowFile::kRecordHeaderSize +
                              dxReadU16(area + m_entryIndex + 4);
        if (next >= areaSize || !HeaderFits(uint32_t(next), areaSize)) {
            break;
        }
        if (uint32_t(m_time + dxReadU32(area + next)) >= time) {
            break;
        }
        const uint32_t previous = m_entryIndex;
        if (ApplyRecord(uint32_t(next)) != 0) {
            break;
        }
        if (records && index.OpensSlot(previous, m_entryIndex) && m_absTime <= UINT32_MAX) {
            index.Add(m_entryIndex, m_absTime, m_endRecordPassed, m_values.get());
        }
    }
    return 0;
}

int dxShowFileChannelWalker::GetValue(uint32_t channel) const {
    if (!m_values || channel >= m_count) {
        return -1;
    }
    return m_values[channel];
}
