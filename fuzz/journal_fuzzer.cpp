// libFuzzer target for the hot-journal path: the input is split into a
// database file and the journal beside it.
//
//   input: | n (4 bytes, little-endian) | database (n bytes) | journal (rest) |
//
// n larger than what follows gives the whole rest to the database and an
// empty journal (an empty journal still exists, which is a case of its own).
#include <cstddef>
#include <cstdint>
#include <string>

#include "byte_order.h"
#include "run_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const std::string kDb = fuzzrun::ScratchDir() + "/input.db";
    static const std::string kJournal = kDb + "-journal";
    if (size < 4) return 0;
    uint32_t n = sq2::ReadLE32(data);
    size_t rest = size - 4;
    size_t dbSize = n < rest ? n : rest;
    fuzzrun::WriteFile(kDb, data + 4, dbSize);
    fuzzrun::WriteFile(kJournal, data + 4 + dbSize, rest - dbSize);
    fuzzrun::CheckFile(kDb);
    fuzzrun::RemoveFile(kJournal);
    return 0;
}
