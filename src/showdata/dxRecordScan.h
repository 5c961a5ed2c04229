// A walk over every frame record of a record area that counts records and
// finds what is wrong with them. Unlike the editor's readers it does not
// stop at the end record, so it sees everything the area holds. It steps
// with the record cursor (dxShowFormat.h) and counts a torn record before
// reporting it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

struct dxRecordScan {
    // Records whose 8-byte header lies inside the area, by kind.
    uint64_t compressed = 0;
    uint64_t raw = 0;
    uint64_t other = 0;
    uint64_t end = 0;
    // Every record but end records, by the universe in its type word.
    std::map<uint32_t, uint64_t> universes;
    // Absolute time of the last record, in the walker's wrapping arithmetic.
    uint32_t lastRecordTime = 0;
    // The last record is an end record and closes the area exactly.
    bool endsWithEndRecord = false;
    std::vector<std::string> problems;
};

// Called now and then with the bytes scanned so far.
using dxScanProgress = std::function<void(uint64_t done, uint64_t total)>;

dxRecordScan dxScanRecords(const unsigned char* area, uint32_t size, uint32_t showLength,
                           const dxScanProgress& progress = {});
