/*
 * Turns one command-line text into a path and a time range: a text without '@', or one that the
 * caller's isFile accepts, is a whole show, and anything else is cut at its last '@' and then at
 * the first '-' after it.
 */
#include "dxShowPieceParse.h"

#include "dxShowTimeParse.h"

bool dxParsePieceArgument(const std::string& text,
                          const std::function<bool(const std::string&)>& isFile,
                          dxPieceArgument& piece, std::string& error) {
    const size_t at = text.rfind('@');
    if (at == std::string::npos || isFile(text)) {
        piece = dxPieceArgument();
        piece.path = text;
        return true;
    }
    if (at == 0) {
        error = "'" + text + "' names no show before its '@'";
        return false;
    }
    const std::string range = text.substr(at + 1);
    const size_t dash = range.find('-');
    if (dash == std::string::npos) {
        error = "'" + range + "' after the '@' is no range START-END or START-";
        return false;
    }
    // Filled apart from the caller's piece, which therefore stays untouched when a later check
    // fails.
    dxPieceArgument parsed;
    parsed.path = text.substr(0, at);
    std::string reason;
    if (!dxParseShowTime(range.substr(0, dash), parsed.start, reason)) {
        error = "the start of '" + range + "': " + reason;
        return false;
    }
    const std::string endText = range.substr(dash + 1);
    if (!endText.empty()) {
        if (!dxParseShowTime(endText, parsed.end, reason)) {
            error = "the end of '" + range + "': " + reason;
            return false;
        }
        // Equal times pass: 5-5 gives an empty range, not an error.
        if (parsed.start > parsed.end) {
            error = "'" + range + "' starts (" + std::to_string(parsed.start) +
                    " ms) after it ends (" + std::to_string(parsed.end) + " ms)";
            return false;
        }
        parsed.toShowEnd = false;
    }
    piece = parsed;
    return true;
}
