// A piece of a show named on tavrin-show's command line, for join: SHOW,
// SHOW@START-END or SHOW@START- (to the show's end). Pure, so that tests
// use it without files.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

struct dxPieceArgument {
    std::string path;
    uint32_t start = 0;
    uint32_t end = 0;
    bool toShowEnd = true;  // no END given: the piece runs to the show's end
};

// A text that names an existing file (`isFile` says) is that whole show, '@'
// and all; otherwise the text after its last '@' is the range, START and
// END in any form dxParseShowTime takes, START not after END. False with
// the reason in `error` for a range that is missing, malformed or reversed.
bool dxParsePieceArgument(const std::string& text,
                          const std::function<bool(const std::string&)>& isFile,
                          dxPieceArgument& piece, std::string& error);
