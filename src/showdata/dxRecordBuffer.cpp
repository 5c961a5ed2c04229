#include "dxRecordBuffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <new>
#include <thread>
#include <vector>

#include <wx/file.h>

#include "dxUsableCores.h"

namespace {

constexpr size_t kHugePage = size_t(2) << 20;
// Areas from this size on are read by more than one thread, one for each
// half of this size; past kMaxReadThreads the memory, not the cores, sets
// the pace.
constexpr size_t kSplitReadBytes = size_t(16) << 20;
constexpr size_t kMaxReadThreads = 4;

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

// dxReadInPieces split into `parts` ranges on huge-page boundaries (so that
// no two readers fault in one page): all but the last are read by threads
// of their own, the last by the caller's, which tells `progress`. kNoThread
// when the threads cannot be had; nothing is read then.
constexpr int kNoThread = 2;
int ReadInParts(wxFile& file, unsigned char* data, size_t size, size_t pieceBytes,
                const dxReadProgress& progress, unsigned parts) {
    const wxFileOffset start = file.Tell();
    if (start == wxInvalidOffset) {
        return kNoThread;
    }
    std::vector<size_t> bounds(parts + 1, 0);
    for (unsigned i = 1; i < parts; ++i) {
        bounds[i] = std::max(bounds[i - 1], size / parts * i / kHugePage * kHugePage);
    }
    bounds[parts] = size;
    const unsigned helpers = parts - 1;
    std::atomic<size_t> helpersDone{0};
    std::atomic<bool> stop{false};
    // One flag each, set by its own reader alone and read after the joins.
    std::unique_ptr<bool[]> partRead(new (std::nothrow) bool[helpers]());
    std::vector<std::thread> readers;
    // Whatever `progress` throws, the readers are stopped and joined first.
    struct StopAndJoin {
        std::vector<std::thread>& readers;
        std::atomic<bool>& stop;
        void Now() {
            stop = true;
            for (std::thread& reader : readers) {
                if (reader.joinable()) {
                    reader.join();
                }
            }
        }
        ~StopAndJoin() { Now(); }
    } joinOnExit{readers, stop};
    if (!partRead) {
        return kNoThread;
    }
    try {
        readers.reserve(helpers);
        for (unsigned i = 0; i < helpers; ++i) {
            readers.emplace_back([&, i] {
                partRead[i] =
                    ReadRange(file.fd(), start + wxFileOffset(bounds[i]), data + bounds[i],
                              bounds[i + 1] - bounds[i], pieceBytes, helpersDone, stop);
            });
        }
    } catch (const std::exception&) {
        joinOnExit.Now();
        return kNoThread;  // std::system_error, std::bad_alloc
    }
    std::atomic<size_t> ownDone{0};
    int result = 1;
    size_t told = 0;
    for (size_t read = bounds[helpers]; read < size && result == 1;
         read += std::min(pieceBytes, size - read)) {
        const size_t piece = std::min(pieceBytes, size - read);
        if (!ReadRange(file.fd(), start + wxFileOffset(read), data + read, piece, piece, ownDone,
                       stop)) {
            result = 0;
        } else if (progress) {
            told = helpersDone.load() + ownDone.load();
            result = progress(told, size) ? 1 : -1;
        }
    }
    if (result != 1) {
        stop = true;
    }
    for (std::thread& reader : readers) {
        reader.join();
    }
    for (unsigned i = 0; i < helpers && result == 1; ++i) {
        if (!partRead[i]) {
            result = 0;
        }
    }
    if (result == 1 && progress && told != size) {
        // Another part ended after the caller's.
        result = progress(size, size) ? 1 : -1;
    }
    if (result == 1 && file.Seek(start + wxFileOffset(size)) == wxInvalidOffset) {
        result = 0;
    }
    return result;
}

}  // namespace

unsigned dxReadThreadsFor(size_t size, unsigned cores) {
    if (size < kSplitReadBytes) {
        return 1;
    }
    const size_t worth = size / (kSplitReadBytes / 2);
    return unsigned(std::max<size_t>(1, std::min<size_t>({size_t(cores), kMaxReadThreads, worth})));
}

int dxReadInPieces(wxFile& file, unsigned char* data, size_t size, size_t pieceBytes,
                   const dxReadProgress& progress, unsigned threads) {
    // Copying a large area out of the page cache, and faulting in its
    // memory, goes about as many times faster as cores copy it, up to what
    // the memory gives.
    if (threads == 0) {
        threads = dxReadThreadsFor(size, dxUsableCores());
    }
    if (threads >= 2) {
        const int result = ReadInParts(file, data, size, pieceBytes, progress, threads);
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
