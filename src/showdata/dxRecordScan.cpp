/*
 * Walks a record area once from front to back. Damage that ends the walk is reported on the spot,
 * while findings that can repeat are only counted and become one problem line each after the loop,
 * so a fault in a thousand records still gives a single line. An empty area skips the loop and
 * yields just the missing end record.
 */
#include "dxRecordScan.h"

#include "dxShowFormat.h"

namespace {

constexpr uint32_t kProgressStep = 16 << 20;

std::string Number(uint64_t n) {
    return std::to_string(n);
}

// Gives "1 record" but "2 records", so the noun has to form its plural with a plain s.
std::string Count(uint64_t n, const std::string& noun) {
    return Number(n) + " " + noun + (n == 1 ? "" : "s");
}

}  // namespace

dxRecordScan dxScanRecords(const unsigned char* area, uint32_t size, uint32_t showLength,
                           const dxScanProgress& progress) {
    dxRecordScan scan;
    uint64_t absoluteTime = 0;  // unwrapped, to tell when the times wrap
    uint64_t afterEnd = 0;
    uint32_t firstAfterEnd = 0;
    uint64_t beyondUniverse3 = 0;
    uint64_t oddRaw = 0;
    uint32_t firstOddRaw = 0;
    bool lastWasEnd = false;
    uint32_t nextProgress = kProgressStep;

    dxRecordCursor record(area, size);
    while (record.Offset() < size) {
        const uint32_t offset = record.Offset();
        if (!record.AtRecord()) {
            scan.problems.push_back("the area ends with " + Count(size - offset, "byte") +
                                    " at offset " + Number(offset) +
                                    ", too few for a record header");
            // Leftover bytes behind an end record mean that it does not close the area exactly.
            lastWasEnd = false;
            break;
        }
        const uint32_t delta = record.Delta();
        const uint16_t length = record.Length();
        const uint16_t type = record.Type();
        const uint8_t kind = record.Kind();
        const uint32_t universe = record.Universe();

        absoluteTime += delta;
        scan.lastRecordTime += delta;
        // Tested before this record is counted: the first end record is not behind itself, but a
        // second one is.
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
            if (kind == dxShowFormat::kKindCompressed) {
                ++scan.compressed;
            } else if (kind == dxShowFormat::kKindRaw) {
                ++scan.raw;
                // The counter moves only for a wrong length, so the offset kept is that of the
                // first such frame.
                if (length != dxShowFormat::kUniverseChannels && oddRaw++ == 0) {
                    firstOddRaw = offset;
                }
            } else {
                ++scan.other;
            }
        }

        if (!record.Step()) {
            scan.problems.push_back("the record at offset " + Number(offset) +
                                    " runs past the end of the record area (" + Number(length) +
                                    " payload bytes, " + Number(record.BytesToAreaEnd()) +
                                    " left)");
            // A torn end record has already set this, yet it does not close the area.
            lastWasEnd = false;
            break;
        }
        if (progress && record.Offset() >= nextProgress) {
            progress(record.Offset(), size);
            nextProgress = record.Offset() + kProgressStep;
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
        // The map is sorted, so this starts at the first universe above 3: keys 1, 3, 5 and 9 give
        // "5, 9".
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
    // Deltas of 4294967295 and 2 add up to 4294967297 here, while lastRecordTime has wrapped to 1.
    if (absoluteTime > UINT32_MAX) {
        scan.problems.push_back("record times pass 4294967295 ms and wrap around");
    }
    // Compared with the wrapped time, so in that example a show length of 1 raises nothing.
    if (showLength < scan.lastRecordTime) {
        scan.problems.push_back("the show length (" + Number(showLength) +
                                " ms) is shorter than the last record's time (" +
                                Number(scan.lastRecordTime) + " ms)");
    }
    // Also told after a walk cut short by damage, so the caller still sees the total reached.
    if (progress) {
        progress(size, size);
    }
    return scan;
}
