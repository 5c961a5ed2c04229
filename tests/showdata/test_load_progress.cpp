// Loading a large area in watched pieces: the bytes are the file's, the
// watcher hears of every piece and may stop the load, and the load rules
// (a short file loads what is there, with a warning) hold as before.
#include <gtest/gtest.h>

#include "TestSupport.h"

using namespace testing_support;

namespace {

// About 21 MiB of raw frames: several pieces, in a block of its own mapping.
std::vector<uint8_t> LargeShow() {
    dxShowBuilder show;
    std::vector<uint8_t> levels(512);
    for (uint32_t i = 0; i < 40000; ++i) {
        levels[i % 512] = uint8_t(i);
        show.Raw(25, uint8_t(i % 4), levels);
    }
    show.End();
    show.ShowLength(show.LastTime());
    return show.Bytes();
}

}  // namespace

TEST(LoadProgress, ReadsEveryByteInWatchedPiecesAndStopsWhenAsked) {
    TempDir dir;
    const std::vector<uint8_t> bytes = LargeShow();
    WriteBytes(dir.File("large.show"), bytes);

    std::vector<size_t> reported;
    dxShowFile show;
    ASSERT_EQ(show.LoadShow(dir.File("large.show"),
                            [&](size_t done, size_t total) {
                                EXPECT_EQ(total, bytes.size() - 20);
                                reported.push_back(done);
                                return true;
                            }),
              0);
    ASSERT_EQ(show.RecordAreaSize(), bytes.size() - 20);
    EXPECT_TRUE(std::equal(bytes.begin() + 20, bytes.end(), show.Records()));
    // Threads read the parts at once: each report counts the pieces of
    // all of them read so far.
    ASSERT_GE(reported.size(), 2u);
    EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end()));
    EXPECT_EQ(reported.back(), bytes.size() - 20);

    // Stopped after the first piece: the empty show, and nothing to report.
    LogCapture log;
    int calls = 0;
    EXPECT_EQ(show.LoadShow(dir.File("large.show"), [&](size_t, size_t) { return ++calls < 1; }),
              -1);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(show.RecordAreaSize(), 0u);
    EXPECT_EQ(show.ShowLength(), 0u);
    EXPECT_EQ(show.Records(), nullptr);
    EXPECT_TRUE(log.Entries().empty()) << log.Text();

    // Cut short: what is there loads, with the warning.
    std::vector<uint8_t> cut(bytes.begin(), bytes.end() - 1000);
    WriteBytes(dir.File("cut.show"), cut);
    EXPECT_EQ(show.LoadShow(dir.File("cut.show"), [](size_t, size_t) { return true; }), 0);
    EXPECT_EQ(show.RecordAreaSize(), cut.size() - 20);
    EXPECT_TRUE(std::equal(cut.begin() + 20, cut.end(), show.Records()));
    EXPECT_TRUE(log.HasWarning());
}
