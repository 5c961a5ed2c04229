#include "dxOlaShow.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "dxHugePages.h"

namespace {

const char kHeader[] = "OLA Show";
constexpr uint32_t kMaxLevels = 512;
constexpr uint32_t kIntervalWithoutWaits = 25;

// Counts of the waits above 0, for their median. Recordings hold few
// distinct waits, so a table for the short ones and a map for the rest.
class WaitCounts {
public:
    void Add(uint64_t wait) {
        if (wait == 0) {
            return;
        }
        ++m_total;
        if (wait < kTable) {
            ++m_short[size_t(wait)];
        } else {
            ++m_long[wait];
        }
    }
    uint64_t Median() const {
        if (m_total == 0) {
            return kIntervalWithoutWaits;
        }
        const uint64_t middle = (m_total + 1) / 2;  // the lower of two middles
        uint64_t seen = 0;
        for (size_t wait = 1; wait < kTable; ++wait) {
            seen += m_short[wait];
            if (seen >= middle) {
                return wait;
            }
        }
        for (const auto& [wait, count] : m_long) {
            seen += count;
            if (seen >= middle) {
                return wait;
            }
        }
        return kIntervalWithoutWaits;  // not reached
    }

private:
    static constexpr size_t kTable = 4096;
    std::vector<uint64_t> m_short = std::vector<uint64_t>(kTable);
    std::map<uint64_t, uint64_t> m_long;
    uint64_t m_total = 0;
};

struct Line {
    const char* text;
    size_t length;
};

// The line starting at `pos` without its end, and where the next begins.
Line NextLine(const uint8_t* data, size_t size, size_t& pos) {
    const char* begin = reinterpret_cast<const char*>(data) + pos;
    const void* nl = std::memchr(begin, '\n', size - pos);
    size_t length = nl ? size_t(static_cast<const char*>(nl) - begin) : size - pos;
    pos += length + (nl ? 1 : 0);
    if (length > 0 && begin[length - 1] == '\r') {
        --length;
    }
    return {begin, length};
}

// A whole number of digits only, at most `max`.
bool ParseNumber(const char* text, size_t length, uint64_t max, uint64_t& value) {
    if (length == 0) {
        return false;
    }
    value = 0;
    for (size_t i = 0; i < length; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
        value = value * 10 + uint64_t(text[i] - '0');
        if (value > max) {
            return false;
        }
    }
    return true;
}

wxString Quoted(const Line& line) {
    constexpr size_t kShown = 40;
    wxString text = wxString::FromUTF8(line.text, std::min(line.length, kShown));
    return "'" + text + (line.length > kShown ? "...'" : "'");
}

// The text in pieces that end at line ends (but for the file's last line),
// read into one reused buffer; bytes in memory make one piece.
class LinePieces {
public:
    static constexpr size_t kPiece = size_t(4) << 20;

    explicit LinePieces(dxInputSource& input) : m_input(input), m_size(input.Size()) {}

    // The next piece; false at the end, after a failed read (the input's
    // Error()) or at a line longer than a piece (TooLong()).
    bool Next() {
        m_offset += m_length;
        if (m_offset >= m_size || m_failed) {
            return false;
        }
        if (const uint8_t* bytes = m_input.Bytes()) {
            m_data = bytes + m_offset;
            m_length = size_t(m_size - m_offset);
            return true;
        }
        // The part line the last piece left over moves to the front.
        const size_t carried = m_filled - m_length;
        if (m_buffer.empty()) {
            m_buffer.reserve(kPiece);
            dxPreferHugePages(m_buffer.data(), kPiece);
            m_buffer.resize(kPiece);
        }
        std::memmove(m_buffer.data(), m_buffer.data() + m_length, carried);
        const size_t wanted =
            size_t(std::min<uint64_t>(kPiece - carried, m_size - m_offset - carried));
        if (!m_input.Read(m_offset + carried, m_buffer.data() + carried, wanted)) {
            m_failed = true;
            return false;
        }
        m_filled = carried + wanted;
        m_data = m_buffer.data();
        m_length = m_filled;
        if (m_offset + m_filled < m_size) {
            const void* last = memrchr(m_buffer.data(), '\n', m_filled);
            if (!last) {
                m_tooLong = m_failed = true;
                return false;
            }
            m_length = size_t(static_cast<const uint8_t*>(last) - m_buffer.data()) + 1;
        }
        return true;
    }
    const uint8_t* Data() const { return m_data; }
    size_t Length() const { return m_length; }
    uint64_t Offset() const { return m_offset; }  // of Data() in the file
    bool Failed() const { return m_failed; }
    bool TooLong() const { return m_tooLong; }

private:
    dxInputSource& m_input;
    const uint64_t m_size;
    std::vector<uint8_t> m_buffer;
    size_t m_filled = 0;
    const uint8_t* m_data = nullptr;
    size_t m_length = 0;
    uint64_t m_offset = 0;
    bool m_failed = false;
    bool m_tooLong = false;
};

}  // namespace

