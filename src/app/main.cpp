// Entry point of tavrin-edit: hands argc and argv to the toolkit.
#include "TavrinEdit.h"

wxIMPLEMENT_APP(TavrinEditApp);
