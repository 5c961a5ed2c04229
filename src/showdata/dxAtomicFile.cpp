#include "dxAtomicFile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include <wx/log.h>

#include "dxFilePath.h"

// ---------------------------------------------------------------------------
// Temporary files still being written, for the signal handler: a fixed table
// it can read without locks or allocation. A slot's folder descriptor is -1
// when free and -2 while its name is being filled in.

namespace {

constexpr int kSlots = 32;
struct TempSlot {
    std::atomic<int> folderFd{-1};
    char name[NAME_MAX + 1];
};
TempSlot g_tempSlots[kSlots];
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs lock-free slots");

int RegisterTemp(int folderFd, const std::string& name) {
    if (name.size() > NAME_MAX) {
        return -1;
    }
    for (int i = 0; i < kSlots; ++i) {
        int expected = -1;
        if (g_tempSlots[i].folderFd.compare_exchange_strong(expected, -2)) {
            std::memcpy(g_tempSlots[i].name, name.c_str(), name.size() + 1);
            g_tempSlots[i].folderFd.store(folderFd);
            return i;
        }
    }
    return -1;  // more files at once than slots: written, just not guarded
}

void UnregisterTemp(int slot) {
    if (slot >= 0) {
        g_tempSlots[slot].folderFd.store(-1);
    }
}

const int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void RemoveTempFilesAndDie(int signal) {
    for (TempSlot& slot : g_tempSlots) {
        const int folderFd = slot.folderFd.load();
        if (folderFd >= 0) {
            unlinkat(folderFd, slot.name, 0);
        }
    }
    // The signal is blocked while its handler runs: it ends the program with
    // its ordinary status on return.
    struct sigaction ordinary = {};
    ordinary.sa_handler = SIG_DFL;
    sigaction(signal, &ordinary, nullptr);
    raise(signal);
}

// ---------------------------------------------------------------------------

constexpr int kMaxLinks = 40;  // as the kernel follows at most

// The file that writing `path` replaces: symbolic links followed one by one,
// so that a dangling link gives the file it would create.
bool FollowLinks(std::string& path, int& error) {
    for (int hop = 0; hop < kMaxLinks; ++hop) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            return true;
        }
        std::vector<char> target(size_t(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
        const ssize_t length = readlink(path.c_str(), target.data(), target.size());
        if (length < 0 || size_t(length) >= target.size()) {
            error = length < 0 ? errno : ENAMETOOLONG;
            return false;
        }
        const std::string next(target.data(), size_t(length));
        const size_t slash = path.rfind('/');
        if (next.empty() || next[0] == '/' || slash == std::string::npos) {
            path = next;
        } else {
            path = path.substr(0, slash + 1) + next;
        }
    }
    error = ELOOP;
    return false;
}

bool InGroup(gid_t group) {
    if (group == getegid()) {
        return true;
    }
    const int count = getgroups(0, nullptr);
    std::vector<gid_t> groups(size_t(std::max(count, 0)));
    const int got = count > 0 ? getgroups(count, groups.data()) : 0;
    return std::find(groups.begin(), groups.begin() + std::max(got, 0), group) !=
           groups.begin() + std::max(got, 0);
}

// The file's own permission bits decide, for root too, who may rewrite it:
// access() would let root through, and a rename needs only the folder.
bool HasWritePermission(const struct stat& st) {
    const uid_t user = geteuid();
    if (user == 0) {
        return (st.st_mode & 0222) != 0;
    }
    if (st.st_uid == user) {
        return (st.st_mode & S_IWUSR) != 0;
    }
    if (InGroup(st.st_gid)) {
        return (st.st_mode & S_IWGRP) != 0;
    }
    return (st.st_mode & S_IWOTH) != 0;
}

// `attempt` counts the names already taken by this save: without the
// kernel's random bytes, the clock and the attempt still differ from one try
// to the next, and O_EXCL turns away any name that is taken all the same.
std::string RandomSuffix(int attempt) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char noise[6] = {};
    if (getrandom(noise, sizeof noise, GRND_NONBLOCK) != ssize_t(sizeof noise)) {
        const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
        const unsigned mixed = unsigned(getpid()) * 2654435761u + unsigned(now) * 40503u +
                               unsigned(now >> 32) + unsigned(attempt) * 7919u;
        for (size_t i = 0; i < sizeof noise; ++i) {
            noise[i] = static_cast<unsigned char>(mixed >> (i * 5));
        }
    }
    std::string suffix = ".";
    for (const unsigned char n : noise) {
        suffix += kLetters[n % (sizeof kLetters - 1)];
    }
    return suffix;
}

