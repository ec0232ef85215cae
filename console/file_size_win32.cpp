// File sizes on Windows.
#include "file_size.h"

#include <windows.h>

// Failure of the attribute call, for example a missing file, gives nothing.
std::optional<std::uint64_t> FileSize(const std::string &path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
    // The size comes in two 32-bit halves: high 1 and low 5 give 4294967301.
    return (std::uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}
