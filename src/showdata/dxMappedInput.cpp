/*
 * Maps a regular file read-only and gives its pages back behind a reader moving forward. Open sets
 * the pointer and size that Release and the destructor work from; both stay null and zero for an
 * empty file. Release keeps a mark of how far it has given back.
 */
#include "dxMappedInput.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>

#include <wx/file.h>
#include <wx/log.h>

#include "dxFilePath.h"
#include "dxShowFileCheck.h"

namespace {
// Pages are given back in steps of this many bytes, not at every call.
constexpr size_t kReleaseStep = size_t(8) << 20;
}  // namespace

dxMappedInput::~dxMappedInput() {
    if (m_data) {
        munmap(const_cast<uint8_t*>(m_data), m_size);
    }
}

bool dxMappedInput::Open(const wxString& path) {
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
    // Owns the descriptor and closes it on every return; the mapping outlives that.
    wxFile file(fd);
    const wxFileOffset length = file.Length();
    if (length < 0 || uint64_t(length) > SIZE_MAX) {
        wxLogError("Cannot read '%s'.", path);
        return false;
    }
    // mmap refuses a length of 0, so an empty file succeeds unmapped.
    if (length == 0) {
        return true;
    }
    void* map = mmap(nullptr, size_t(length), PROT_READ, MAP_PRIVATE, fd, 0);
    if (map == MAP_FAILED) {
        wxLogError("%s", dxRefusalMessage("Cannot read '" + path + "'.", wxSysErrorMsgStr()));
        return false;
    }
    madvise(map, size_t(length), MADV_SEQUENTIAL);
    m_data = static_cast<const uint8_t*>(map);
    m_size = size_t(length);
    return true;
}

void dxMappedInput::Release(size_t offset) {
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    // Rounded down because madvise needs a page-aligned start, which m_released becomes next time:
    // with 4096-byte pages, 9000000 gives 8998912, enough for a first release.
    const size_t end = std::min(offset, m_size) / page * page;
    // Smaller steps back keep the mark.
    if (end + kReleaseStep < m_released) {
        m_released = 0;  // a new pass over the file
    }
    if (!m_data || end < m_released + kReleaseStep) {
        return;
    }
    madvise(const_cast<uint8_t*>(m_data) + m_released, end - m_released, MADV_DONTNEED);
    m_released = end;
}
