// A file to import, read in pieces where the readers ask: memory holds no
// more than their buffers, and a file that another program shortens
// meanwhile gives a read error, never a fault.
#pragma once

#include "dxInputSource.h"

class dxInputFile : public dxInputSource {
public:
    dxInputFile() = default;
    ~dxInputFile() override;
    dxInputFile(const dxInputFile&) = delete;
    dxInputFile& operator=(const dxInputFile&) = delete;

    // Only a regular file. False after logging the reason (wxLogError),
    // naming the file.
    bool Open(const wxString& path);
    uint64_t Size() const override { return m_size; }
    bool Read(uint64_t offset, uint8_t* out, size_t size) override;

private:
    int m_fd = -1;
    uint64_t m_size = 0;
    wxString m_path;
};
