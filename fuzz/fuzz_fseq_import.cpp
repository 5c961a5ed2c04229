// Arbitrary bytes after "PSEQ", imported as an FSEQ sequence.
#include <stddef.h>
#include <stdint.h>

#include "ExchangeChecks.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_support::Start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    exchange_checks::CheckImport(exchange_checks::WithOpening("PSEQ", data, size),
                                 fuzz_support::Violated);
    return 0;
}
