// Input: start and end (two little-endian 32-bit words), then the bytes of a
// show file. Loads the show and saves the excerpt from start to end (or the
// whole show, or nothing, as the two times say), then checks the saved file.
// The low byte of header word 4 sets the checkpoint spacing, as in
// fuzz_load_walk; a walk to the start fills the index first.
#include <stddef.h>
#include <stdint.h>

#include "FuzzSupport.h"
#include "ShowChecks.h"
#include "dxShowFileChannelWalker.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_support::Start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 8) {
        return 0;
    }
    const uint32_t start = dxReadU32(data);
    const uint32_t end = dxReadU32(data + 4);
    dxShowFile show;
    if (show_checks::LoadBytes(show, data + 8, size - 8)) {
        show_checks::UseInputCheckpointSpacing(show);
        // The checkpoints the editor's paints would have left up to the
        // excerpt's start, for the save's searches and snapshot to use.
        dxShowFileChannelWalker(&show, dxShowFile::kChannels, &show.Checkpoints()).GetTime(start);
        show_checks::CheckExcerpt(show, start, end, fuzz_support::ScratchDir(),
                                  fuzz_support::Violated);
    }
    return 0;
}
