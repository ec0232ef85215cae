// libFuzzer target: the input is a database file; the tester's check runs on
// it (no journal beside it).
#include <cstddef>
#include <cstdint>
#include <string>

#include "run_check.h"
#include "check_paths.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const std::string kPath = fuzzrun::ScratchDir() + "/input.db";
    fuzzrun::WriteFile(kPath, data, size);
    // Inputs of an odd size take the two-thread walk (and the row key sums
    // beside it) from 8 pages on; the others the usual way.
    sq2::CheckPaths paths;
    if (size % 2 == 1) paths.parallelPages = 8;
    sq2::SetCheckPaths(paths);
    fuzzrun::CheckFile(kPath);
    return 0;
}
