#include "dxRecordBuffer.h"

#include <sys/mman.h>

#include <algorithm>
#include <new>

#include <wx/file.h>

namespace {

constexpr size_t kHugePage = size_t(2) << 20;

}  // namespace

void dxRecordAreaFree::operator()(unsigned char* block) const {
    if (mappedBytes != 0) {
        munmap(block, mappedBytes);
    } else {
        delete[] block;
    }
}

dxRecordArea dxAllocateRecordArea(size_t size) {
    // Small areas gain nothing from a mapping of their own.
    if (size < kHugePage) {
        return dxRecordArea(new (std::nothrow) unsigned char[size], dxRecordAreaFree());
    }
    const size_t mapped = (size + kHugePage - 1) / kHugePage * kHugePage;
    void* block = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) {
        return dxRecordArea(nullptr, dxRecordAreaFree());
    }
    // Only advice: without huge pages the block still works, as fast as any.
    madvise(block, mapped, MADV_HUGEPAGE);
    return dxRecordArea(static_cast<unsigned char*>(block), dxRecordAreaFree{mapped});
}

int dxReadInPieces(wxFile& file, unsigned char* data, size_t size, size_t pieceBytes,
                   const dxReadProgress& progress) {
    for (size_t done = 0; done < size;) {
        const size_t piece = std::min(pieceBytes, size - done);
        if (file.Read(data + done, piece) != ssize_t(piece)) {
            return 0;
        }
        done += piece;
        if (progress && !progress(done, size)) {
            return -1;
        }
    }
    return 1;
}
