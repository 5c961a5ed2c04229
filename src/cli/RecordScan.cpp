/*
 * Walks a show's record area once from front to back, counting records by kind and universe and
 * collecting what is wrong as readable sentences. It reads the record headers, not the payloads,
 * and uses the length in a header to find the next record. A header or payload cut short ends the
 * walk, as no next record can be found. Other oddities are counted on the way, with the offset of
 * the first for some, and are worded after the loop, so that a thousand of one kind give one
 * sentence.
 */
#include "RecordScan.h"

#include "dxShowFile.h"

namespace {

constexpr uint32_t kProgressStep = 16 << 20;

std::string Number(uint64_t n) {
    return std::to_string(n);
}

std::string Count(uint64_t n, const std::string& noun) {
    return Number(n) + " " + noun + (n == 1 ? "" : "s");
}

}  // namespace

// An area of size 0 skips the loop and is reported as having no end record. `progress` may be
// empty, so it is tested before it is called.
dxRecordScan dxScanRecords(const unsigned char* area, uint32_t size, uint32_t showLength,
                           const dxScanProgress& progress) {
    dxRecordScan scan;
    uint32_t offset = 0;
    uint64_t absoluteTime = 0;  // unwrapped, to tell when the times wrap
    uint64_t afterEnd = 0;
    uint32_t firstAfterEnd = 0;
    uint64_t beyondUniverse3 = 0;
    uint64_t oddRaw = 0;
    uint32_t firstOddRaw = 0;
    bool lastWasEnd = false;
    uint32_t nextProgress = kProgressStep;

    while (offset < size) {
        // Written as a subtraction because offset never passes size, while adding the header size
        // to an offset near 4 GiB could wrap.
        if (size - offset < dxShowFile::kRecordHeaderSize) {
            scan.problems.push_back("the area ends with " + Count(size - offset, "byte") +
                                    " at offset " + Number(offset) +
                                    ", too few for a record header");
            lastWasEnd = false;
            break;
        }
        const unsigned char* record = area + offset;
        const uint32_t delta = dxReadU32(record);
        const uint16_t length = dxReadU16(record + 4);
        const uint16_t type = dxReadU16(record + 6);
        const uint8_t kind = uint8_t(type >> 8);
        const uint32_t universe = type & 0xFF;

        // The 64-bit sum shows what 32 bits cannot: two deltas of 3000000000 ms make 6000000000,
        // past the limit tested after the loop.
        absoluteTime += delta;
        scan.lastRecordTime += delta;
        // Tested before this record is counted, so the first end record is not "after the end",
        // but a second one is.
        if (scan.end > 0) {
            if (afterEnd++ == 0) {
                firstAfterEnd = offset;
            }
        }
        lastWasEnd = type == 0;
        if (type == 0) {
            ++scan.end;
        } else {
            ++scan.universes[universe];
            if (universe > 3) {
                ++beyondUniverse3;
            }
            if (kind == dxShowFile::kKindCompressed) {
                ++scan.compressed;
            } else if (kind == dxShowFile::kKindRaw) {
                ++scan.raw;
                // The count goes up for odd lengths alone, since && skips it otherwise; it is
                // still 0 at the first, whose offset is kept.
                if (length != dxShowFile::kUniverseChannels && oddRaw++ == 0) {
                    firstOddRaw = offset;
                }
            } else {
                ++scan.other;
            }
        }

        // Cannot go below zero, as the header was found to fit. A record whose payload is cut
        // short has already been counted and its delta added.
        const uint32_t left = size - offset - dxShowFile::kRecordHeaderSize;
        if (length > left) {
            scan.problems.push_back("the record at offset " + Number(offset) +
                                    " runs past the end of the record area (" + Number(length) +
                                    " payload bytes, " + Number(left) + " left)");
            lastWasEnd = false;
            break;
        }
        offset += dxShowFile::kRecordHeaderSize + length;
        if (progress && offset >= nextProgress) {
            progress(offset, size);
            nextProgress = offset + kProgressStep;
        }
    }
    scan.endsWithEndRecord = lastWasEnd;

    if (scan.end == 0) {
        scan.problems.push_back("no end record");
    }
    if (afterEnd > 0) {
        scan.problems.push_back(Count(afterEnd, "record") +
                                " after the end record (the first at offset " +
                                Number(firstAfterEnd) + ")");
    }
    if (beyondUniverse3 > 0) {
        std::string list;
        // The map is sorted, so with universes 1, 4 and 7 this starts at 4 and lists "4, 7".
        for (auto it = scan.universes.upper_bound(3); it != scan.universes.end(); ++it) {
            list += (list.empty() ? "" : ", ") + Number(it->first);
        }
        scan.problems.push_back(Count(beyondUniverse3, "record") + " of universes beyond 3 (" +
                                list + "), whose levels are not kept");
    }
    if (oddRaw > 0) {
        scan.problems.push_back(Count(oddRaw, "raw frame") +
                                " with a length other than 512 (the first at offset " +
                                Number(firstOddRaw) + ")");
    }
    if (absoluteTime > UINT32_MAX) {
        scan.problems.push_back("record times pass 4294967295 ms and wrap around");
    }
    if (showLength < scan.lastRecordTime) {
        scan.problems.push_back("the show length (" + Number(showLength) +
                                " ms) is shorter than the last record's time (" +
                                Number(scan.lastRecordTime) + " ms)");
    }
    // Reports the end even for an area smaller than one progress step or a walk that stopped
    // early.
    if (progress) {
        progress(size, size);
    }
    return scan;
}
