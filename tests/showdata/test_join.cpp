// Shows joined from pieces: the result plays, piece by piece, what each
// piece's source plays; a stretch cut out is the join of what lies around
// it; and every file that a save or a join writes opens again.
#include <memory>
#include <random>
#include <set>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "dxJoinShows.h"
#include "dxShowFileChannelWalker.h"

using namespace testing_support;

namespace {

std::vector<uint8_t> Cut(const std::vector<uint8_t>& bytes, size_t size) {
    return std::vector<uint8_t>(bytes.begin(), bytes.begin() + ptrdiff_t(size));
}

// Loads `bytes`, which may be cut short, without showing the warning.
std::unique_ptr<dxShowFile> Loaded(const std::vector<uint8_t>& bytes) {
    auto show = std::make_unique<dxShowFile>();
    LogCapture quiet;
    EXPECT_EQ(LoadShowBytes(*show, bytes), 0) << quiet.Text();
    return show;
}

// What a join must play, worked out from the sources alone: at time y of a
// piece, the source's level at start + y; a channel that the source has not
// set yet keeps the level the pieces before left it, 0 in the first piece.
// Checks the moments around every record time of each piece, a few random
// ones and the piece's last moment.
void ExpectJoinPlaysItsPieces(const dxShowFile& joined, const std::vector<dxShowPiece>& pieces,
                              std::mt19937& rng) {
    std::vector<int> carried(dxShowFile::kChannels, 0);
    uint32_t pieceTime = 0;
    dxShowFileChannelWalker inJoin(&joined, dxShowFile::kChannels);
    for (size_t p = 0; p < pieces.size(); ++p) {
        const dxShowPiece& piece = pieces[p];
        const uint32_t length = piece.Length();
        if (length == 0) {
            continue;
        }
        SCOPED_TRACE(testing::Message() << "piece " << p << ": " << piece.start << ".." << piece.end
                                        << " at " << pieceTime);
        const std::vector<uint8_t> area(piece.show->Records(),
                                        piece.show->Records() + piece.show->RecordAreaSize());
        std::set<uint32_t> moments = {1, length};
        for (uint32_t t : RecordTimes(area)) {
            for (uint32_t y : {t - piece.start - 1, t - piece.start, t - piece.start + 1}) {
                moments.insert(y);
            }
        }
        for (int i = 0; i < 4; ++i) {
            moments.insert(1 + uint32_t(rng() % length));
        }
        dxShowFileChannelWalker inSource(piece.show, dxShowFile::kChannels);
        std::vector<int> expected(dxShowFile::kChannels);
        for (uint32_t y : moments) {
            if (y == 0 || y > length) {
                continue;
            }
            ASSERT_EQ(inSource.GetTime(piece.start + y), 0);
            ASSERT_EQ(inJoin.GetTime(pieceTime + y), 0);
            for (uint32_t c = 0; c < dxShowFile::kChannels; ++c) {
                const int level = inSource.GetValue(c);
                expected[c] = level >= 0 ? level : carried[c];
                ASSERT_EQ(inJoin.GetValue(c), expected[c]) << "channel " << c << " at y " << y;
            }
        }
        carried = expected;  // the levels at the piece's last moment
        pieceTime += length;
    }
}

uint64_t TotalLength(const std::vector<dxShowPiece>& pieces) {
    uint64_t total = 0;
    for (const dxShowPiece& piece : pieces) {
        total += piece.Length();
    }
    return total;
}

class JoinTest : public testing::Test {
protected:
    wxString Out(const char* name) const { return m_dir.File(name); }
    std::vector<uint8_t> Joined(const std::vector<dxShowPiece>& pieces, const char* name) {
        EXPECT_TRUE(dxJoinShows(Out(name), pieces));
        return ReadBytes(Out(name));
    }

    TempDir m_dir;
};

}  // namespace

