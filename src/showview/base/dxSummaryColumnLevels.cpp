/*
 * Fills the level cells of each trace column from the show's precomputed bucket summary, without
 * walking the show's records. A caller first asks dxSummaryServesView whether the summary suits
 * the zoom, then collects. Both collecting overloads end in dxCollectSummaryColumnRows, which
 * works on a range of rows and needs levels sized beforehand.
 */
#include "dxSummaryColumnLevels.h"

#include <algorithm>
#include <vector>

bool dxSummaryServesView(const dxShowAnalysis* analysis, uint32_t timeOffset, uint32_t timePerPixel,
                         int columns) {
    if (!analysis || !analysis->summaryUsable || !analysis->summary.Ready() || columns <= 0) {
        return false;
    }
    const uint64_t bucketTime = analysis->summary.BucketTime();
    // Columns must be wide enough in buckets, and the end of the last one must fit 32 bits,
    // because the collecting loop computes column times in 32-bit arithmetic.
    return timePerPixel >= kSummaryBucketsPerColumn * bucketTime &&
           uint64_t(timeOffset) + uint64_t(columns) * timePerPixel <= UINT32_MAX;
}

void dxCollectSummaryColumnLevels(const dxShowAnalysis& analysis, uint32_t showLength,
                                  uint32_t timeOffset, uint32_t timePerPixel, uint32_t firstChannel,
                                  uint32_t rows, int columns, dxColumnLevels& levels) {
    std::vector<uint32_t> channels(rows);
    for (uint32_t i = 0; i < rows; ++i) {
        channels[i] = firstChannel + i;
    }
    dxCollectSummaryColumnLevels(analysis, showLength, timeOffset, timePerPixel, channels, columns,
                                 levels);
}

void dxCollectSummaryColumnLevels(const dxShowAnalysis& analysis, uint32_t showLength,
                                  uint32_t timeOffset, uint32_t timePerPixel,
                                  const std::vector<uint32_t>& channels, int columns,
                                  dxColumnLevels& levels) {
    // Sized here because the row function only writes cells. It touches no row outside its range,
    // so separate ranges can be filled independently once this is done.
    levels.Resize(uint32_t(channels.size()), columns);
    dxCollectSummaryColumnRows(analysis, showLength, timeOffset, timePerPixel, channels, 0,
                               uint32_t(channels.size()), levels);
}

void dxCollectSummaryColumnRows(const dxShowAnalysis& analysis, uint32_t showLength,
                                uint32_t timeOffset, uint32_t timePerPixel,
                                const std::vector<uint32_t>& channels, uint32_t firstRow,
                                uint32_t endRow, dxColumnLevels& levels) {
    const dxLevelSummary& summary = analysis.summary;
    const uint32_t bucketTime = summary.BucketTime();
    // The bucket holding the show length: its records before the length are
    // in the summary, those at or after it never reach it.
    const uint32_t lastBucket = showLength / bucketTime;
    const int columnCount = levels.Columns();
    for (uint32_t i = firstRow; i < std::min({endRow, levels.Rows(), uint32_t(channels.size())});
         ++i) {
        const uint32_t channel = channels[i];
        // Restarted for each row, so a row whose first column is already past the show's end holds
        // -1 throughout.
        int16_t lastLevel = -1;
        for (int j = 0; j < columnCount; ++j) {
            dxColumnLevel& cell = levels.At(i, j);
            const uint32_t time = timeOffset + uint32_t(j) * timePerPixel;
            if (time > showLength) {
                // A walker refuses times past the show length and keeps the
                // levels it stood at; such a span shows no range.
                cell.level = cell.end = cell.low = cell.high = lastLevel;
                continue;
            }
            const uint32_t first = time / bucketTime;
            cell.level = int16_t(summary.Standing(channel, first));
            lastLevel = cell.level;
            // Widened to 64 bits so that the end of a span near the 32-bit limit does not wrap and
            // pass for a time inside the show.
            const uint64_t next = uint64_t(time) + timePerPixel;
            dxLevelSummary::Range range;
            // With buckets of 50 ms, a column from 1000 to 1400 starts at bucket 20 and passes 28
            // as the end, one past the bucket holding 1399. Taking next - 1 keeps out bucket 28,
            // which belongs to the next column.
            if (next < showLength) {
                // Up to the bucket holding the span's last moment, so that
                // nothing in the span is left out.
                range = summary.Span(channel, first, uint32_t(next - 1) / bucketTime + 1);
                // The next column takes its level from this same bucket, so the end of one cell
                // matches the start of its neighbour.
                cell.end = int16_t(summary.Standing(channel, uint32_t(next) / bucketTime));
            } else {
                // The span ends at the show length.
                range = summary.Span(channel, first, lastBucket + 1);
                // Channels beyond the recorded end levels count as having no level.
                cell.end = channel < analysis.endLevels.size()
                               ? int16_t(analysis.endLevels[channel])
                               : int16_t(-1);
            }
            cell.low = range.Empty() ? -1 : range.min;
            cell.high = range.Empty() ? -1 : range.max;
        }
    }
}
