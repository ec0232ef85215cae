/*
 * The size of a file, as the system reports it.
 */
#ifndef TARNO_CONSOLE_FILE_SIZE_H
#define TARNO_CONSOLE_FILE_SIZE_H

#include <cstdint>
#include <optional>
#include <string>

// Bytes of the file at `path` (in the system's code page), or nothing when
// it cannot be read (gone, no permission).
std::optional<std::uint64_t> FileSize(const std::string &path);

#endif
