// tavrin-bench --exchange: OLA and FSEQ import against the least work on the
// same bytes, and the peak memory of each conversion run by tavrin-show.
#pragma once

#include <string>

// Generates (once, into `folder`) a 30-minute 4-universe show and its OLA
// and FSEQ (zstd) exports, then prints the figures. 0, or 1 on a failure.
int RunExchangeBench(const std::string& tool, const std::string& folder, bool json, int runs,
                     int warmups);
