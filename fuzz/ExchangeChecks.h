// Invariants of the OLA and FSEQ importers, shared by their fuzz targets and
// by tests_core, which replays the kept inputs. An input is the file's bytes
// without its opening: "OLA Show\n" or "PSEQ" is put in front, so that the
// fuzzer spends its time inside the reader.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "dxShowExchange.h"
#include "dxShowFile.h"

namespace exchange_checks {

using Fail = std::function<void(const std::string&)>;

inline std::vector<uint8_t> WithOpening(const char* opening, const uint8_t* data, size_t size) {
    // Sized once and copied into: built from the opening's characters, GCC 12
    // at -O3 warns of an overflow that cannot happen.
    const size_t openingSize = std::char_traits<char>::length(opening);
    std::vector<uint8_t> bytes(openingSize + size);
    std::memcpy(bytes.data(), opening, openingSize);
    if (size > 0) {
        std::memcpy(bytes.data() + openingSize, data, size);
    }
    return bytes;
}

// Imports the bytes; a refusal must name the input, and a show must be a
// well-formed show file: header words that match its size, records that lie
// inside the area, of universes 0 to 3, compressed payloads that end inside
// their length, an end record closing the area, and no record past the show
// length.
inline void CheckImport(const std::vector<uint8_t>& bytes, const Fail& fail) {
    dxImportOptions options;
    options.maxFrameBytes = uint64_t(1) << 22;  // hostile headers may promise terabytes
    const dxImportResult result = dxImportShow(bytes.data(), bytes.size(), "input", options);
    if (!result.ok) {
        if (!result.show.empty()) {
            fail("a refused import gave show bytes");
        }
        if (result.error.Find("'input'") == wxNOT_FOUND) {
            fail("the error does not name the input: " + std::string(result.error.utf8_str()));
        }
        return;
    }
    const std::vector<uint8_t>& show = result.show;
    if (show.size() < dxShowFile::kHeaderSize + dxShowFile::kRecordHeaderSize ||
        dxReadU32(&show[4]) != show.size() || dxReadU32(&show[8]) != dxShowFile::kHeaderSize) {
        fail("the show's header does not match its size");
        return;
    }
    const uint32_t length = dxReadU32(&show[12]);
    uint64_t time = 0;
    size_t p = dxShowFile::kHeaderSize;
    uint64_t records = 0;
    while (true) {
        if (show.size() - p < dxShowFile::kRecordHeaderSize) {
            fail("a record header runs past the area");
            return;
        }
        time += dxReadU32(&show[p]);
        const uint16_t size = dxReadU16(&show[p + 4]);
        const uint16_t type = dxReadU16(&show[p + 6]);
        const size_t payload = p + dxShowFile::kRecordHeaderSize;
        if (show.size() - payload < size) {
            fail("a record's payload runs past the area");
            return;
        }
        if (type == 0) {
            if (payload + size != show.size()) {
                fail("the end record is not the last");
            }
            break;
        }
        ++records;
        if ((type & 0xFF) >= dxShowFile::kUniverses) {
            fail("a record of a universe past 3");
        }
        if (type >> 8 == dxShowFile::kKindRaw && size != dxShowFile::kUniverseChannels) {
            fail("a raw frame without 512 levels");
        } else if (type >> 8 == dxShowFile::kKindCompressed &&
                   (size == 0 || show[payload + size - 1] != 0 || size > 600)) {
            fail("a compressed frame that does not end inside its length");
        } else if (type >> 8 != dxShowFile::kKindRaw && type >> 8 != dxShowFile::kKindCompressed) {
            fail("a record of an unknown kind");
        }
        if (time > length) {
            fail("a record past the show length");
        }
        p = payload + size;
    }
    if (records != result.records) {
        fail("the record count is not the one reported");
    }
}

}  // namespace exchange_checks
