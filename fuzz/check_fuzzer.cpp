// libFuzzer target: the input is a database file; the tester's check runs on
// it (no journal beside it).
#include <cstddef>
#include <cstdint>
#include <string>

#include "run_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const std::string path = fuzzrun::scratchDir() + "/input.db";
  fuzzrun::writeFile(path, data, size);
  fuzzrun::checkFile(path);
  return 0;
}
