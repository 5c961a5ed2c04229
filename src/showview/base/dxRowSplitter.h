// Work on the rows of a picture split between the caller and threads of
// its own: rows whose results land in places of their own (a raster's
// bands, a table's rows). wxBase only.
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <memory>

#include "dxTaskThread.h"

// Runs the work on rows [0, rows) in up to kMostParts parts at once, one a
// core, all but the last on threads of its own, where there is enough of
// it to gain: on a machine of two cores a paint waits half as long for it,
// of four or more a quarter. Nothing is allocated once the threads run.
class dxRowSplitter {
public:
    static constexpr unsigned kMostParts = 4;

    // Calls draw(firstRow, endRow) for the rows, once or for each part;
    // `cells` is how much there is to draw, in cells times scale squared.
    template <class Draw>
    void Run(uint32_t rows, uint64_t cells, Draw& draw) {
        m_rowsOnThreads = 0;
        const unsigned parts = PartsFor(rows, cells);
        std::array<Part<Draw>, kMostParts - 1> helped{};
        unsigned started = 0;
        for (; started + 1 < parts; ++started) {
            helped[started] = {&draw, FirstRow(rows, parts, started),
                               FirstRow(rows, parts, started + 1)};
            if (!m_threads[started]->Start(&Part<Draw>::Run, &helped[started])) {
                break;  // the caller draws the rest
            }
        }
        const uint32_t own = FirstRow(rows, parts, started);
        m_rowsOnThreads = own;
        try {
            draw(own, rows);
        } catch (...) {
            // The threads still read `helped`: wait for them before the
            // failure goes on.
            try {
                WaitFor(started);
            } catch (...) {
            }
            throw;
        }
        WaitFor(started);
    }
    // Off: every row on the caller's thread.
    void SetSplitAllowed(bool allowed) { m_splitAllowed = allowed; }
    // At most this many parts (1 to kMostParts) whatever the machine's
    // cores; 0: one a core.
    void SetParts(unsigned parts) { m_parts = parts; }
    // How many rows the last run drew on the splitter's threads.
    uint32_t RowsOnThread() const { return m_rowsOnThreads; }

private:
    template <class Draw>
    struct Part {
        Draw* draw = nullptr;
        uint32_t firstRow = 0, endRow = 0;
        static void Run(void* context) {
            const Part& part = *static_cast<const Part*>(context);
            (*part.draw)(part.firstRow, part.endRow);
        }
    };
    static uint32_t FirstRow(uint32_t rows, unsigned parts, unsigned part) {
        return uint32_t(uint64_t(rows) * part / parts);
    }
    // How many parts to run in, with their threads made; 1 when splitting
    // would not gain.
    unsigned PartsFor(uint32_t rows, uint64_t cells);
    // Waits for the first `started` threads; rethrows the first failure
    // once all are done.
    void WaitFor(unsigned started) {
        std::exception_ptr failure;
        for (unsigned i = 0; i < started; ++i) {
            try {
                m_threads[i]->Wait();
            } catch (...) {
                if (!failure) {
                    failure = std::current_exception();
                }
            }
        }
        if (failure) {
            std::rethrow_exception(failure);
        }
    }

    // Made as the first split that needs each.
    std::array<std::unique_ptr<dxTaskThread>, kMostParts - 1> m_threads;
    bool m_splitAllowed = true;
    unsigned m_parts = 0;
    uint32_t m_rowsOnThreads = 0;
};
