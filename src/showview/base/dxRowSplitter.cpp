#include "dxRowSplitter.h"

#include <thread>

namespace {

// Below this many cells times scale squared, waking the thread costs more
// than it saves (a cell takes some 40 ns at scale 1, a wake some 50 us).
constexpr uint64_t kSplitCells = 16384;

}  // namespace

bool dxRowSplitter::Worthwhile(uint32_t rows, uint64_t cells) {
    if (!m_splitAllowed || rows < 2 || cells < kSplitCells ||
        std::thread::hardware_concurrency() < 2) {
        return false;
    }
    if (!m_thread) {
        m_thread = std::make_unique<dxTaskThread>();
    }
    return true;
}
