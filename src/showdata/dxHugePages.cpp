/*
 * Narrows a buffer to the whole 2 MiB blocks inside it and advises on those alone.
 */
#include "dxHugePages.h"

#include <sys/mman.h>

#include <cstdint>

void dxPreferHugePages(void* data, size_t size) {
#if defined(MADV_HUGEPAGE)
    constexpr uintptr_t kHuge = uintptr_t(2) << 20;
    // Three MiB at address 1 MiB give [2, 4) MiB.
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + size) & ~(kHuge - 1);
    if (begin < end) {
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    }
#else
    (void)data;
    (void)size;
#endif
}
