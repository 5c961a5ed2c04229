// The block that holds a show's record area in memory: anonymous memory
// asked to be backed by huge pages, so that reading a large area into it
// does not pay the cost of faulting in every 4 KiB page on first touch.
// Measured on an 85.6 MB area: about 30 ms into such a block, 370 to 800 ms
// into a fresh operator new block or one populated up front.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

class wxFile;

struct dxRecordAreaFree {
    size_t mappedBytes = 0;  // 0: the block came from operator new[]
    void operator()(unsigned char* block) const;
};
using dxRecordArea = std::unique_ptr<unsigned char[], dxRecordAreaFree>;

// A block of `size` bytes (size > 0), or null when there is no memory for it.
dxRecordArea dxAllocateRecordArea(size_t size);

// Told how many of the bytes are read so far; false asks to stop reading.
using dxReadProgress = std::function<bool(size_t done, size_t total)>;

// How many threads read an area of `size` bytes on a machine of `cores`:
// one below 16 MiB, else one for each 8 MiB, at most one a core and four.
unsigned dxReadThreadsFor(size_t size, unsigned cores);

// Reads `size` bytes from the file's position in pieces of at most
// `pieceBytes`, telling `progress` (when given, on the caller's thread)
// after each piece and once the whole is read. The area is split between
// `threads` readers (0: dxReadThreadsFor this machine), the caller's the
// last part. 1 read (the file's position after the area), 0 a read failed
// or came short, -1 stopped by `progress`.
int dxReadInPieces(wxFile& file, unsigned char* data, size_t size, size_t pieceBytes,
                   const dxReadProgress& progress, unsigned threads = 0);
