/*
 * Turns typed text into times, counts, channels and sizes. The parsers check the whole text, so
 * trailing characters are refused, and they write the result only on success; on failure they
 * return false with a message in `error`. Times are read field by field with a moving position,
 * while channels and sizes are cut at their separator and each part goes through dxParseCount.
 */
#include "dxShowTimeParse.h"

namespace {

// Any field at or above this is past the largest time whatever its unit;
// holding digits there keeps every sum far inside 64 bits.
constexpr uint64_t kFieldCap = 10000000000ull;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Reads a run of digits at `pos`; gives how many there were.
size_t ReadDigits(const std::string& text, size_t& pos, uint64_t& value) {
    const size_t start = pos;
    value = 0;
    while (pos < text.size() && IsDigit(text[pos])) {
        // Past the cap the value sticks there while digits are still consumed: eleven nines are
        // kept as they are, a twelfth digit gives 10000000000. Both are too large even as
        // milliseconds.
        value = value < kFieldCap ? value * 10 + uint64_t(text[pos] - '0') : kFieldCap;
        ++pos;
    }
    return pos - start;
}

std::string Quoted(const std::string& text) {
    return "'" + text + "'";
}

// Always false, so that callers can set the message and fail in one return statement.
bool NotATime(const std::string& text, std::string& error) {
    error = Quoted(text) +
            " is not a time: give milliseconds (65300) or time text (0h01:05.3, 1:05.3, 65.3)";
    return false;
}

// Exactly two digits below 60, as the clock fields after 'h' and ':' are.
bool ReadClockField(const std::string& text, size_t& pos, const char* name, uint64_t& value,
                    std::string& error) {
    // Counts digits rather than looking at the value, so "5" and "005" are both refused where "05"
    // is meant.
    if (ReadDigits(text, pos, value) != 2) {
        return NotATime(text, error);
    }
    if (value >= 60) {
        error = Quoted(text) + ": the " + name + " must be below 60";
        return false;
    }
    return true;
}

}  // namespace

bool dxParseShowTime(const std::string& text, uint32_t& ms, std::string& error) {
    if (text.empty()) {
        error = "the time is empty";
        return false;
    }
    if (text[0] == '-') {
        error = Quoted(text) + " is negative: show times start at 0";
        return false;
    }
    size_t pos = 0;
    uint64_t first = 0;
    // Every form starts with a digit, so ".5", "h01:05" and leading spaces end here.
    if (ReadDigits(text, pos, first) == 0) {
        return NotATime(text, error);
    }

    uint64_t total = 0;
    if (pos == text.size()) {
        total = first;  // whole milliseconds
    } else {
        uint64_t hours = 0, minutes = 0, seconds = 0;
        const char separator = text[pos++];
        if (separator == 'h') {
            hours = first;
            if (!ReadClockField(text, pos, "minutes", minutes, error)) {
                return false;
            }
            // The length is tested first, as the text may end after the minutes; the colon is
            // consumed in the same step.
            if (pos >= text.size() || text[pos++] != ':') {
                return NotATime(text, error);
            }
            if (!ReadClockField(text, pos, "seconds", seconds, error)) {
                return false;
            }
        } else if (separator == ':') {
            // The leading field has no limit of 60: "90:00" is 5400000 ms, just as "65.3" may have
            // more than 59 seconds.
            minutes = first;
            if (!ReadClockField(text, pos, "seconds", seconds, error)) {
                return false;
            }
        } else if (separator == '.') {
            seconds = first;
            // Steps back onto the point so that the shared fraction code reads it.
            --pos;  // the fraction below is required in this form
            if (pos + 1 >= text.size()) {
                return NotATime(text, error);
            }
        } else {
            return NotATime(text, error);
        }

        uint64_t fraction = 0;
        if (pos < text.size()) {
            if (text[pos++] != '.') {
                return NotATime(text, error);
            }
            const size_t digits = ReadDigits(text, pos, fraction);
            if (digits == 0 || pos != text.size()) {
                return NotATime(text, error);
            }
            if (digits > 3) {
                error = Quoted(text) + ": at most 3 digits after the point (milliseconds)";
                return false;
            }
            // Scales to milliseconds by the number of digits typed, leading zeros included: ".3"
            // becomes 300, ".05" becomes 50.
            for (size_t d = digits; d < 3; ++d) {
                fraction *= 10;
            }
        }
        // "0h01:05.3" gives 0 + 60000 + 5000 + 300 = 65300.
        total = hours * 3600000 + minutes * 60000 + seconds * 1000 + fraction;
    }
    // Compared in 64 bits, before narrowing: "1193h02:47.295" is exactly the limit and passes,
    // ".296" does not.
    if (total > UINT32_MAX) {
        error = Quoted(text) + " is past the largest show time, 4294967295 ms (1193h02:47.2)";
        return false;
    }
    ms = uint32_t(total);
    return true;
}

