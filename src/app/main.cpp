// Entry point of tavrin-edit: keeps the arguments' bytes, then hands argc and
// argv to the toolkit.
#include <string>
#include <vector>

#include "TavrinEdit.h"
#include "dxAtomicFile.h"

wxIMPLEMENT_APP_NO_MAIN(TavrinEditApp);

int main(int argc, char** argv) {
    // An interrupted save leaves no temporary file behind.
    dxInstallTempFileCleanup();
    TavrinEditApp::SetArgumentBytes(
        std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
    return wxEntry(argc, argv);
}
