// Start-up shared by the fuzz targets: wxBase without log output, and a
// scratch folder of this process on a memory file system where there is one.
#pragma once

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include <wx/filename.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/string.h>

namespace fuzz_support {

inline wxString& ScratchDir() {
    static wxString dir;
    return dir;
}

inline void RemoveScratchDir() {
    if (!ScratchDir().empty()) {
        wxFileName::Rmdir(ScratchDir(), wxPATH_RMDIR_RECURSIVE);
    }
}

// Called from LLVMFuzzerInitialize.
inline void Start() {
    if (!wxInitialize()) {
        fprintf(stderr, "cannot initialise wxBase\n");
        abort();
    }
    // Refused loads are expected by the thousand; their messages are noise.
    wxLog::EnableLogging(false);
    // libFuzzer ends a timed run with _Exit, past any atexit handler, so a
    // caller that wants nothing left behind passes a folder it removes itself.
    if (const char* given = getenv("TAVRIN_FUZZ_SCRATCH")) {
        ScratchDir() = wxString::FromUTF8(given);
        if (!wxFileName::Mkdir(ScratchDir(), 0700, wxPATH_MKDIR_FULL)) {
            abort();
        }
        return;
    }
    const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : getenv("TMPDIR");
    std::string pattern = std::string(base ? base : "/tmp") + "/tavrin-fuzz-XXXXXX";
    if (mkdtemp(&pattern[0]) == nullptr) {
        perror("mkdtemp");
        abort();
    }
    ScratchDir() = wxString::FromUTF8(pattern);
    atexit(RemoveScratchDir);
}

// A violated invariant: report it and crash so that libFuzzer keeps the input.
[[noreturn]] inline void Violated(const std::string& what) {
    fprintf(stderr, "\n*** show invariant violated: %s\n", what.c_str());
    abort();
}

}  // namespace fuzz_support
