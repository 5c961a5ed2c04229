// A large record area read by several threads (also run under
// ThreadSanitizer): every byte lands where it belongs, the watcher hears of
// the whole, and a stop or a short file reaches the other readers too.
#include <sched.h>

#include <gtest/gtest.h>
#include <wx/file.h>

#include <numeric>

#include "TestSupport.h"
#include "dxRecordBuffer.h"
#include "dxUsableCores.h"

using namespace testing_support;

TEST(SplitRead, BothHalvesLandAndAStopOrAShortFileEndsTheRead) {
    TempDir dir;
    // 24 MiB and a few bytes more, every byte telling where it lies.
    std::vector<uint8_t> bytes((size_t(24) << 20) + 12345);
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = uint8_t(i * 7 + i / 251);
    }
    WriteBytes(dir.File("area"), bytes);
    const size_t offset = 100;
    const size_t size = bytes.size() - offset;

    for (const unsigned threads : {1u, 2u, 3u, 4u}) {
        for (const size_t piece : {size_t(1) << 20, size_t(1) << 30}) {
            SCOPED_TRACE(std::to_string(threads) + " threads, pieces of " + std::to_string(piece) +
                         " bytes");
            wxFile file(dir.File("area"));
            ASSERT_TRUE(file.IsOpened());
            ASSERT_NE(file.Seek(offset), wxInvalidOffset);
            std::vector<uint8_t> read(size);
            std::vector<size_t> told;
            EXPECT_EQ(dxReadInPieces(
                          file, read.data(), size, piece,
                          [&](size_t done, size_t total) {
                              EXPECT_EQ(total, size);
                              told.push_back(done);
                              return true;
                          },
                          threads),
                      1);
            EXPECT_TRUE(std::equal(read.begin(), read.end(), bytes.begin() + offset));
            ASSERT_FALSE(told.empty());
            EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
            EXPECT_EQ(told.back(), size);
            EXPECT_EQ(file.Tell(), wxFileOffset(offset + size));
        }

        SCOPED_TRACE(std::to_string(threads) + " threads");
        wxFile file(dir.File("area"));
        std::vector<uint8_t> read(bytes.size() + 1);
        int calls = 0;
        EXPECT_EQ(dxReadInPieces(
                      file, read.data(), bytes.size(), size_t(1) << 20,
                      [&](size_t, size_t) { return ++calls < 2; }, threads),
                  -1);
        EXPECT_EQ(calls, 2);
        // One byte more than the file holds: the last part comes short.
        ASSERT_NE(file.Seek(0), wxInvalidOffset);
        EXPECT_EQ(dxReadInPieces(file, read.data(), bytes.size() + 1, size_t(1) << 20, {}, threads),
                  0);
        // A file that ends within the first part: a helper's read fails.
        ASSERT_NE(file.Seek(0), wxInvalidOffset);
        std::vector<uint8_t> large(size_t(64) << 20);
        EXPECT_EQ(dxReadInPieces(file, large.data(), large.size(), size_t(1) << 20, {}, threads),
                  0);
    }
}

TEST(SplitRead, ThreadsGrowWithTheAreaUpToTheCoresAndFour) {
    const size_t MiB = size_t(1) << 20;
    const struct {
        size_t size;
        unsigned cores, threads;
    } cases[] = {
        {MiB, 15, 1},      {16 * MiB - 1, 15, 1}, {16 * MiB, 15, 2},
        {24 * MiB, 15, 3}, {85 * MiB, 15, 4},     {85 * MiB, 2, 2},
        {85 * MiB, 1, 1},  {85 * MiB, 0, 1},      {512 * MiB, 3, 3},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dxReadThreadsFor(c.size, c.cores), c.threads)
            << c.size << " bytes, " << c.cores << " cores";
    }
}

// The cores counted are those the process may run on, as `taskset` or a
// container's share of the machine leaves it, not all the machine has.
TEST(SplitRead, TheCoresCountedAreThoseTheProcessMayUse) {
    cpu_set_t before;
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    const unsigned all = dxUsableCores();
    EXPECT_EQ(all, unsigned(CPU_COUNT(&before)));
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &before)) {
            CPU_SET(cpu, &one);
            break;
        }
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    EXPECT_EQ(dxUsableCores(), 1u);
    EXPECT_EQ(dxReadThreadsFor(size_t(85) << 20, dxUsableCores()), 1u);
    ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
    EXPECT_EQ(dxUsableCores(), all);
}
