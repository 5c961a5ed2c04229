// File names as Linux keeps them: bytes, not necessarily valid UTF-8.
//
// A path travels through the program as a wxString made by dxPathFromBytes:
// valid UTF-8 becomes the characters it spells, and every byte that is not
// part of valid UTF-8 becomes a character of the private use area
// (U+F700 + byte), which dxPathBytes turns back into that byte. Every file
// operation goes through dxPathBytes, so a name made of arbitrary bytes is
// read and written as it is. (A name holding the characters U+F780..U+F7FF
// themselves comes back as the single bytes they stand for.)
#pragma once

#include <string>

#include <wx/string.h>

wxString dxPathFromBytes(const std::string& bytes);
std::string dxPathBytes(const wxString& path);

// Opens `path` for reading when it is a regular file: a folder, a pipe, a
// socket or a device is refused without opening it (so a pipe never blocks
// and /dev/zero is not read), and the opened file is checked once more.
// Gives the descriptor, or -1 with the reason in `reason`; `notRegular`,
// when given, tells a refusal of what stands there from a failure to open.
int dxOpenRegularFileForReading(const wxString& path, wxString& reason, bool* notRegular = nullptr);

// What is at `mode`: "a folder", "a pipe", "a device" and so on.
wxString dxFileKindText(unsigned mode);
