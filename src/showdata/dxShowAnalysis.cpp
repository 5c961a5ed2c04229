#include "dxShowAnalysis.h"

#include <algorithm>
#include <cmath>

#include "dxShowFile.h"

namespace {

constexpr uint32_t kCompressedScanLimit = 600;
// How often the replay reports progress and looks for a request to stop.
constexpr uint32_t kReportBytes = 256 * 1024;
// The builder starts with buckets fine enough for every channel to change
// within this multiple of the budget, and coarsens from there.
constexpr double kStartOverBudget = 4;
constexpr size_t kMaxStartBytes = size_t(256) << 20;

// True when a whole record header starts at offset inside the area.
bool HeaderFits(uint32_t offset, uint32_t areaSize) {
    return offset < areaSize && areaSize - offset >= dxShowFile::kRecordHeaderSize;
}

// Calls set(channel, level) for every level the record at `offset` writes,
// with the walker's rules for records cut off by the area's end (see
// dxShowFileChannelWalker). The record's header must fit.
template <class Set>
void ForEachLevel(const unsigned char* area, uint32_t areaSize, uint32_t offset, Set&& set) {
    const unsigned char* record = area + offset;
    const uint16_t type = dxReadU16(record + 6);
    const uint8_t kind = uint8_t(type >> 8);
    const uint32_t base = uint32_t(type & 0xFF) * dxShowFile::kUniverseChannels;
    if (base >= dxShowAnalysis::kChannels) {
        return;
    }
    const unsigned char* payload = record + dxShowFile::kRecordHeaderSize;
    const uint32_t available = areaSize - offset - dxShowFile::kRecordHeaderSize;
    if (kind == dxShowFile::kKindCompressed) {
        const uint32_t scanEnd = std::min(kCompressedScanLimit, available);
        uint32_t p = 0;
        uint32_t channel = base;
        while (p < scanEnd) {
            const uint8_t control = payload[p++];
            if (control == 0) {
                break;
            }
            if (control < 0x20) {
                channel += uint32_t(control & 0x1F) * 32;
                continue;
            }
            channel += control & 0x1F;
            const uint32_t levels = std::min<uint32_t>(control >> 5, available - p);
            for (uint32_t k = 0; k < levels; ++k) {
                if (channel + k < dxShowAnalysis::kChannels) {
                    set(channel + k, payload[p + k]);
                }
            }
            p += levels;
            channel += levels;
        }
    } else if (kind == dxShowFile::kKindRaw) {
        const uint32_t levels = std::min(dxShowFile::kUniverseChannels, available);
        const uint32_t stored = std::min(levels, dxShowAnalysis::kChannels - base);
        for (uint32_t j = 0; j < stored; ++j) {
            set(base + j, payload[j]);
        }
    }
}

// The record behind the one at `offset` when a walker would go on to it:
// its header fits and its own start lies inside the area.
bool NextRecord(const unsigned char* area, uint32_t areaSize, uint32_t offset, uint32_t& next) {
    if (!HeaderFits(offset, areaSize)) {
        return false;
    }
    const uint64_t after =
        uint64_t(offset) + dxShowFile::kRecordHeaderSize + dxReadU16(area + offset + 4);
    if (after >= areaSize || !HeaderFits(uint32_t(after), areaSize)) {
        return false;
    }
    next = uint32_t(after);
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

    auto apply = [&](uint32_t offset) {
        const uint32_t delta = dxReadU32(area + offset);
        time += delta;
        absTime += delta;
        if (dxReadU16(area + offset + 6) == 0) {
            endRecordPassed = true;
        }
        ForEachLevel(area, areaSize, offset, [&](uint32_t channel, uint8_t level) {
            // A level written again is already in the summary's range.
            if (levels[channel] != level) {
                levels[channel] = level;
                result.channelsInUse.set(channel);
                summary.Set(summaryTime, channel, level);
            }
        });
    };
    auto stopRequested = [&](uint32_t offset) {
        if (!control || offset < nextReport) {
            return false;
        }
        nextReport = offset + kReportBytes;
        control->bytesDone.store(offset, std::memory_order_relaxed);
        return control->cancel.load(std::memory_order_relaxed);
    };

    // The replay of a walker asked for the show length: the first record
    // always, then every record whose (wrapping) time lies below it.
    uint32_t offset = 0;
    if (HeaderFits(0, areaSize)) {
        summary.SetFirstRecord(true);
        apply(0);
        summary.SetFirstRecord(false);
        uint32_t next = 0;
        while (NextRecord(area, areaSize, offset, next) &&
               uint32_t(time + dxReadU32(area + next)) < showLength) {
            if (stopRequested(next)) {
                return false;
            }
            const uint32_t previous = offset;
            offset = next;
            const uint32_t delta = dxReadU32(area + offset);
            if (absTime + delta > UINT32_MAX) {
                result.summaryUsable = false;
            }
            summaryTime = uint32_t(std::min<uint64_t>(absTime + delta, UINT32_MAX));
            apply(offset);
            if (result.checkpoints.OpensSlot(previous, offset) && absTime <= UINT32_MAX) {
                result.checkpoints.Add(offset, absTime, endRecordPassed, levels);
            }
        }
        std::copy_n(levels, dxShowAnalysis::kChannels, result.endLevels.begin());

        // The records past the show's end only name channels in use.
        uint32_t next2 = 0;
        while (NextRecord(area, areaSize, offset, next2)) {
            if (stopRequested(next2)) {
                return false;
            }
            offset = next2;
            ForEachLevel(area, areaSize, offset,
                         [&](uint32_t channel, uint8_t) { result.channelsInUse.set(channel); });
        }
    }
    if (control && control->cancel.load(std::memory_order_relaxed)) {
        return false;
    }
    result.summary = summary.Finish(budget);
    if (control) {
        control->bytesDone.store(areaSize, std::memory_order_relaxed);
    }
    return true;
}
