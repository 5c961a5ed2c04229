// play and record: a show played to olad, frames from olad recorded into a
// show. Declared with the other subcommands in ToolCommon.h.
#pragma once

#include "ToolCommon.h"
