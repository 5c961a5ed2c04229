#include "dxRowSplitter.h"

#include <algorithm>

#include "dxUsableCores.h"

namespace {

// Below this many cells times scale squared, waking a thread costs more
// than it saves (a cell takes some 40 ns at scale 1, a wake some 50 us).
constexpr uint64_t kSplitCells = 16384;

}  // namespace

unsigned dxRowSplitter::PartsFor(uint32_t rows, uint64_t cells) {
    if (!m_splitAllowed || rows < 2 || cells < kSplitCells) {
        return 1;
    }
    const unsigned cores = m_parts != 0 ? m_parts : dxUsableCores();
    // Each part past the first worth a wake of its own.
    const uint64_t worth = cells / kSplitCells + 1;
    const unsigned parts = unsigned(std::min<uint64_t>({cores, kMostParts, rows, worth}));
    for (unsigned i = 0; i + 1 < parts; ++i) {
        if (!m_threads[i]) {
            m_threads[i] = std::make_unique<dxTaskThread>();
        }
    }
    return std::max(parts, 1u);
}
