#include "dxRecordBuffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <new>
#include <thread>

#include <wx/file.h>

namespace {

constexpr size_t kHugePage = size_t(2) << 20;
// Areas from this size on are read by two threads.
constexpr size_t kSplitReadBytes = size_t(16) << 20;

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

namespace {

// Reads [offset, offset + size) of the file into `data` with positioned
// reads of at most `pieceBytes`, counting into `done`; stops early, giving
// true, once `stop` is set.
bool ReadRange(int fd, wxFileOffset offset, unsigned char* data, size_t size, size_t pieceBytes,
               std::atomic<size_t>& done, const std::atomic<bool>& stop) {
    for (size_t read = 0; read < size && !stop.load(std::memory_order_relaxed);) {
        const size_t piece = std::min(pieceBytes, size - read);
        const ssize_t got = pread(fd, data + read, piece, off_t(offset) + off_t(read));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;  // failed, or the file ends before the area
        }
        read += size_t(got);
        done.fetch_add(size_t(got), std::memory_order_relaxed);
    }
    return true;
}

// dxReadInPieces with the first half read on a thread of its own and the
// second on the caller's, which tells `progress`. kNoThread when no thread
// can be had.
constexpr int kNoThread = 2;
int ReadInTwo(wxFile& file, unsigned char* data, size_t size, size_t pieceBytes,
              const dxReadProgress& progress) {
    const wxFileOffset start = file.Tell();
    if (start == wxInvalidOffset) {
        return kNoThread;
    }
    // On a huge-page boundary, so that the two do not fault in one page.
    const size_t half = size / 2 / kHugePage * kHugePage;
    std::atomic<size_t> firstDone{0}, secondDone{0};
    std::atomic<bool> stop{false};
    bool firstRead = false;
    std::thread reader;
    try {
        reader = std::thread([&] {
            firstRead = ReadRange(file.fd(), start, data, half, pieceBytes, firstDone, stop);
        });
    } catch (const std::exception&) {
        return kNoThread;  // std::system_error, std::bad_alloc
    }
    // Whatever `progress` throws, the reader is stopped and joined first.
    struct StopAndJoin {
        std::thread& reader;
        std::atomic<bool>& stop;
        ~StopAndJoin() {
            if (reader.joinable()) {
                stop = true;
                reader.join();
            }
        }
    } joinOnThrow{reader, stop};
    int result = 1;
    size_t told = 0;
    for (size_t read = half; read < size && result == 1;
         read += std::min(pieceBytes, size - read)) {
        const size_t piece = std::min(pieceBytes, size - read);
        if (!ReadRange(file.fd(), start + wxFileOffset(read), data + read, piece, piece, secondDone,
                       stop)) {
            result = 0;
        } else if (progress) {
            told = firstDone.load() + secondDone.load();
            result = progress(told, size) ? 1 : -1;
        }
    }
    if (result != 1) {
        stop = true;
    }
    reader.join();
    if (result == 1 && !firstRead) {
        result = 0;
    }
    if (result == 1 && progress && told != size) {
        // The first half ended after the second.
        result = progress(size, size) ? 1 : -1;
    }
    if (result == 1 && file.Seek(start + wxFileOffset(size)) == wxInvalidOffset) {
        result = 0;
    }
    return result;
}

}  // namespace

int dxReadInPieces(wxFile& file, unsigned char* data, size_t size, size_t pieceBytes,
                   const dxReadProgress& progress) {
    // Copying a large area out of the page cache, and faulting in its
    // memory, goes about twice as fast on two cores.
    if (size >= kSplitReadBytes && std::thread::hardware_concurrency() >= 2) {
        const int result = ReadInTwo(file, data, size, pieceBytes, progress);
        if (result != kNoThread) {
            return result;
        }
    }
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