wxString Reason(int error) {
    return wxSysErrorMsgStr(error);
}

}  // namespace

void dxInstallTempFileCleanup() {
    for (const int signal : kCleanupSignals) {
        struct sigaction current = {};
        if (sigaction(signal, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) {
            continue;  // started with the signal ignored (nohup): keep it so
        }
        struct sigaction cleanup = {};
        cleanup.sa_handler = RemoveTempFilesAndDie;
        sigemptyset(&cleanup.sa_mask);
        for (const int other : kCleanupSignals) {
            sigaddset(&cleanup.sa_mask, other);
        }
        sigaction(signal, &cleanup, nullptr);
    }
}

// ---------------------------------------------------------------------------
// dxAtomicFile

dxAtomicFile::dxAtomicFile(const wxString& path, dxReplaceMode mode) : m_path(path), m_mode(mode) {}

dxAtomicFile::~dxAtomicFile() {
    Discard();
}

void dxAtomicFile::Discard() {
    if (m_fd >= 0) {
        close(m_fd);
        m_fd = -1;
    }
    if (!m_tempName.empty() && m_folderFd >= 0) {
        unlinkat(m_folderFd, m_tempName.c_str(), 0);
    }
    m_tempName.clear();
    UnregisterTemp(m_slot);
    m_slot = -1;
    if (m_folderFd >= 0) {
        close(m_folderFd);
        m_folderFd = -1;
    }
}

bool dxAtomicFile::Fail(const wxString& reason) {
    Discard();
    m_failed = true;
    m_error = wxString::Format("Cannot write '%s': %s.", m_path, reason);
    wxLogError("%s", m_error);
    return false;
}

bool dxAtomicFile::FailWithErrno(const wxString& what, int error) {
    return Fail(what + " (" + Reason(error) + ")");
}

bool dxAtomicFile::Open() {
    Discard();
    m_failed = false;
    m_error.clear();

    std::string target = dxPathBytes(m_path);
    if (target.empty()) {
        return Fail("no file name given");
    }
    int error = 0;
    if (!FollowLinks(target, error)) {
        return FailWithErrno("its symbolic link cannot be followed", error);
    }
    const size_t slash = target.rfind('/');
    m_folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    m_name = slash == std::string::npos ? target : target.substr(slash + 1);
    if (m_name.empty() || m_name == "." || m_name == "..") {
        return Fail("it names a folder");
    }

    m_folderFd = open(m_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_folderFd < 0) {
        const int why = errno;
        const wxString folder = dxPathFromBytes(m_folder);
        if (why == ENOENT) {
            return Fail("the folder '" + folder + "' does not exist");
        }
        if (why == ENOTDIR) {
            return Fail("'" + folder + "' is not a folder");
        }
        return FailWithErrno("the folder '" + folder + "' cannot be opened", why);
    }

    struct stat existing;
    const bool exists = fstatat(m_folderFd, m_name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0;
    if (!exists && errno != ENOENT) {
        return FailWithErrno("the file cannot be looked at", errno);
    }
    if (exists) {
        if (S_ISDIR(existing.st_mode)) {
            return Fail("a folder of that name exists");
        }
        // A rename would put a plain file in place of a device or a pipe.
        if (!S_ISREG(existing.st_mode)) {
            return Fail("it is " + dxFileKindText(existing.st_mode) + ", not a regular file");
        }
        if (m_mode == dxReplaceMode::KeepExisting) {
            return FailWithErrno("the file is kept", EEXIST);
        }
        if (!HasWritePermission(existing)) {
            return Fail("the file is read-only");
        }
    }

    // The temporary name is the target's name and 7 more bytes, the name's
    // stem shortened where that would pass the file system's limit.
    long nameMax = fpathconf(m_folderFd, _PC_NAME_MAX);
    if (nameMax <= 0 || nameMax > NAME_MAX) {
        nameMax = NAME_MAX;
    }
    if (m_name.size() > size_t(nameMax)) {
        return FailWithErrno("the name is too long", ENAMETOOLONG);
    }
    const std::string stem = m_name.substr(0, std::min(m_name.size(), size_t(nameMax) - 7));
    for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
        m_tempName = stem + RandomSuffix(attempt);
        // Registered before it exists: a signal in between removes nothing.
        m_slot = RegisterTemp(m_folderFd, m_tempName);
        m_fd = openat(m_folderFd, m_tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                      0666);  // a new file's permissions, as the umask leaves them
        if (m_fd < 0) {
            const int why = errno;
            UnregisterTemp(m_slot);
            m_slot = -1;
            m_tempName.clear();
            if (why != EEXIST) {
                return FailWithErrno(
                    "the file cannot be created in '" + dxPathFromBytes(m_folder) + "'", why);
            }
        }
    }
    if (m_fd < 0) {
        return FailWithErrno("no free temporary name", EEXIST);
    }
    if (exists) {
        // Root rewriting someone else's file keeps it theirs; anyone else
        // cannot give a file away, and it becomes theirs as a new file would.
        // The owner goes first: a change of owner clears the set-id bits.
        if (existing.st_uid != geteuid() || existing.st_gid != getegid()) {
            const int kept = fchown(m_fd, existing.st_uid, existing.st_gid);
            (void)kept;
        }
        if (fchmod(m_fd, existing.st_mode & 07777) != 0) {
            return FailWithErrno("the file's permissions cannot be kept", errno);
        }
    }
    return true;
}

bool dxAtomicFile::Write(const void* data, size_t size) {
    if (m_failed || m_fd < 0) {
        return false;
    }
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = write(m_fd, bytes, size);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return FailWithErrno("writing the file failed", written < 0 ? errno : ENOSPC);
        }
        bytes += written;
        size -= size_t(written);
    }
    return true;
}

