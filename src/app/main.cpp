// Entry point of tavrin-edit: hands argc and argv to the toolkit.
#include "TavrinEdit.h"
#include "dxAtomicFile.h"

namespace {
// Before anything runs: an interrupted save leaves no temporary file behind.
const bool g_tempFileCleanup = (dxInstallTempFileCleanup(), true);
}  // namespace

wxIMPLEMENT_APP(TavrinEditApp);
