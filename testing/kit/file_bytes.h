// Whole files as bytes, for tests: written in one go (created, or replaced
// when the name exists; tests write only inside their scratch folders) and
// read in one go.
#ifndef TARNO_TESTING_KIT_FILE_BYTES_H
#define TARNO_TESTING_KIT_FILE_BYTES_H

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace testkit {

// Makes `path` hold exactly `bytes`. Throws std::runtime_error when the file
// cannot be opened or written in full.
void WriteFileBytes(const std::string &path, std::string_view bytes);

// Every byte of `path`; nothing when it cannot be opened or read (absent, a
// folder, not readable).
std::optional<std::string> ReadFileBytes(const std::string &path);

// What a folder holds: each entry's name with its bytes ("<folder>" for a
// folder), so that a test sees a file added, removed or changed at once.
std::map<std::string, std::string> FolderFiles(const std::filesystem::path &dir);

} // namespace testkit

#endif
