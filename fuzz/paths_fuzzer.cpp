// libFuzzer target: the input is a database file, checked twice: on the
// plain paths (one thread, every row's keys looked up one after the other)
// and on the forced ones (the two-thread walk, the row key sums with the
// page hand-over and the fingerprint pass, from the smallest file on; see
// src/check/fast/check_paths.h). The two answers must be the same in every byte: open
// result, rows, the statement's code and error text. A difference aborts
// with both answers.
//
// Every third input (by size) also gives the fingerprint pass little room
// (sets of 1,024 slots, 4 missing rows kept), so that it goes in parts or
// gives tables up to the lookups.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "run_check.h"
#include "check_paths.h"
#include "fingerprint_pass.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const std::string kPath = fuzzrun::ScratchDir() + "/input.db";
    fuzzrun::WriteFile(kPath, data, size);

    sq2::SetCheckPaths(sq2::CheckPaths::Plain());
    const std::string plain = fuzzrun::AnswerOf(kPath);

    sq2::FingerprintLimits limits;
    if (size % 3 == 0) limits = sq2::FingerprintLimits{2048, 4};
    sq2::SetFingerprintLimits(limits);
    sq2::SetCheckPaths(sq2::CheckPaths::Forced());
    const std::string forced = fuzzrun::AnswerOf(kPath);
    sq2::SetFingerprintLimits(sq2::FingerprintLimits{});

    if (forced != plain) {
        std::fprintf(stderr, "The forced paths answer differently from the plain ones.\n--- plain\n%s--- forced\n%s",
                     plain.c_str(), forced.c_str());
        std::abort();
    }
    return 0;
}
