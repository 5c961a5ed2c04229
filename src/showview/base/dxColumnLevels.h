// The levels the trace area shows, collected apart from drawing them.
//
// Traces are painted in two stages with this table between them:
//
//   (a) collect: for every drawn row and trace column, the channel's level at
//       the column time and the lowest and highest level it took within the
//       column's time span (dxColumnLevels). dxCollectColumnLevels fills it
//       from a walker replaying every record between the column times.
//   (b) rasterize: dxRaster.h draws the table into the panel's raster by
//       its antialiasing rule.
//
// Column j stands for the time span from its own time t(j) = timeOffset +
// j * timePerPixel up to the next column's time t(j + 1); the last column's
// span runs one column further. Spans end at the show length: records at or
// after it are never shown.
//
// Stage (b) reads nothing but the table, so any source that keeps the rules
// below may fill it instead of the walker, for example a min/max summary of
// the show over fixed time buckets, and gives the same picture:
//   - level: the level after every record strictly before t(j) (what
//     dxShowFileChannelWalker::GetTime gives, which applies nothing for a
//     time past the show length), -1 while there is none;
//   - end: the level after every record before the span's end (for spans
//     within the show and not the last, the next column's level);
//   - low, high: the lowest and highest level the channel took in the span:
//     `level` and the level after each record in it, so `end` too; -1 when
//     it had none. Where only the levels at the column times are known,
//     low and high are the smaller and larger of level and end.
// A summary coarser than the span may give a wider low..high than the replay
// would; the raster draws whatever range the table holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class dxShowFileChannelWalker;

// Where a trace pass left its walker: a new walker on the same show, moved to
// `time` when `moved`, stands at the same record with the same levels.
struct dxWalkerPosition {
    bool moved = false;
    uint32_t time = 0;
};

// The levels of one row in one column; -1 for none.
struct dxColumnLevel {
    int16_t level = -1;
    int16_t end = -1;
    int16_t low = -1;
    int16_t high = -1;
};

// rows x columns cells, row by row.
class dxColumnLevels {
public:
    void Resize(uint32_t rows, int columns);
    uint32_t Rows() const { return m_rows; }
    int Columns() const { return m_columns; }
    dxColumnLevel& At(uint32_t row, int column) { return m_cells[Index(row, column)]; }
    const dxColumnLevel& At(uint32_t row, int column) const { return m_cells[Index(row, column)]; }
    // The cells of one row, Columns() of them.
    const dxColumnLevel* Row(uint32_t row) const { return m_cells.data() + Index(row, 0); }

private:
    size_t Index(uint32_t row, int column) const {
        return size_t(row) * size_t(m_columns) + size_t(column);
    }

    uint32_t m_rows = 0;
    int m_columns = 0;
    std::vector<dxColumnLevel> m_cells;
};

// Stage (a) from the walker: moves it column by column to the column times
// (j < columns), reading the channel of every row,
// and keeps each one's lowest and highest level over every record it
// replays between them. The walker ends where a plain GetTime to each
// column time in turn leaves it; the spans past the show length and past
// the last column are replayed on a copy. A column time before the
// walker's (the times wrapped past 2^32 ms) takes it back to the first
// record; the span before it keeps no range. Gives where the walker was
// left (see dxWalkerPosition).
// Row i shows channels[i].
dxWalkerPosition dxCollectColumnLevels(dxShowFileChannelWalker& walker, uint32_t timeOffset,
                                       uint32_t timePerPixel, const std::vector<uint32_t>& channels,
                                       int columns, dxColumnLevels& levels);
// Rows showing channels firstChannel .. firstChannel + rows - 1.
dxWalkerPosition dxCollectColumnLevels(dxShowFileChannelWalker& walker, uint32_t timeOffset,
                                       uint32_t timePerPixel, uint32_t firstChannel, uint32_t rows,
                                       int columns, dxColumnLevels& levels);
