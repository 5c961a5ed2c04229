// Just enough of a JSON reader to check the tool's output: objects, arrays,
// integers, strings with simple escapes, true, false and null. Malformed
// input throws, which fails the test that reads it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace minijson {

// Turns JSON text into a tree of Value nodes by recursive descent. The free Parse builds a Reader,
// whose Document reads one value and refuses text left after it; nested arrays and objects are
// further calls of the private Parse. The helpers all advance one shared position, m_pos, and kind
// tells which field of a Value was filled.
struct Value {
    enum class Kind { Null, Bool, Number, String, Array, Object } kind = Kind::Null;
    bool boolean = false;
    int64_t number = 0;
    std::string text;
    std::vector<Value> items;
    std::map<std::string, Value> members;

    // Throws on a value that is not an object as well as on a missing key, so chained lookups need
    // no checks between them.
    const Value& operator[](const std::string& key) const {
        const auto it = members.find(key);
        if (kind != Kind::Object || it == members.end()) {
            throw std::runtime_error("no member '" + key + "'");
        }
        return it->second;
    }
};

class Reader {
public:
    explicit Reader(const std::string& text) : m_text(text) {}

    Value Document() {
        Value value = Parse();
        Skip();
        if (m_pos != m_text.size()) {
            Fail("text after the value");
        }
        return value;
    }

private:
    [[noreturn]] void Fail(const std::string& what) {
        throw std::runtime_error("JSON: " + what + " at " + std::to_string(m_pos));
    }
    void Skip() {
        while (m_pos < m_text.size() &&
               std::string(" \t\r\n").find(m_text[m_pos]) != std::string::npos) {
            ++m_pos;
        }
    }
    void Expect(char c) {
        Skip();
        if (m_pos >= m_text.size() || m_text[m_pos] != c) {
            Fail(std::string("expected '") + c + "'");
        }
        ++m_pos;
    }
    bool Peek(char c) {
        Skip();
        return m_pos < m_text.size() && m_text[m_pos] == c;
    }
    // Moves m_pos only on a full match, so after a failure the next alternative starts at the same
    // place.
    bool Word(const std::string& word) {
        if (m_text.compare(m_pos, word.size(), word) == 0) {
            m_pos += word.size();
            return true;
        }
        return false;
    }
    std::string String() {
        Expect('"');
        std::string out;
        while (m_pos < m_text.size() && m_text[m_pos] != '"') {
            char c = m_text[m_pos++];
            if (c == '\\') {
                if (m_pos >= m_text.size()) {
                    Fail("unfinished escape");
                }
                c = m_text[m_pos++];
                if (c == 'n') {
                    c = '\n';
                } else if (c == 't') {
                    c = '\t';
                } else if (c != '"' && c != '\\' && c != '/') {
                    Fail("unsupported escape");
                }
            }
            out += c;
        }
        // The loop ends at a quote or at the end of the text, so this consumes the closing quote
        // or fails on an unterminated string.
        Expect('"');
        return out;
    }
    Value Parse() {
        Skip();
        Value v;
        if (Peek('{')) {
            Expect('{');
            v.kind = Value::Kind::Object;
            if (!Peek('}')) {
                do {
                    const std::string key = String();
                    Expect(':');
                    // A repeated key overwrites the earlier value.
                    v.members[key] = Parse();
                } while (Peek(',') && (Expect(','), true));
            }
            Expect('}');
        } else if (Peek('[')) {
            Expect('[');
            v.kind = Value::Kind::Array;
            if (!Peek(']')) {
                // A comma commits to another item, so "[1,]" fails in Parse at the bracket.
                do {
                    v.items.push_back(Parse());
                } while (Peek(',') && (Expect(','), true));
            }
            Expect(']');
        } else if (Peek('"')) {
            v.kind = Value::Kind::String;
            v.text = String();
        } else if (Word("true") || Word("false")) {
            v.kind = Value::Kind::Bool;
            // Word has already moved past the literal: "true" ends in "ue" and "false" in "se", so
            // the last two characters tell them apart.
            v.boolean = m_text[m_pos - 1] == 'e' && m_text[m_pos - 2] == 'u';
        } else if (Word("null")) {
            v.kind = Value::Kind::Null;
        } else {
            const size_t start = m_pos;
            if (m_pos < m_text.size() && m_text[m_pos] == '-') {
                ++m_pos;
            }
            while (m_pos < m_text.size() && m_text[m_pos] >= '0' && m_text[m_pos] <= '9') {
                ++m_pos;
            }
            // Refuses a lone '-' and anything that starts no value. Digits stop at a '.', so 1.5
            // reads as 1 and the caller fails on the rest.
            if (m_pos == start || (m_pos == start + 1 && m_text[start] == '-')) {
                Fail("expected a value");
            }
            v.kind = Value::Kind::Number;
            // Throws std::out_of_range when the digits exceed 64 bits.
            v.number = std::stoll(m_text.substr(start, m_pos - start));
        }
        return v;
    }

    // A reference, so the text must outlive the Reader.
    const std::string& m_text;
    size_t m_pos = 0;
};

inline Value Parse(const std::string& text) {
    return Reader(text).Document();
}

}  // namespace minijson
