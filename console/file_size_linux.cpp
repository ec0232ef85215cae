// File sizes on Linux.
#include "file_size.h"

#include <sys/stat.h>

// stat follows symbolic links, so a link gives its target's size; any failure gives nothing.
std::optional<std::uint64_t> FileSize(const std::string &path) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) return std::nullopt;
    return std::uint64_t(status.st_size);
}
