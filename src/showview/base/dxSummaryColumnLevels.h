// Stage (a) of the trace pass (dxColumnLevels.h) from the level summary of the
// show's analysis instead of a replay, for zooms where a column spans many
// of the summary's buckets: there the replay of every record between the
// column times is what a paint costs, and the summary answers in a few
// lookups per cell.
//
// A column's level and end level are those standing at the start of the
// bucket its time falls in, and its range covers every bucket its span
// touches. Wherever the column times lie on bucket starts, that is exactly
// the table a replay gives; elsewhere the range reaches less than a bucket
// further on either side than the replay's, and every level the replay's
// span holds lies within it: no short flash is lost.
// wxBase only.
#pragma once

#include <cstdint>
#include <vector>

#include "dxColumnLevels.h"
#include "dxShowAnalysis.h"

// A column spans at least this many buckets before the summary serves it.
// One: the summary's memory (a fifth of the record area at most) leaves
// buckets of about 2.5 s on a dense two-hour show, and a whole-show view of
// 1815 columns spans about 4 s per column; the range may then reach up to a
// bucket further than the column's span on either side.
constexpr uint32_t kSummaryBucketsPerColumn = 1;

// Whether the summary serves this view: there is one, the zoom is coarse
// enough, and no column time passes 2^32 - 1 ms.
bool dxSummaryServesView(const dxShowAnalysis* analysis, uint32_t timeOffset, uint32_t timePerPixel,
                         int columns);

// Fills the table as dxCollectColumnLevels does from a walker (the rules of
// dxColumnLevels.h, with column times moved to their bucket's start).
// Row i shows channels[i]; channels past the last are refused as no level.
void dxCollectSummaryColumnLevels(const dxShowAnalysis& analysis, uint32_t showLength,
                                  uint32_t timeOffset, uint32_t timePerPixel,
                                  const std::vector<uint32_t>& channels, int columns,
                                  dxColumnLevels& levels);
// Rows [firstRow, endRow) alone, of a table already sized for `channels`:
// rows apart may be filled on threads apart.
void dxCollectSummaryColumnRows(const dxShowAnalysis& analysis, uint32_t showLength,
                                uint32_t timeOffset, uint32_t timePerPixel,
                                const std::vector<uint32_t>& channels, uint32_t firstRow,
                                uint32_t endRow, dxColumnLevels& levels);
// Rows showing channels firstChannel .. firstChannel + rows - 1.
void dxCollectSummaryColumnLevels(const dxShowAnalysis& analysis, uint32_t showLength,
                                  uint32_t timeOffset, uint32_t timePerPixel, uint32_t firstChannel,
                                  uint32_t rows, int columns, dxColumnLevels& levels);