// Random shows, some cut off inside their last record, joined from one to
// four random pieces (some of no time, some of the same show).
TEST_F(JoinTest, EveryPiecePlaysAsInItsSource) {
    std::mt19937 rng(20261217);
    for (int round = 0; round < 120; ++round) {
        SCOPED_TRACE(round);
        std::vector<std::unique_ptr<dxShowFile>> sources;
        for (uint32_t n = 1 + rng() % 3; n > 0; --n) {
            std::vector<uint8_t> bytes = RandomShortShow(rng).Bytes();
            if (rng() % 3 == 0) {
                bytes.resize(dxShowFile::kHeaderSize + rng() % (bytes.size() - 19));
            }
            sources.push_back(Loaded(bytes));
        }
        std::vector<dxShowPiece> pieces;
        for (uint32_t n = 1 + rng() % 4; n > 0; --n) {
            const dxShowFile* show = sources[rng() % sources.size()].get();
            uint32_t start = uint32_t(rng() % (show->ShowLength() + 1));
            uint32_t end = uint32_t(rng() % (show->ShowLength() + 1));
            if (start > end) {
                std::swap(start, end);
            }
            pieces.push_back({show, start, rng() % 5 == 0 ? start : end});
        }
        const std::vector<uint8_t> bytes = Joined(pieces, "joined.show");
        const uint64_t length = TotalLength(pieces);
        if (length == 0) {
            EXPECT_TRUE(bytes.empty());
            continue;
        }
        dxShowFile joined;
        ASSERT_EQ(LoadShowBytes(joined, bytes), 0);
        ASSERT_EQ(joined.ShowLength(), length);
        ExpectJoinPlaysItsPieces(joined, pieces, rng);
    }
}

// Joining a show's excerpts [0, t) and [t, end) gives, at every time, the
// levels of the whole show; so does any split into more pieces.
TEST_F(JoinTest, AShowSplitAndJoinedPlaysLikeTheShow) {
    std::mt19937 rng(20261218);
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        const std::unique_ptr<dxShowFile> show = Loaded(RandomShortShow(rng).Bytes());
        const uint32_t length = show->ShowLength();
        if (length < 2) {
            continue;
        }
        std::set<uint32_t> splits = {0, length};
        for (uint32_t n = 1 + rng() % 3; n > 0; --n) {
            splits.insert(1 + uint32_t(rng() % (length - 1)));
        }
        std::vector<dxShowPiece> pieces;
        for (auto at = splits.begin(); std::next(at) != splits.end(); ++at) {
            pieces.push_back({show.get(), *at, *std::next(at)});
        }
        dxShowFile joined;
        ASSERT_EQ(LoadShowBytes(joined, Joined(pieces, "joined.show")), 0);
        ASSERT_EQ(joined.ShowLength(), length);
        ExpectJoinPlaysItsPieces(joined, {{show.get(), 0, length}}, rng);
    }
}

// Taking out [a, b) is joining [0, a) and [b, end), byte for byte; nothing
// taken out is the show unchanged, everything an empty file.
TEST_F(JoinTest, TakingOutAStretchJoinsWhatLiesAroundIt) {
    std::mt19937 rng(7);
    dxShowBuilder builder = RandomShortShow(rng);
    while (builder.LastTime() < 400) {
        builder = RandomShortShow(rng);
    }
    builder.ShowLength(builder.LastTime() + 100);
    const std::unique_ptr<dxShowFile> show = Loaded(builder.Bytes());
    const uint32_t length = show->ShowLength();
    ASSERT_GT(length, 300u);
    const struct {
        uint32_t start, end;
    } removals[] = {{100, 200}, {0, 150}, {150, length}, {length / 3, length / 3 + 1}};
    for (const auto& removal : removals) {
        SCOPED_TRACE(testing::Message() << removal.start << ".." << removal.end);
        ASSERT_TRUE(dxSaveShowWithout(*show, Out("without.show"), removal.start, removal.end));
        EXPECT_EQ(ReadBytes(Out("without.show")),
                  Joined({{show.get(), 0, removal.start}, {show.get(), removal.end, length}},
                         "joined.show"));
    }

    const struct {
        uint32_t start, end;
        bool whole;
    } degenerate[] = {
        {200, 200, true},             // no time between the two
        {300, 100, true},             // the times are taken as they are given
        {length, length + 50, true},  // past the end: nothing there to take out
        {0, length, false},
        {0, length + 50, false},
    };
    for (const auto& removal : degenerate) {
        SCOPED_TRACE(testing::Message() << removal.start << ".." << removal.end);
        ASSERT_TRUE(dxSaveShowWithout(*show, Out("without.show"), removal.start, removal.end));
        EXPECT_EQ(ReadBytes(Out("without.show")),
                  removal.whole ? builder.Bytes() : std::vector<uint8_t>());
    }
}

