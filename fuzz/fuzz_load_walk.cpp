// Arbitrary bytes as a show file: load it, then walk it at 0, around every
// record's time, at the show length and beyond, forward and backward,
// comparing the walker with the reference model after every request.
#include <stddef.h>
#include <stdint.h>

#include "FuzzSupport.h"
#include "ShowChecks.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_support::Start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    show_checks::CheckLoadAndWalk(data, size, fuzz_support::Violated);
    return 0;
}
