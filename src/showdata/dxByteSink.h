// Where a writer's bytes go, in order: a file being written or memory.
// Writers stream through one so that a long export never holds its whole
// output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

class dxByteSink {
public:
    virtual ~dxByteSink() = default;
    // Appends; false once the bytes cannot be taken (the reason is the
    // sink's to give).
    virtual bool Write(const uint8_t* data, size_t size) = 0;
    // Overwrites bytes already written: a header whose values come last.
    virtual bool WriteAt(uint64_t offset, const uint8_t* data, size_t size) = 0;
};

// Keeps the bytes in memory.
class dxMemorySink : public dxByteSink {
public:
    bool Write(const uint8_t* data, size_t size) override {
        m_bytes.insert(m_bytes.end(), data, data + size);
        return true;
    }
    bool WriteAt(uint64_t offset, const uint8_t* data, size_t size) override {
        if (offset > m_bytes.size() || m_bytes.size() - offset < size) {
            return false;
        }
        std::memcpy(m_bytes.data() + offset, data, size);
        return true;
    }
    std::vector<uint8_t> Take() { return std::move(m_bytes); }

private:
    std::vector<uint8_t> m_bytes;
};