TEST_F(JoinTest, APieceOfNoTimeAddsNothing) {
    std::mt19937 rng(20261219);
    const std::unique_ptr<dxShowFile> a = Loaded(RandomShortShow(rng).Bytes());
    const std::unique_ptr<dxShowFile> b = Loaded(ExampleShow().Bytes());
    const uint32_t half = a->ShowLength() / 2;
    const std::vector<uint8_t> plain =
        Joined({{a.get(), 0, half}, {b.get(), 10, 100}}, "plain.show");
    EXPECT_EQ(Joined({{b.get(), 30, 30},
                      {a.get(), 0, half},
                      {b.get(), 50, 50},
                      {b.get(), 10, 100},
                      {a.get(), half, half}},
                     "with-empty.show"),
              plain);
    // A piece of no time first: the first piece of time opens as an excerpt.
    EXPECT_EQ(Joined({{b.get(), 40, 40}, {a.get(), 0, half}}, "first.show"),
              Joined({{a.get(), 0, half}}, "excerpt.show"));
    ASSERT_TRUE(a->SaveShow(Out("saved.show"), 0, half));
    EXPECT_EQ(ReadBytes(Out("excerpt.show")), ReadBytes(Out("saved.show")));
}

// A channel that an earlier piece set and that the later piece's source has
// no level for yet keeps the earlier level: a show cannot unset a channel.
// Once the later source sets it, its own level plays.
TEST_F(JoinTest, AChannelTheLaterSourceHasNotSetKeepsItsEarlierLevel) {
    dxShowBuilder first;
    first.Compressed(0, 0, {{0, 200}, {1, 201}}).Compressed(0, 1, {{4, 100}}).End().ShowLength(100);
    // Universe 0 only, all of it set by a raw frame; universe 1's channel
    // 2.5 (flat 516) only at 300 ms.
    dxShowBuilder second;
    second.Raw(0, 0, std::vector<uint8_t>(512, 7))
        .Compressed(300, 1, {{4, 9}})
        .End()
        .ShowLength(500);
    const std::unique_ptr<dxShowFile> a = Loaded(first.Bytes());
    const std::unique_ptr<dxShowFile> b = Loaded(second.Bytes());
    const std::vector<dxShowPiece> pieces = {{a.get(), 0, 100}, {b.get(), 0, 500}};
    dxShowFile joined;
    ASSERT_EQ(LoadShowBytes(joined, Joined(pieces, "joined.show")), 0);
    EXPECT_EQ(joined.ShowLength(), 600u);

    const struct {
        uint32_t time;
        int channel0, channel516, channel1024;
    } expected[] = {
        {50, 200, 100, 0},  // the first piece
        {101, 7, 100, 0},   // the second: universe 0 from its source, 2.5 kept
        {400, 7, 100, 0},   // 2.5 is set at 300 ms of the source, applied after it
        {401, 7, 9, 0},     //
        {600, 7, 9, 0},     //
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.time);
        const std::vector<int> levels = LevelsAt(joined, e.time);
        EXPECT_EQ(levels[0], e.channel0);
        EXPECT_EQ(levels[516], e.channel516);
        EXPECT_EQ(levels[1024], e.channel1024);
    }
    std::mt19937 rng(1);
    ExpectJoinPlaysItsPieces(joined, pieces, rng);
}

