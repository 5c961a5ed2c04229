// A file to import, mapped into memory rather than read: the readers see
// all of it, and the pages already read are given back as they go, so a
// large file never stays resident whole.
#pragma once

#include <cstddef>
#include <cstdint>

#include <wx/string.h>

class dxMappedInput {
public:
    dxMappedInput() = default;
    ~dxMappedInput();
    dxMappedInput(const dxMappedInput&) = delete;
    dxMappedInput& operator=(const dxMappedInput&) = delete;

    // Only a regular file. False after logging the reason (wxLogError),
    // naming the file.
    bool Open(const wxString& path);
    const uint8_t* Data() const { return m_data; }
    size_t Size() const { return m_size; }
    // The bytes before `offset` are not needed again soon: their pages
    // leave memory (they are read again from the file should they be).
    void Release(size_t offset);

private:
    const uint8_t* m_data = nullptr;
    size_t m_size = 0;
    size_t m_released = 0;
};
