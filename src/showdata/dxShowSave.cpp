#include "dxShowFile.h"

#include <algorithm>
#include <vector>

#include <wx/log.h>

#include "dxAtomicFile.h"

bool dxShowFile::SaveShow(wxString path, uint32_t start, uint32_t end, dxReplaceMode mode) const {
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
    } else if (start < end) {
        // Reads the show's checkpoints and adds none: a save may run beside
        // other readers of the same show.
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
            dxWriteRecordHeader(frame, 0, kUniverseChannels, uint16_t((kKindRaw << 8) | universe));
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
