// Work on the rows of a picture split between the caller and a thread of
// its own: rows whose results land in places of their own (a raster's
// bands, a table's rows). wxBase only.
#pragma once

#include <cstdint>
#include <memory>

#include "dxTaskThread.h"

// Runs the work on rows [0, rows) in two halves at once, the first on a
// thread of its own, where there is enough of it to gain (which halves the
// time a paint waits for it on a machine of two cores or more). Nothing is
// allocated once the thread runs.
class dxRowSplitter {
public:
    // Calls draw(firstRow, endRow) for the rows, once or for each half;
    // `cells` is how much there is to draw, in cells times scale squared.
    template <class Draw>
    void Run(uint32_t rows, uint64_t cells, Draw& draw) {
        const uint32_t half = rows / 2;
        m_rowsOnThread = 0;
        if (!Worthwhile(rows, cells)) {
            draw(0, rows);
            return;
        }
        Half<Draw> first{&draw, 0, half};
        if (!m_thread->Start(&Half<Draw>::Run, &first)) {
            draw(0, rows);
            return;
        }
        m_rowsOnThread = half;
        try {
            draw(half, rows);
        } catch (...) {
            // The thread still reads `first`: wait for it before the
            // failure goes on.
            try {
                m_thread->Wait();
            } catch (...) {
            }
            throw;
        }
        m_thread->Wait();
    }
    // Off: every row on the caller's thread.
    void SetSplitAllowed(bool allowed) { m_splitAllowed = allowed; }
    // How many rows the last run drew on the splitter's thread.
    uint32_t RowsOnThread() const { return m_rowsOnThread; }

private:
    template <class Draw>
    struct Half {
        Draw* draw;
        uint32_t firstRow, endRow;
        static void Run(void* context) {
            const Half& half = *static_cast<const Half*>(context);
            (*half.draw)(half.firstRow, half.endRow);
        }
    };
    // Whether to split, with the thread made if so.
    bool Worthwhile(uint32_t rows, uint64_t cells);

    std::unique_ptr<dxTaskThread> m_thread;  // from the first split on
    bool m_splitAllowed = true;
    uint32_t m_rowsOnThread = 0;
};
