// Shared part of the engine's fuzz targets, on the test kit (testing/kit/):
// a private scratch folder for the process, and the tester's exact call
// sequence on a file in it.
//
//   open -> exec("pragma integrity_check;") with a callback that reads every
//   value and name -> freemem of every text handed out -> close
//
// Every text the engine hands out is read to its end, so that one with a
// missing terminator or from freed memory shows up under ASan.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzzrun {

// Folder made once per process (under $TMPDIR, /dev/shm when it exists),
// removed with its files when the process exits normally.
const std::string &ScratchDir();

// Writes `size` bytes to `path` (created or replaced). Aborts on failure:
// a fuzz run that cannot write its input finds nothing.
void WriteFile(const std::string &path, const uint8_t *data, size_t size);

// Removes `path` if it exists.
void RemoveFile(const std::string &path);

// Runs the tester's sequence on `path`. Aborts when a row does not have the
// check's shape.
void CheckFile(const std::string &path);

// Runs the tester's sequence on `path` and gives its answer as text, every
// byte of it: whether the file opened and the open error, the statement's
// code and error, and every row (its column's name and value). Texts are
// quoted with bytes outside printable ASCII as \xHH. Aborts when a row does
// not have the check's shape.
std::string AnswerOf(const std::string &path);

} // namespace fuzzrun