std::vector<uint32_t> dxOlaUniverseNumbers(const uint8_t* data, size_t size,
                                           const std::function<bool(size_t done)>& progress) {
    dxMemoryInput input(data, size);
    return dxOlaUniverseNumbers(input, progress);
}

std::vector<uint32_t> dxOlaUniverseNumbers(dxInputSource& input,
                                           const std::function<bool(size_t done)>& progress) {
    std::vector<bool> small(1024);  // the usual numbers, without a set
    std::set<uint32_t> large;
    LinePieces pieces(input);
    bool header = true;
    bool frameLine = true;
    uint64_t lines = 0;
    bool ended = false;
    while (!ended && pieces.Next()) {
        const uint8_t* data = pieces.Data();
        const size_t size = pieces.Length();
        size_t pos = 0;
        if (header) {
            NextLine(data, size, pos);  // "OLA Show"
            header = false;
        }
        while (pos < size) {
            const Line line = NextLine(data, size, pos);
            if (line.length == 0) {
                ended = true;
                break;  // the show ends at a blank line
            }
            if (frameLine) {
                const char* space =
                    static_cast<const char*>(std::memchr(line.text, ' ', line.length));
                uint64_t universe = 0;
                if (space &&
                    ParseNumber(line.text, size_t(space - line.text), UINT32_MAX, universe)) {
                    if (universe < small.size()) {
                        small[size_t(universe)] = true;
                    } else {
                        large.insert(uint32_t(universe));
                    }
                }
            }
            frameLine = !frameLine;
            if (progress && ++lines % 4096 == 0 && !progress(size_t(pieces.Offset() + pos))) {
                return {};
            }
        }
    }
    std::vector<uint32_t> numbers;
    for (size_t n = 0; n < small.size(); ++n) {
        if (small[n]) {
            numbers.push_back(uint32_t(n));
        }
    }
    numbers.insert(numbers.end(), large.begin(), large.end());
    return numbers;
}

bool dxIsOlaShow(dxInputSource& input) {
    // The header line and its end, with room for a carriage return.
    uint8_t head[sizeof kHeader + 2];
    const size_t size = size_t(std::min<uint64_t>(input.Size(), sizeof head));
    return input.Read(0, head, size) && dxIsOlaShow(head, size);
}

bool dxIsOlaShow(const uint8_t* data, size_t size) {
    size_t pos = 0;
    if (size == 0) {
        return false;
    }
    const Line first = NextLine(data, size, pos);
    return first.length == sizeof kHeader - 1 &&
           std::memcmp(first.text, kHeader, first.length) == 0;
}

