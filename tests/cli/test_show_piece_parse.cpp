// The pieces that `tavrin-show join` takes: SHOW, SHOW@START-END, SHOW@START-.
#include <set>

#include <gtest/gtest.h>

#include "dxShowPieceParse.h"

namespace {

// Each row holds a text and the fields it must parse to. A bare number counts milliseconds, while
// one with a point or a colon is seconds or a clock time: '500' and '0:00.5' both give 500, '1.5'
// gives 1500.
TEST(ShowPieceParse, SplitsShowAndRange) {
    // The files that exist, for names that hold an '@' themselves.
    const std::set<std::string> files = {"take@2.show"};
    // Stands in for the disk, so a name with an '@' can count as an existing file without one
    // being made.
    const auto isFile = [&files](const std::string& path) { return files.count(path) != 0; };
    const struct {
        const char* text;
        const char* path;
        uint32_t start, end;
        bool toShowEnd;
    } cases[] = {
        {"a.show", "a.show", 0, 0, true},
        {"a.show@500-1500", "a.show", 500, 1500, false},
        {"a.show@0:00.5-0h00:01.5", "a.show", 500, 1500, false},
        {"a.show@1.5-", "a.show", 1500, 0, true},
        {"a.show@700-700", "a.show", 700, 700, false},  // no time: adds nothing
        {"take@2.show", "take@2.show", 0, 0, true},     // an existing file, '@' and all
        {"take@2.show@1-2", "take@2.show", 1, 2, false},
        {"x@y.show@0-", "x@y.show", 0, 0, true},  // the last '@' takes the range
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        dxPieceArgument piece;
        std::string error;
        ASSERT_TRUE(dxParsePieceArgument(c.text, isFile, piece, error)) << error;
        EXPECT_EQ(piece.path, c.path);
        EXPECT_EQ(piece.start, c.start);
        EXPECT_EQ(piece.toShowEnd, c.toShowEnd);
        // An open range has no end until the show's length is known, so the 0 in those rows is
        // only a filler and is not compared.
        if (!c.toShowEnd) {
            EXPECT_EQ(piece.end, c.end);
        }
    }
}

TEST(ShowPieceParse, RefusesBadRangesWithAReason) {
    // With no name counting as a file, the '@' in each text has to be read as the start of a
    // range.
    const auto noFiles = [](const std::string&) { return false; };
    const struct {
        const char* text;
        const char* reason;
    } cases[] = {
        {"a.show@1500-500", "'1500-500' starts (1500 ms) after it ends (500 ms)"},
        {"a.show@1500", "'1500' after the '@' is no range START-END or START-"},
        {"a.show@", "'' after the '@' is no range"},
        {"a.show@-500", "the start of '-500': the time is empty"},
        {"a.show@soon-", "the start of 'soon-': 'soon' is not a time"},
        {"a.show@1-later", "the end of '1-later': 'later' is not a time"},
        {"a.show@1-2-3", "the end of '1-2-3'"},
        {"@0-1", "names no show before its '@'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        dxPieceArgument piece;
        // A marker value: a refused text must leave the caller's piece as it was.
        piece.path = "untouched";
        std::string error;
        EXPECT_FALSE(dxParsePieceArgument(c.text, noFiles, piece, error));
        // The table holds only a part of each message, so the wording around it may change.
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_EQ(piece.path, "untouched");
    }
}

}  // namespace
