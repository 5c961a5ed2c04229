#include "dxShowAnalysis.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "dxShowFile.h"

namespace {

// How often the replay reports progress and looks for a request to stop.
constexpr uint32_t kReportBytes = 256 * 1024;
// The builder starts with buckets fine enough for every channel to change
// within this multiple of the budget, and coarsens from there.
constexpr double kStartOverBudget = 4;
constexpr size_t kMaxStartBytes = size_t(256) << 20;

// Calls set(channel, level) for every level the record writes.
template <class Set>
void ForEachLevel(const dxRecordCursor& record, Set&& set) {
    struct Levels {
        Set& set;
        void Run(uint32_t first, uint32_t n, const unsigned char* levels) {
            for (uint32_t k = 0; k < n; ++k) {
                set(first + k, levels[k]);
            }
        }
        void WideRun(uint32_t first, uint32_t n, const unsigned char* levels) {
            Run(first, n, levels);
        }
    } visitor{set};
    dxForEachLevelRun(record, dxShowAnalysis::kChannels, visitor);
}

// Moves `record` to the record behind it when a walker would go on to it:
// the current one is whole and a whole header follows it.
bool StepToNext(dxRecordCursor& record) {
    dxRecordCursor next = record;
    if (!next.Step() || !next.AtRecord()) {
        return false;
    }
    record = next;
    return true;
}

}  // namespace

bool dxAnalyseShow(const unsigned char* area, uint32_t areaSize, uint32_t showLength,
                   const dxShowAnalysisOptions& options, dxAnalysisControl* control,
                   dxShowAnalysis& result) {
    result.checkpoints.SetSpacing(options.checkpointSpacing);
    result.endLevels.fill(-1);
    result.channelsInUse.reset();
    result.areaSize = areaSize;
    result.summaryUsable = true;

    const size_t budget =
        std::max(options.minSummaryBytes, size_t(double(areaSize) * options.summaryShare));
    uint32_t bucketTime = options.bucketTime;
    if (bucketTime == 0) {
        // Every channel changing, four levels of pyramid overhead included.
        const double startBytes = std::min(double(budget) * kStartOverBudget,
                                           std::max(double(budget), double(kMaxStartBytes)));
        const double perBucket = dxShowAnalysis::kChannels * 2.0 * 4 / 3;
        bucketTime = uint32_t(
            std::min(std::ceil(perBucket * (double(showLength) + 1) / startBytes), 4294967295.0));
    }
    dxLevelSummary::Builder summary(showLength, bucketTime);

    int32_t levels[dxShowAnalysis::kChannels];
    std::fill_n(levels, dxShowAnalysis::kChannels, -1);
    uint32_t time = 0;     // wraps like the walker's
    uint64_t absTime = 0;  // does not
    uint32_t summaryTime = 0;
    bool endRecordPassed = false;
    uint32_t nextReport = kReportBytes;

    auto apply = [&](const dxRecordCursor& record) {
        const uint32_t delta = record.Delta();
        time += delta;
        absTime += delta;
        if (record.IsEnd()) {
            endRecordPassed = true;
        }
        ForEachLevel(record, [&](uint32_t channel, uint8_t level) {
            // A level written again is already in the summary's range.
            if (levels[channel] != level) {
                levels[channel] = level;
                result.channelsInUse.set(channel);
                summary.Set(summaryTime, channel, level);
            }
        });
    };
    // What the index and the summary hold, and `more` on top, against the
    // limit the options set.
    auto checkMemory = [&](size_t more) {
        if (options.memoryLimit != 0 &&
            summary.MemoryBytes() + result.checkpoints.MemoryBytes() + more > options.memoryLimit) {
            throw std::bad_alloc();
        }
    };
    auto stopRequested = [&](uint32_t offset) {
        if (offset < nextReport) {
            return false;
        }
        nextReport = offset + kReportBytes;
        checkMemory(0);
        if (!control) {
            return false;
        }
        control->bytesDone.store(offset, std::memory_order_relaxed);
        return control->cancel.load(std::memory_order_relaxed);
    };

    // The replay of a walker asked for the show length: the first record
    // always, then every record whose (wrapping) time lies below it.
    dxRecordCursor record(area, areaSize);
    if (record.AtRecord()) {
        summary.SetFirstRecord(true);
        apply(record);
        summary.SetFirstRecord(false);
        dxRecordCursor next = record;
        while (StepToNext(next) && uint32_t(time + next.Delta()) < showLength) {
            if (stopRequested(next.Offset())) {
                return false;
            }
            const uint32_t previous = record.Offset();
            record = next;
            const uint32_t delta = record.Delta();
            if (absTime + delta > UINT32_MAX) {
                result.summaryUsable = false;
            }
            summaryTime = uint32_t(std::min<uint64_t>(absTime + delta, UINT32_MAX));
            apply(record);
            if (result.checkpoints.OpensSlot(previous, record.Offset()) && absTime <= UINT32_MAX) {
                result.checkpoints.Add(record.Offset(), absTime, endRecordPassed, levels);
            }
        }
        std::copy_n(levels, dxShowAnalysis::kChannels, result.endLevels.begin());

        // The records past the show's end only name channels in use.
        while (StepToNext(record)) {
            if (stopRequested(record.Offset())) {
                return false;
            }
            ForEachLevel(record,
                         [&](uint32_t channel, uint8_t) { result.channelsInUse.set(channel); });
        }
    }
    if (control && control->cancel.load(std::memory_order_relaxed)) {
        return false;
    }
    checkMemory(budget);  // about what Finish adds
    result.summary = summary.Finish(budget);
    if (control) {
        control->bytesDone.store(areaSize, std::memory_order_relaxed);
    }
    return true;
}