namespace {

// Levels "L1,L2,..." read in one pass, the usual case: true with the
// levels when each is a whole number up to 255 and there are at most 512 (a
// trailing comma stands for one more 0, as the recorder reads it).
bool FastLevels(const char* p, const char* end, uint8_t* out, uint32_t& count) {
    count = 0;
    if (p == end) {
        return true;
    }
    // First the levels with a comma after them, one to three digits each,
    // read without a branch on their length: recorded files hold a mix of
    // lengths that no branch predictor follows. Anything else (a fault, a
    // leading zero too many, 512 of them) goes to the loop below, from the
    // start.
    const char* const start = p;
    while (end - p >= 4) {
        const uint32_t a = uint32_t(static_cast<unsigned char>(p[0])) - '0';
        const uint32_t b = uint32_t(static_cast<unsigned char>(p[1])) - '0';
        const uint32_t c = uint32_t(static_cast<unsigned char>(p[2])) - '0';
        const uint32_t two = b <= 9 ? 1 : 0;
        const uint32_t three = two & (c <= 9 ? 1 : 0);
        const uint32_t length = 1 + two + three;
        const uint32_t value = three ? a * 100 + b * 10 + c : two ? a * 10 + b : a;
        const bool ok = a <= 9 && value <= 255 && p[length] == ',';
        if (!ok || count == kMaxLevels - 1) {
            p = start;
            count = 0;
            break;
        }
        out[count++] = uint8_t(value);
        p += length + 1;
    }
    if (p == end) {
        out[count++] = 0;  // a trailing comma's 0
        return true;
    }
    uint32_t value = 0;
    bool digits = false;
    for (; p < end; ++p) {
        const uint32_t digit = uint32_t(static_cast<unsigned char>(*p)) - '0';
        if (digit <= 9) {
            value = value * 10 + digit;
            if (value > 255) {
                return false;
            }
            digits = true;
        } else if (*p == ',' && digits && count < kMaxLevels) {
            out[count++] = uint8_t(value);
            value = 0;
            digits = false;
        } else {
            return false;
        }
    }
    if (count == kMaxLevels) {
        return false;
    }
    out[count++] = uint8_t(value);  // after a trailing comma, the 0 it stands for
    return true;
}

// Why FastLevels refused the levels, read token by token.
wxString LevelFault(const char* p, const char* end) {
    std::vector<uint8_t> levels;
    while (p < end) {
        const char* comma = static_cast<const char*>(std::memchr(p, ',', size_t(end - p)));
        const char* tokenEnd = comma ? comma : end;
        if (levels.size() == kMaxLevels) {
            return ("more than 512 levels in the frame");
        }
        const size_t length = size_t(tokenEnd - p);
        if (length == 0) {
            return (wxString::Format("level %zu is empty", levels.size() + 1));
        }
        uint64_t level = 0;
        if (!std::all_of(p, tokenEnd, [](char c) { return c >= '0' && c <= '9'; })) {
            return (wxString::Format("level %zu ('%s') is not a whole number", levels.size() + 1,
                                     wxString::FromUTF8(p, std::min<size_t>(length, 20))));
        }
        if (!ParseNumber(p, length, 255, level)) {
            return (wxString::Format("level %zu is %s, over 255", levels.size() + 1,
                                     wxString::FromUTF8(p, std::min<size_t>(length, 20))));
        }
        levels.push_back(uint8_t(level));
        if (!comma) {
            break;
        }
        p = comma + 1;
        if (p == end) {
            // A trailing comma: the recorder reads one more level 0.
            if (levels.size() == kMaxLevels) {
                return ("more than 512 levels in the frame");
            }
            levels.push_back(0);
        }
    }
    return "the levels cannot be read";
}

}  // namespace

dxOlaReadResult dxReadOlaShow(const uint8_t* data, size_t size, const wxString& name,
                              const dxOlaFrameSink& sink) {
    dxMemoryInput input(data, size);
    return dxReadOlaShow(input, name, sink);
}

namespace {
// True when only line ends follow `pos` in the piece and the pieces after it.
bool OnlyLineEndsFollow(LinePieces& pieces, size_t pos) {
    do {
        const uint8_t* data = pieces.Data();
        for (size_t rest = pos; rest < pieces.Length(); ++rest) {
            if (data[rest] != '\n' && data[rest] != '\r') {
                return false;
            }
        }
        pos = 0;
    } while (pieces.Next());
    return !pieces.TooLong();
}
}  // namespace

