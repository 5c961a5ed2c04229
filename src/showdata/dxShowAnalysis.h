// One replay of a whole show that gives everything the editor otherwise
// learns only by replaying it again and again: the checkpoint index, the
// level summary, the levels standing at the show's end and the channels that
// some record sets.
//
// It reads nothing but the record area it is given and writes nothing but
// the result it builds, so it may run on a worker thread while the GUI
// thread reads the same area; the control block is the only thing the two
// threads share besides the area.
#pragma once

#include <array>
#include <atomic>
#include <bitset>
#include <cstddef>
#include <cstdint>

#include "dxCheckpointIndex.h"
#include "dxLevelSummary.h"

struct dxShowAnalysisOptions {
    // Spacing of the checkpoint index built; 0 builds none.
    uint32_t checkpointSpacing = dxCheckpointIndex::kDefaultSpacing;
    // The level summary's memory at most this share of the record area, or
    // minSummaryBytes for small shows.
    double summaryShare = 0.18;
    size_t minSummaryBytes = 256 * 1024;
    // Bucket time to start from, 0 to derive it from the area's size; the
    // builder doubles it while the summary is over its budget.
    uint32_t bucketTime = 0;
    // Memory the index and the summary may take, 0 for no limit but the
    // machine's. Past it the replay throws std::bad_alloc as the allocator
    // would, so that a machine short of memory can be stood in for.
    size_t memoryLimit = 0;
};

// Shared between the thread that runs the analysis and the one that waits
// for it: a request to stop and how far it got.
struct dxAnalysisControl {
    std::atomic<bool> cancel{false};
    std::atomic<uint64_t> bytesDone{0};
};

struct dxShowAnalysis {
    static constexpr uint32_t kChannels = 2048;

    // Every checkpoint walkers would place on the way to the show's end.
    dxCheckpointIndex checkpoints;
    dxLevelSummary summary;
    // False when the summary cannot stand for a replay: the show's time
    // wraps past 2^32 ms before its end.
    bool summaryUsable = false;
    // The levels a walker reports at the show length (-1: never set).
    std::array<int32_t, kChannels> endLevels;
    // Channels that any record of the area sets, past the show's end too.
    std::bitset<kChannels> channelsInUse;
    // Bytes of record area the replay covered.
    uint32_t areaSize = 0;
};

// Replays the area. False (with `result` unusable) when `control` asked it
// to stop first. Allocations of the index and the summary may throw
// std::bad_alloc (a long show, or options.memoryLimit).
bool dxAnalyseShow(const unsigned char* area, uint32_t areaSize, uint32_t showLength,
                   const dxShowAnalysisOptions& options, dxAnalysisControl* control,
                   dxShowAnalysis& result);
