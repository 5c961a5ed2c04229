// Parsing of the values a user types, in the editor's dialogs and on the
// tool's command line alike: show times, counts, channels and sizes. Pure
// functions, so they are easy to test and fuzz.
#pragma once

#include <cstdint>
#include <string>

// A show time in milliseconds, from any of these forms:
//   65300        whole milliseconds
//   0h01:05.3    the editor's time text: hours, minutes (2 digits), seconds
//   1:05.3       minutes and seconds (2 digits)
//   65.3         seconds with a fraction
// The fraction has 1 to 3 digits (".3" is 300 ms, ".325" is 325 ms) and may
// be left out of the forms with a colon; minutes and seconds after a
// separator are below 60. Refused, with the reason in `error`: empty or
// malformed text, a sign, more than 3 fraction digits, and anything past
// 4294967295 ms. `ms` is set only on success.
bool dxParseShowTime(const std::string& text, uint32_t& ms, std::string& error);

// A whole decimal number from `min` to `max`: digits only.
bool dxParseCount(const std::string& text, uint64_t min, uint64_t max, uint64_t& value,
                  std::string& error);

// A channel as a flat index (0 to 2047) or by its name on screen, universe
// and position from 1 ("1.1" to "4.512").
bool dxParseChannel(const std::string& text, uint32_t& channel, std::string& error);

// "WxH", each side 1 to 32767 and at most 100 million pixels in all.
bool dxParseSize(const std::string& text, uint32_t& width, uint32_t& height, std::string& error);
