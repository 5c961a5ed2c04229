/*
 * Converts paths between wxString and raw bytes, names file kinds and opens regular files for
 * reading. The open goes from dxPathBytes through a stat, the open itself and an fstat on the
 * descriptor, since the path may lead elsewhere between the first check and the open. On success
 * the caller owns the descriptor and must close it.
 */
#include "dxFilePath.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <wx/log.h>
#include <wx/strconv.h>

namespace {

const wxMBConvUTF8& PathConversion() {
    static const wxMBConvUTF8 conversion(wxMBConvUTF8::MAP_INVALID_UTF8_TO_PUA);
    return conversion;
}

}  // namespace

wxString dxPathFromBytes(const std::string& bytes) {
    return wxString(bytes.data(), PathConversion(), bytes.size());
}

std::string dxPathBytes(const wxString& path) {
    const wxScopedCharBuffer buffer = path.mb_str(PathConversion());
    return std::string(buffer.data(), buffer.length());
}

wxString dxFileKindText(unsigned mode) {
    switch (mode & S_IFMT) {
        case S_IFREG:
            return "a regular file";
        case S_IFDIR:
            return "a folder";
        case S_IFIFO:
            return "a pipe";
        case S_IFSOCK:
            return "a socket";
        case S_IFCHR:
        case S_IFBLK:
            return "a device";
        case S_IFLNK:
            return "a symbolic link";
        default:
            return "not a regular file";
    }
}

int dxOpenRegularFileForReading(const wxString& path, wxString& reason, bool* notRegular) {
    if (notRegular != nullptr) {
        *notRegular = false;
    }
    const std::string bytes = dxPathBytes(path);
    struct stat st;
    // stat follows symbolic links, so a link to a regular file is accepted and a dangling one
    // fails here.
    if (stat(bytes.c_str(), &st) != 0) {
        reason = wxSysErrorMsgStr(errno);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        reason = "it is " + dxFileKindText(st.st_mode) + ", not a regular file";
        if (notRegular != nullptr) {
            *notRegular = true;
        }
        return -1;
    }
    // Something else may stand there by now: O_NONBLOCK keeps a pipe from
    // blocking the open, and the opened file is checked again.
    const int fd = open(bytes.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        reason = wxSysErrorMsgStr(errno);
        return -1;
    }
    if (fstat(fd, &st) != 0) {
        // The reason is taken before close, which may change errno.
        reason = wxSysErrorMsgStr(errno);
        close(fd);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        reason = "it is " + dxFileKindText(st.st_mode) + ", not a regular file";
        if (notRegular != nullptr) {
            *notRegular = true;
        }
        close(fd);
        return -1;
    }
    // O_NONBLOCK served the open alone; the caller gets a descriptor without it. Should F_GETFL
    // fail, the flag stays and the descriptor is returned all the same.
    const int flags = fcntl(fd, F_GETFL);
    if (flags != -1) {
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    return fd;
}
