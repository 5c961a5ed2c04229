// The one way this program writes a file: a new file in the target's own
// folder, moved into place by a single rename once every byte is on the disk.
//
// - The temporary file always sits in the folder of the file that is
//   replaced (a bare name, a relative path, a symbolic link resolved first),
//   never in the system's temporary folder, so the rename cannot cross file
//   systems; there is no copy fallback.
// - Commit flushes the file (fsync), renames it over the target and flushes
//   the folder. A failure at any step leaves the target byte-identical and
//   removes the temporary file; so does a SIGINT or SIGTERM once
//   dxInstallTempFileCleanup has run.
// - Writing through a symbolic link writes the file it points to (a dangling
//   link creates its target); a replaced file keeps its permissions and, as
//   far as the writer may give it away, its owner.
// - A file without a write permission bit for the writer is not replaced,
//   for root either; a folder, pipe, socket or device at the target is
//   refused. KeepExisting never replaces a file, checked atomically by the
//   rename itself.
// - Temporary names fit in the file system's name limit.
// Every refusal and failure is logged with wxLogError, naming the path and
// giving the system's reason, and kept in Error().
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <wx/string.h>

enum class dxReplaceMode { Replace, KeepExisting };

class dxAtomicFile {
public:
    dxAtomicFile(const wxString& path, dxReplaceMode mode);
    ~dxAtomicFile();  // discards the file unless committed
    dxAtomicFile(const dxAtomicFile&) = delete;
    dxAtomicFile& operator=(const dxAtomicFile&) = delete;

    bool Open();
    // Appends; after a failure every further call fails and Commit refuses.
    bool Write(const void* data, size_t size);
    // Overwrites bytes already written (a header whose values come last).
    bool WriteAt(uint64_t offset, const void* data, size_t size);
    bool Commit();
    void Discard();

    const wxString& Error() const { return m_error; }

private:
    bool Fail(const wxString& reason);
    bool FailWithErrno(const wxString& what, int error);
    bool Rename();

    wxString m_path;  // as named, for messages
    dxReplaceMode m_mode;
    std::string m_folder;  // bytes
    std::string m_name;    // the target's name in m_folder
    std::string m_tempName;
    int m_folderFd = -1;
    int m_fd = -1;
    int m_slot = -1;  // in the cleanup registry
    bool m_failed = false;
    wxString m_error;
};

// Removes every temporary file still being written when SIGINT, SIGTERM or
// SIGHUP arrives, then lets the signal take its ordinary course. Signals the
// program was started with ignored stay ignored.
void dxInstallTempFileCleanup();
