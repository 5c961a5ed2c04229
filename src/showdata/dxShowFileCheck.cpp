/*
 * Tests a file's length and then its header offsets, returning the first contradiction as a
 * lower-case clause without a full stop, which the second function turns into a sentence for the
 * user.
 */
#include "dxShowFileCheck.h"

#include "dxShowFile.h"

wxString dxNotAShowReason(const unsigned char* header, uint64_t fileLength) {
    constexpr uint32_t kHeader = dxShowFile::kHeaderSize;
    if (fileLength == 0) {
        return wxString();
    }
    if (fileLength < kHeader) {
        return wxString::Format("it holds %llu bytes, fewer than the %u-byte header",
                                static_cast<unsigned long long>(fileLength), kHeader);
    }
    // These reads touch header bytes 4 to 11, which a file stopped by the length checks above may
    // not supply.
    const uint32_t dataEnd = dxReadU32(header + 4);
    const uint32_t dataOffset = dxReadU32(header + 8);
    if (dataEnd < dataOffset) {
        return wxString::Format("its record area ends (offset %u) before it begins (offset %u)",
                                dataEnd, dataOffset);
    }
    // A bare header has no bytes behind it for its words to point into.
    const bool bareHeader = fileLength == kHeader;
    if (!bareHeader && dataOffset < kHeader) {
        return wxString::Format(
            "its record area would begin at offset %u, inside the %u-byte header", dataOffset,
            kHeader);
    }
    // An offset equal to the length passes: a 100-byte file may place its area at 100 and hold no
    // records.
    if (!bareHeader && dataOffset > fileLength) {
        return wxString::Format(
            "its record area would begin at offset %u, beyond the end of the %llu-byte file",
            dataOffset, static_cast<unsigned long long>(fileLength));
    }
    return wxString();
}

wxString dxRefusalMessage(const wxString& whatHappened, const wxString& why) {
    if (why.empty()) {
        return whatHappened;
    }
    wxString sentence = why;
    // Indexing the first character relies on an empty reason having returned above.
    sentence[0] = wxString(sentence[0]).Upper()[0];
    if (!sentence.EndsWith(".")) {
        sentence += ".";
    }
    return whatHappened + "\n" + sentence;
}