bool dxAtomicFile::WriteAt(uint64_t offset, const void* data, size_t size) {
    if (m_failed || m_fd < 0) {
        return false;
    }
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = pwrite(m_fd, bytes, size, off_t(offset));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return FailWithErrno("writing the file failed", written < 0 ? errno : ENOSPC);
        }
        bytes += written;
        offset += uint64_t(written);
        size -= size_t(written);
    }
    return true;
}

bool dxAtomicFile::Rename() {
    if (m_mode == dxReplaceMode::Replace) {
        if (renameat(m_folderFd, m_tempName.c_str(), m_folderFd, m_name.c_str()) != 0) {
            return FailWithErrno("the file cannot be replaced", errno);
        }
        return true;
    }
    // Never over a file that appeared since Open: the kernel checks and
    // renames in one step, or a hard link does where the file system lacks
    // that rename.
    if (renameat2(m_folderFd, m_tempName.c_str(), m_folderFd, m_name.c_str(), RENAME_NOREPLACE) ==
        0) {
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return FailWithErrno(errno == EEXIST ? "a file of that name appeared; it is kept"
                                             : "the file cannot be put in place",
                             errno);
    }
    if (linkat(m_folderFd, m_tempName.c_str(), m_folderFd, m_name.c_str(), 0) != 0) {
        return FailWithErrno(errno == EEXIST ? "a file of that name appeared; it is kept"
                                             : "the file cannot be put in place",
                             errno);
    }
    unlinkat(m_folderFd, m_tempName.c_str(), 0);
    return true;
}

bool dxAtomicFile::Commit() {
    if (m_failed) {
        return false;  // already reported, nothing left behind
    }
    if (m_fd < 0) {
        return Fail("the file was not opened");
    }
    if (fsync(m_fd) != 0) {
        return FailWithErrno("writing the file to the disk failed", errno);
    }
    const int closed = close(m_fd);
    m_fd = -1;
    if (closed != 0) {
        return FailWithErrno("writing the file to the disk failed", errno);
    }
    if (!Rename()) {
        return false;
    }
    UnregisterTemp(m_slot);
    m_slot = -1;
    m_tempName.clear();
    // The new name is on the disk only once the folder is.
    if (fsync(m_folderFd) != 0 && errno != EINVAL) {
        wxLogWarning("'%s' was written, but its folder could not be flushed to the disk (%s).",
                     m_path, Reason(errno));
    }
    Discard();
    return true;
}
