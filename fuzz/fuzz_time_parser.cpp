// Arbitrary text through the parsers of typed values. A refused time
// leaves `ms` alone and says why; an accepted one reads back the same from
// each of the forms the tool accepts, and whole digits mean milliseconds.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "dxShowTimeParse.h"

namespace {

// The abort is what makes libFuzzer keep the input. The text is printed as a C string, so the
// message shows it only up to its first zero byte.
[[noreturn]] void Violated(const std::string& what, const std::string& text) {
    fprintf(stderr, "\n*** parser invariant violated: %s for '%s'\n", what.c_str(), text.c_str());
    abort();
}

// Takes four numbers whatever the pattern uses: printf ignores surplus arguments, so the shorter
// forms are padded with zeros.
std::string Format(const char* pattern, unsigned a, unsigned b, unsigned c, unsigned d) {
    char buffer[64];
    snprintf(buffer, sizeof buffer, pattern, a, b, c, d);
    return buffer;
}

uint32_t ParseOrDie(const std::string& text) {
    uint32_t ms = 0;
    std::string error;
    if (!dxParseShowTime(text, ms, error)) {
        Violated("a formatted time is refused (" + error + ")", text);
    }
    return ms;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    // Set beforehand so that a parser that refuses the text but still writes to ms is caught.
    const uint32_t untouched = 0xA5A5A5A5u;
    uint32_t ms = untouched;
    std::string error;
    if (!dxParseShowTime(text, ms, error)) {
        if (ms != untouched || error.empty()) {
            Violated("a refused time changed its result or gave no reason", text);
        }
    } else {
        // For example 3723456 splits into h 1, m 2, s 3, frac 456 and is read back from "3723456",
        // "3723.456", "62:03.456" and "1h02:03.4". The last form carries tenths only, so it must
        // give 3723400.
        const unsigned h = ms / 3600000, m = ms / 60000 % 60, s = ms / 1000 % 60, frac = ms % 1000;
        if (ParseOrDie(std::to_string(ms)) != ms ||
            ParseOrDie(Format("%u.%03u", ms / 1000, frac, 0, 0)) != ms ||
            ParseOrDie(Format("%u:%02u.%03u", ms / 60000, s, frac, 0)) != ms ||
            ParseOrDie(Format("%uh%02u:%02u.%u", h, m, s, frac / 100)) != ms / 100 * 100) {
            Violated("a time does not read back from its own forms", text);
        }
    }
    // Ten digits are enough to pass UINT32_MAX and still cannot overflow strtoull; longer runs of
    // digits are not checked here.
    const bool digitsOnly = !text.empty() && text.size() <= 10 &&
                            text.find_first_not_of("0123456789") == std::string::npos;
    if (digitsOnly) {
        const unsigned long long value = strtoull(text.c_str(), nullptr, 10);
        uint32_t parsed = 0;
        // Acceptance must match the range exactly: 4294967295 is read, 4294967296 is refused.
        if (dxParseShowTime(text, parsed, error) != (value <= UINT32_MAX) ||
            (value <= UINT32_MAX && parsed != value)) {
            Violated("whole digits are not read as milliseconds", text);
        }
    }

    uint32_t channel = 0;
    if (dxParseChannel(text, channel, error) && channel >= 2048) {
        Violated("a channel beyond 2047 was accepted", text);
    }
    uint32_t width = 0, height = 0;
    // The limit on the product is separate from the limits on the sides: 10000 by 10000 just
    // passes, 32767 by 32767 must be refused.
    if (dxParseSize(text, width, height, error) &&
        (width < 1 || width > 32767 || height < 1 || height > 32767 ||
         uint64_t(width) * height > 100000000)) {
        Violated("a size out of its limits was accepted", text);
    }
    uint64_t count = 0;
    if (dxParseCount(text, 5, 900, count, error) && (count < 5 || count > 900)) {
        Violated("a count out of its range was accepted", text);
    }
    return 0;
}
