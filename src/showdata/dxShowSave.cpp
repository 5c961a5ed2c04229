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

// One read() or write() moves at most about 2 GiB on Linux, and an area may
// be up to 4 GiB: move it in pieces.
constexpr size_t kIoChunk = size_t(1) << 30;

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
        const bool wordsFit = m_header.DeclaredAreaSize() == m_recordsSize &&
                              (m_recordsSize == 0 || m_header.dataOffset == kHeaderSize);
        dxShowHeader header = m_header;
        if (!wordsFit) {
            header.dataEnd = kHeaderSize + m_recordsSize;
            header.dataOffset = kHeaderSize;
        }
        unsigned char headerBytes[kHeaderSize];
        header.Write(headerBytes);
        if (uint64_t(kHeaderSize) + m_recordsSize > UINT32_MAX) {
            wxLogError("Cannot save the show to '%s': it is too large for a show file.", path);
            return false;
        }
        out.Write(headerBytes, sizeof headerBytes);
        out.Write(m_records.get(), m_recordsSize);
    } else if (start < end) {
        // The snapshot replay comes first: the checkpoints it leaves behind
        // shorten the two searches.
        dxShowFileChannelWalker walker(this, kChannels);
        walker.GetTime(std::min(start, m_header.showLength));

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
        dxShowHeader::ForArea(kExcerptOverhead - kHeaderSize + copied, end - start).Write(&head[0]);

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