dxOlaReadResult dxReadOlaShow(dxInputSource& input, const wxString& name,
                              const dxOlaFrameSink& sink) {
    dxOlaReadResult result;
    uint32_t lineNo = 1;
    auto fail = [&](const wxString& what) {
        result.error = wxString::Format("'%s' line %u: %s", name, lineNo, what);
        return result;
    };
    if (!dxIsOlaShow(input)) {
        if (!input.Error().empty()) {
            result.error = input.Error();
            return result;
        }
        return fail("not an OLA show file (the first line is not 'OLA Show')");
    }
    LinePieces pieces(input);
    bool header = true;
    std::vector<uint8_t> levels(kMaxLevels + 1);
    uint64_t time = 0;
    uint64_t lastFrame = 0;
    WaitCounts waits;
    bool expectWait = false;  // a frame was read and its wait is due
    bool ended = false;
    while (!ended && pieces.Next()) {
        const uint8_t* data = pieces.Data();
        const size_t size = pieces.Length();
        size_t pos = 0;
        if (header) {
            NextLine(data, size, pos);
            header = false;
        }
        while (pos < size) {
            ++lineNo;
            const Line line = NextLine(data, size, pos);
            if (line.length == 0) {
                // The recorder stops at a blank line; say so when more follows.
                if (!OnlyLineEndsFollow(pieces, pos)) {
                    result.warning = wxString::Format(
                        "'%s' line %u: a blank line ends the show; the lines after it are "
                        "left out",
                        name, lineNo);
                }
                ended = true;
                break;
            }
            const char* space = static_cast<const char*>(std::memchr(line.text, ' ', line.length));
            if (expectWait) {
                if (space || std::memchr(line.text, ',', line.length)) {
                    return fail("a wait in ms was expected after the frame on line " +
                                wxString::Format("%u", lineNo - 1) + ", not a frame");
                }
                uint64_t wait = 0;
                if (line.text[0] == '-') {
                    return fail("the wait " + Quoted(line) + " is negative");
                }
                if (!ParseNumber(line.text, line.length, UINT32_MAX, wait)) {
                    return fail("the wait " + Quoted(line) +
                                " is not a whole number of ms up to 4294967295");
                }
                time += wait;
                waits.Add(wait);
                expectWait = false;
                continue;
            }
            if (!space) {
                return fail("expected a frame 'UNIVERSE LEVELS', found " + Quoted(line));
            }
            uint64_t universe = 0;
            if (!ParseNumber(line.text, size_t(space - line.text), UINT32_MAX, universe)) {
                return fail("the universe in " + Quoted(line) + " is not a whole number");
            }
            const char* p = space + 1;
            const char* end = line.text + line.length;
            uint32_t count = 0;
            if (!FastLevels(p, end, levels.data(), count)) {
                // FastLevels takes no space: a second one is the fault to name.
                if (std::memchr(p, ' ', size_t(end - p))) {
                    return fail(
                        "a frame line holds one space, between the universe and the levels");
                }
                return fail(LevelFault(p, end));
            }
            ++result.frames;
            lastFrame = time;
            expectWait = true;
            if (sink && !sink(lineNo, uint32_t(universe), time, levels.data(), count,
                              size_t(pieces.Offset() + pos))) {
                result.stopped = true;
                return result;
            }
        }
    }
    if (pieces.TooLong() && !ended) {
        ++lineNo;
        return fail(wxString::Format("the line is longer than %zu MiB", LinePieces::kPiece >> 20));
    }
    if (pieces.Failed() && !pieces.TooLong()) {
        result.error = input.Error();
        return result;
    }
    result.ok = true;
    // A wait of 0 after the last frame would end the show as it starts.
    result.trailingWait = result.frames > 0 && !expectWait && time > lastFrame;
    if (result.frames > 0) {
        result.length = result.trailingWait ? time : lastFrame + waits.Median();
    }
    return result;
}

namespace {
constexpr size_t kFlushBytes = size_t(1) << 20;
}  // namespace

dxOlaShowWriter::dxOlaShowWriter(dxByteSink* sink) : m_sink(sink ? sink : &m_memory) {
    m_text.reserve(kFlushBytes + 4096);
    m_text.insert(m_text.end(), kHeader, kHeader + sizeof kHeader - 1);
    m_text.push_back('\n');
}

void dxOlaShowWriter::AppendNumber(uint64_t value) {
    char digits[20];
    int count = 0;
    do {
        digits[count++] = char('0' + value % 10);
        value /= 10;
    } while (value > 0);
    while (count > 0) {
        m_text.push_back(uint8_t(digits[--count]));
    }
}

bool dxOlaShowWriter::Flush() {
    if (!m_failed && !m_text.empty()) {
        m_failed = !m_sink->Write(m_text.data(), m_text.size());
    }
    m_text.clear();
    return !m_failed;
}

bool dxOlaShowWriter::Frame(uint32_t universe, uint64_t time, const uint8_t* levels,
                            uint32_t count) {
    if (m_frames > 0) {
        AppendNumber(time - m_time);
        m_text.push_back('\n');
    }
    m_time = time;
    ++m_frames;
    AppendNumber(universe);
    m_text.push_back(' ');
    for (uint32_t c = 0; c < count; ++c) {
        if (c > 0) {
            m_text.push_back(',');
        }
        const uint8_t level = levels[c];
        if (level >= 100) {
            m_text.push_back(uint8_t('0' + level / 100));
        }
        if (level >= 10) {
            m_text.push_back(uint8_t('0' + level / 10 % 10));
        }
        m_text.push_back(uint8_t('0' + level % 10));
    }
    m_text.push_back('\n');
    return m_text.size() < kFlushBytes ? !m_failed : Flush();
}

bool dxOlaShowWriter::Close(uint64_t endTime) {
    if (m_frames > 0 && endTime > m_time) {
        AppendNumber(endTime - m_time);
        m_text.push_back('\n');
    }
    return Flush();
}

std::vector<uint8_t> dxOlaShowWriter::Finish(uint64_t endTime) {
    Close(endTime);
    return m_memory.Take();
}
