// Entry point of tavrin-edit: keeps the arguments' bytes, then hands argc and
// argv to the toolkit.
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "TavrinEditFrame.h"
#include "dxAtomicFile.h"

int main(int argc, char** argv) {
    // An interrupted save leaves no temporary file behind.
    dxInstallTempFileCleanup();
    try {
        wxApp::SetInstance(
            new TavrinEditApp(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc)));
    } catch (const std::bad_alloc&) {
        std::fputs("tavrin-edit: not enough memory to start\n", stderr);
        return 1;
    }
    return wxEntry(argc, argv);
}
