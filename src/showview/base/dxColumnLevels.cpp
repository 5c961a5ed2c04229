/*
 * Builds the table of levels by replaying the show's records column by column. A column is
 * completed in two steps: its level is read when the walker reaches the column's time, and its
 * end, low and high are filled one turn later, after the span up to the next column has been
 * replayed. The loop therefore runs one turn past the last column. A tracker gathers the range
 * during each replay, and a copy of the walker stands in where the walker itself must not go on.
 */
#include "dxColumnLevels.h"

#include <algorithm>

#include "dxShowFile.h"
#include "dxShowFileChannelWalker.h"

void dxColumnLevels::Resize(uint32_t rows, int columns) {
    m_rows = rows;
    m_columns = std::max(0, columns);
    // Resets every cell to -1 even when the size stays the same, so nothing of an earlier pass
    // remains.
    m_cells.assign(size_t(m_rows) * size_t(m_columns), dxColumnLevel());
}

namespace {

// The walker's level of `channel`, -1 for none; GetValue without the call.
inline int16_t LevelOf(const dxShowFileChannelWalker& walker, uint32_t channel) {
    return walker.Values() && channel < walker.Count() ? int16_t(walker.Values()[channel]) : -1;
}

// Fills end, low and high of column j's cells: from the tracked ranges, or,
// for a span left untracked, from the column's own level.
void FinishSpan(dxColumnLevels& levels, int j, const dxLevelRangeTracker* tracker,
                const dxShowFileChannelWalker& atEnd, const std::vector<uint32_t>& channels) {
    // The level of column j must already be set, as an untracked span copies it. For a tracked
    // span, atEnd must stand at the span's end.
    for (uint32_t i = 0; i < levels.Rows(); ++i) {
        dxColumnLevel& cell = levels.At(i, j);
        if (!tracker) {
            cell.end = cell.low = cell.high = cell.level;
            continue;
        }
        cell.end = LevelOf(atEnd, channels[i]);
        // The tracker counts from its first watched channel, so the channel number is made
        // relative to it.
        cell.low = int16_t(tracker->Low(channels[i] - tracker->First()));
        cell.high = int16_t(tracker->High(channels[i] - tracker->First()));
    }
}

}  // namespace

dxWalkerPosition dxCollectColumnLevels(dxShowFileChannelWalker& walker, uint32_t timeOffset,
                                       uint32_t timePerPixel, uint32_t firstChannel, uint32_t rows,
                                       int columns, dxColumnLevels& levels) {
    std::vector<uint32_t> channels(rows);
    for (uint32_t i = 0; i < rows; ++i) {
        channels[i] = firstChannel + i;
    }
    return dxCollectColumnLevels(walker, timeOffset, timePerPixel, channels, columns, levels);
}

dxWalkerPosition dxCollectColumnLevels(dxShowFileChannelWalker& walker, uint32_t timeOffset,
                                       uint32_t timePerPixel, const std::vector<uint32_t>& channels,
                                       int columns, dxColumnLevels& levels) {
    const uint32_t rows = uint32_t(channels.size());
    levels.Resize(rows, columns);
    const dxShowFile* show = walker.Show();
    const uint32_t showLength = show ? show->ShowLength() : 0;
    dxLevelRangeTracker tracker;
    // The tracker watches every channel from the lowest drawn to the highest.
    const uint32_t first = rows ? *std::min_element(channels.begin(), channels.end()) : 0;
    // Channels 7, 3 and 5 give first 3 and last 7: five channels are watched, and channel 7 has
    // index 4 in the tracker.
    const uint32_t last = rows ? *std::max_element(channels.begin(), channels.end()) : 0;
    tracker.Watch(first, rows ? last - first + 1 : 0);
    // Replays the spans the walker itself must not (see above).
    dxShowFileChannelWalker copy(nullptr, 0);
    dxWalkerPosition position;
    uint32_t previousTime = 0;
    for (int j = 0; j <= levels.Columns(); ++j) {
        // The sum wraps past 2^32; the time >= previousTime test below then leaves that span
        // untracked.
        const uint32_t time = timeOffset + uint32_t(j) * timePerPixel;
        // Column j - 1's span runs from previousTime to time, cut at the
        // show length.
        const bool spanned = show && j > 0 && time >= previousTime && previousTime < showLength;
        // The extra turn only completes the last column. The walker stays at the last column's
        // time, so the returned position still describes it.
        if (j == levels.Columns()) {
            if (j == 0) {
                break;
            }
            if (spanned) {
                copy.CopyFrom(walker);
                tracker.Restart(copy.Values(), copy.Count());
                copy.GetTime(std::min(time, showLength), tracker);
            }
            FinishSpan(levels, j - 1, spanned ? &tracker : nullptr, copy, channels);
            break;
        }
        // The walker has to go back to the start for this time, so the position noted so far no
        // longer holds.
        if (walker.Time() > time) {
            position = dxWalkerPosition();
        }
        int moved = 0;
        // The span ends within the show, so the walker can replay it itself and arrive at the next
        // column in the same move.
        if (spanned && time <= showLength) {
            tracker.Restart(walker.Values(), walker.Count());
            moved = walker.GetTime(time, tracker);
            FinishSpan(levels, j - 1, &tracker, walker, channels);
        } else {
            // The span crosses the show length. With length 1000 and columns at 950 and 1010, the
            // copy replays up to 1000 for the range, while the walker is still asked for 1010
            // below.
            if (spanned) {
                copy.CopyFrom(walker);
                tracker.Restart(copy.Values(), copy.Count());
                copy.GetTime(showLength, tracker);
                FinishSpan(levels, j - 1, &tracker, copy, channels);
            } else if (j > 0) {
                FinishSpan(levels, j - 1, nullptr, walker, channels);
            }
            moved = walker.GetTime(time);
        }
        // Only a move that returned 0 is noted; after any other result the last noted time stands.
        if (moved == 0) {
            position = {true, time};
        }
        for (uint32_t i = 0; i < rows; ++i) {
            levels.At(i, j).level = LevelOf(walker, channels[i]);
        }
        previousTime = time;
    }
    return position;
}
