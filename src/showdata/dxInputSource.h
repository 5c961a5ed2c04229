// Where an import reads its bytes, by offset: a file read in pieces
// (dxInputFile) or bytes already in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include <wx/string.h>

class dxInputSource {
public:
    virtual ~dxInputSource() = default;
    // Bytes the source held when it was opened.
    virtual uint64_t Size() const = 0;
    // Copies [offset, offset + size) to `out`. False once they cannot be had
    // (the file shrank or a read failed); Error() then says why, naming the
    // file, and every later read fails too.
    virtual bool Read(uint64_t offset, uint8_t* out, size_t size) = 0;
    const wxString& Error() const { return m_error; }
    // All the bytes, when they lie in memory already (the readers then take
    // them in place); null otherwise.
    virtual const uint8_t* Bytes() const { return nullptr; }

protected:
    bool Fail(const wxString& error) {
        if (m_error.empty()) {
            m_error = error;
        }
        return false;
    }

private:
    wxString m_error;
};

// Bytes in memory, owned by the caller.
class dxMemoryInput : public dxInputSource {
public:
    dxMemoryInput(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    uint64_t Size() const override { return m_size; }
    bool Read(uint64_t offset, uint8_t* out, size_t size) override {
        if (offset > m_size || m_size - offset < size) {
            return Fail(wxString::Format("offset %llu: past the end of the %zu bytes",
                                         static_cast<unsigned long long>(offset), m_size));
        }
        if (size > 0) {
            std::memcpy(out, m_data + offset, size);
        }
        return true;
    }
    const uint8_t* Bytes() const override { return m_data; }

private:
    const uint8_t* m_data;
    size_t m_size;
};
