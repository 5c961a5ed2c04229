/*
 * Opens a regular file, notes its size once and serves reads by offset against that size. Failures
 * to open are logged and leave a file opened before in place; the first failed read is kept
 * through Fail and stops all later ones. Reads carry their own offset, so they may come in any
 * order.
 */
#include "dxInputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <wx/log.h>

#include "dxFilePath.h"
#include "dxShowFileCheck.h"

dxInputFile::~dxInputFile() {
    if (m_fd >= 0) {
        close(m_fd);
    }
}

bool dxInputFile::Open(const wxString& path) {
    wxString reason;
    bool notRegular = false;
    const int fd = dxOpenRegularFileForReading(path, reason, &notRegular);
    if (fd < 0) {
        wxLogError("%s", dxRefusalMessage(notRegular ? "'" + path +
                                                           "' is neither an OLA show nor an FSEQ "
                                                           "sequence."
                                                     : "Cannot open '" + path + "'.",
                                          reason));
        return false;
    }
    struct stat info;
    if (fstat(fd, &info) != 0 || info.st_size < 0) {
        wxLogError("%s", dxRefusalMessage("Cannot read '" + path + "'.", wxSysErrorMsgStr()));
        close(fd);
        return false;
    }
    // The old descriptor is given up only after the new file has passed its checks.
    if (m_fd >= 0) {
        close(m_fd);
    }
    m_fd = fd;
    m_size = uint64_t(info.st_size);
    m_path = path;
    posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return true;
}

bool dxInputFile::Read(uint64_t offset, uint8_t* out, size_t size) {
    if (!Error().empty()) {
        return false;
    }
    // Subtracting first keeps offset + size from wrapping: with 100 bytes, offset 90 and size 20,
    // the test is 10 < 20.
    if (m_fd < 0 || offset > m_size || m_size - offset < size) {
        return Fail(wxString::Format("'%s' offset %llu: past the end of the file (%llu bytes)",
                                     m_path, static_cast<unsigned long long>(offset),
                                     static_cast<unsigned long long>(m_size)));
    }
    // pread may return fewer bytes than asked for, so the loop goes on from what has arrived.
    size_t done = 0;
    while (done < size) {
        const ssize_t got = pread(m_fd, out + done, size - done, off_t(offset + done));
        // A signal came before any byte was read, so the same request is repeated.
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return Fail(wxString::Format("'%s' offset %llu: cannot read (%s)", m_path,
                                         static_cast<unsigned long long>(offset + done),
                                         wxSysErrorMsgStr(errno)));
        }
        if (got == 0) {
            return Fail(wxString::Format(
                "'%s' offset %llu: the file ends there, though it held %llu bytes when the "
                "import began: another program changed it meanwhile",
                m_path, static_cast<unsigned long long>(offset + done),
                static_cast<unsigned long long>(m_size)));
        }
        done += size_t(got);
    }
    return true;
}