// A join longer than a show file can say is refused before anything is
// written: the file at the target stays as it was and nothing is left
// beside it.
TEST_F(JoinTest, AJoinTooLongForAShowFileIsRefused) {
    dxShowBuilder longShow;
    longShow.Compressed(0, 0, {{0, 1}}).End().ShowLength(3000000000u);
    const std::unique_ptr<dxShowFile> show = Loaded(longShow.Bytes());
    WriteBytes(Out("kept.show"), {1, 2, 3});
    LogCapture log;
    EXPECT_FALSE(dxJoinShows(Out("kept.show"),
                             {{show.get(), 0, 3000000000u}, {show.get(), 0, 2000000000u}}));
    EXPECT_NE(log.Text().find("kept.show': it would last longer than a show file"),
              std::string::npos)
        << log.Text();
    EXPECT_EQ(ReadBytes(Out("kept.show")), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(m_dir.Entries(), std::vector<wxString>{"kept.show"});
}

// Every file that a save or a join writes opens again, from the empty show,
// bare headers whatever their words, and a show cut at every byte.
TEST_F(JoinTest, EverythingWrittenOpensAgain) {
    std::vector<std::vector<uint8_t>> sources = {{}};
    for (auto [dataEnd, dataOffset] : {std::pair<uint32_t, uint32_t>{0, 0},
                                       {20, 0},
                                       {8, 0},
                                       {20, 20},
                                       {90000, 20},
                                       {9000, 9000}}) {
        std::vector<uint8_t> header(20, 0);
        dxShowHeader{20, dataEnd, dataOffset, 700, 0}.Write(header.data());
        sources.push_back(header);
    }
    const std::vector<uint8_t> example = ExampleShow().Bytes();
    for (size_t size = 20; size <= example.size(); ++size) {
        sources.push_back(Cut(example, size));
    }
    // A raw frame last, cut in its header, at its first level and inside.
    dxShowBuilder rawLast;
    rawLast.Compressed(0, 0, {{3, 128}}).Raw(30, 2, std::vector<uint8_t>(512, 5)).ShowLength(90);
    const std::vector<uint8_t> raw = rawLast.Bytes();
    for (size_t payload : {3, 8, 9, 200}) {
        sources.push_back(Cut(raw, raw.size() - 520 + payload));
    }
    for (const std::vector<uint8_t>& bytes : sources) {
        SCOPED_TRACE(testing::Message() << bytes.size() << "-byte source");
        const std::unique_ptr<dxShowFile> show = Loaded(bytes);
        const uint32_t length = show->ShowLength();
        const uint32_t t = length / 2;
        std::vector<bool> written;
        for (auto [start, end] : {std::pair<uint32_t, uint32_t>{0, 0}, {0, length}, {t, length}}) {
            written.push_back(show->SaveShow(Out("saved.show"), start, end));
            dxShowFile again;
            EXPECT_EQ(again.LoadShow(Out("saved.show")), 0) << start << ".." << end;
        }
        written.push_back(
            dxJoinShows(Out("saved.show"), {{show.get(), t, length}, {show.get(), 0, t}}));
        dxShowFile joined;
        EXPECT_EQ(joined.LoadShow(Out("saved.show")), 0) << "join";
        written.push_back(dxSaveShowWithout(*show, Out("saved.show"), t / 2, t));
        dxShowFile without;
        EXPECT_EQ(without.LoadShow(Out("saved.show")), 0) << "without";
        EXPECT_EQ(written, std::vector<bool>(5, true));
    }
}