bool dxParseCount(const std::string& text, uint64_t min, uint64_t max, uint64_t& value,
                  std::string& error) {
    uint64_t parsed = 0;
    bool overflow = false;
    for (const char c : text) {
        if (!IsDigit(c)) {
            error = Quoted(text) + " is not a whole number";
            return false;
        }
        const uint64_t digit = uint64_t(c - '0');
        // Asks whether parsed * 10 + digit would pass UINT64_MAX without computing it. The loop
        // goes on after an overflow so that a later non-digit is still reported as such; the flag
        // must persist, because a following digit may fit again.
        if (parsed > (UINT64_MAX - digit) / 10) {
            overflow = true;
        } else {
            parsed = parsed * 10 + digit;
        }
    }
    // Without this, empty text would count as 0 wherever `min` is 0.
    if (text.empty()) {
        error = "the number is empty";
        return false;
    }
    if (overflow || parsed < min || parsed > max) {
        error = Quoted(text) + " is out of range: give " + std::to_string(min) + " to " +
                std::to_string(max);
        return false;
    }
    value = parsed;
    return true;
}

bool dxParseChannel(const std::string& text, uint32_t& channel, std::string& error) {
    const size_t dot = text.find('.');
    if (dot == std::string::npos) {
        uint64_t flat = 0;
        if (!dxParseCount(text, 0, 2047, flat, error)) {
            error = "channel " + error + " (a flat index 0 to 2047, or a name 1.1 to 4.512)";
            return false;
        }
        channel = uint32_t(flat);
        return true;
    }
    uint64_t universe = 0, position = 0;
    std::string partError;
    // Only the first point splits the text; in "1.2.3" the rest, "2.3", fails as a number.
    // partError is dropped in favour of a message about the whole name.
    if (!dxParseCount(text.substr(0, dot), 1, 4, universe, partError) ||
        !dxParseCount(text.substr(dot + 1), 1, 512, position, partError)) {
        error = "channel " + Quoted(text) + " is not a channel name: 1.1 to 4.512";
        return false;
    }
    // Both parts count from 1: "4.512" gives 3 * 512 + 511 = 2047.
    channel = uint32_t((universe - 1) * 512 + (position - 1));
    return true;
}

bool dxParseSize(const std::string& text, uint32_t& width, uint32_t& height, std::string& error) {
    const size_t x = text.find_first_of("xX");
    uint64_t w = 0, h = 0;
    std::string partError;
    // The test for a missing separator must come first, since the calls after it cut the text at
    // x.
    if (x == std::string::npos || !dxParseCount(text.substr(0, x), 1, 32767, w, partError) ||
        !dxParseCount(text.substr(x + 1), 1, 32767, h, partError)) {
        error = "size " + Quoted(text) + " is not WIDTHxHEIGHT with each side 1 to 32767";
        return false;
    }
    // Both sides can be in range and the area still too large: 10000x10000 just passes,
    // 32767x32767 does not.
    if (w * h > 100000000) {
        error = "size " + Quoted(text) + " is too large: at most 100 million pixels";
        return false;
    }
    width = uint32_t(w);
    height = uint32_t(h);
    return true;
}
