// Large buffers that are filled once and soon let go (the pieces of an
// import, the show it writes): each fresh 4 KiB page costs a fault, which
// on some virtual machines outweighs writing the page.
#pragma once

#include <cstddef>

// Asks the kernel to back the 2 MiB-aligned stretches of [data, data + size)
// with huge pages, where it allows that on request; only a hint.
void dxPreferHugePages(void* data, size_t size);
