#include "dxShowFile.h"

#include <wx/log.h>

#include "dxAtomicFile.h"
#include "dxJoinShows.h"

bool dxShowFile::SaveShow(wxString path, uint32_t start, uint32_t end, dxReplaceMode mode) const {
    if (end != 0 && start < end) {
        return dxJoinShows(path, {{this, start, end}}, mode);
    }
    dxAtomicFile out(path, mode);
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
    }
    // start >= end with end not 0: the file is left empty.

    return out.Commit();
}
