// Rows of a table worked on by the calling thread and one helper thread at
// once, for the trace pass's stages whose rows are independent (the raster,
// whose rows never share a pixel, and the table from the level summary).
//
// The helper is started on first use, sleeps between jobs, and is joined
// when the program's statics are destroyed (exit() included). The caller
// takes rows too and returns only once every row is done; when the helper
// has not woken by the time the caller ran out of rows, its share is taken
// back and the caller does not wait for it. A second job while the helper is
// busy (another thread, or a job started from within one) runs on its
// caller alone. Standard library only.
#pragma once

#include <cstdint>

// Tables smaller than this many cells are done on the calling thread alone:
// waking the helper costs tens of microseconds, about as much as a few
// thousand cells of either stage.
constexpr uint64_t kRowSplitCells = 16384;

// Work on rows [first, end), by the thread numbered `thread` (0 the caller,
// 1 the helper: each has scratch of its own). Must not throw: it runs on
// the helper.
using dxRowWork = void (*)(const void* context, int thread, uint32_t first, uint32_t end) noexcept;

// Calls work for ranges covering rows [0, rows) once each, split between
// the caller and the helper when `split` (and a second core is there),
// otherwise on the caller alone in one call (thread 0).
void dxSplitRows(uint32_t rows, bool split, dxRowWork work, const void* context);

// The same with any callable `work(thread, first, end)` that does not throw.
template <typename Work>
void dxSplitRows(uint32_t rows, bool split, const Work& work) {
    dxSplitRows(
        rows, split,
        [](const void* context, int thread, uint32_t first, uint32_t end) noexcept {
            (*static_cast<const Work*>(context))(thread, first, end);
        },
        &work);
}
