// Paths on Windows; see paths.h. Paths are in the ANSI code page, as the
// program's arguments are.
#include "paths.h"

#include <windows.h>

#include <cstring>

namespace salvage {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

size_t LastSeparator(const std::string &path) {
    const size_t separator = path.find_last_of("\\/");
    // A drive letter with no separator after it, as in "C:db", splits the path at its colon.
    const size_t colon = path.size() >= 2 && path[1] == ':' ? 1 : std::string::npos;
    if (separator == std::string::npos) return colon;
    return separator;
}

std::string FullPath(const std::string &path) {
    char buffer[MAX_PATH * 4];
    const DWORD n = GetFullPathNameA(path.c_str(), sizeof buffer, buffer, nullptr);
    // A result that would not fit the buffer, or a failing call, leaves the path as given.
    if (n == 0 || n >= sizeof buffer) return path;
    return std::string(buffer, n);
}

} // namespace

PathFacts Examine(const std::string &path) {
    PathFacts facts;
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return facts;
    facts.exists = true;
    facts.folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // Anything that is neither a folder nor a device counts as a regular file.
    facts.regular = !facts.folder && (attributes & FILE_ATTRIBUTE_DEVICE) == 0;
    return facts;
}

std::string FolderOf(const std::string &path) {
    const size_t at = LastSeparator(path);
    if (at == std::string::npos) return ".";
    // "C:db" gives "C:.", the current folder of drive C.
    if (path[at] == ':') return path.substr(0, at + 1) + ".";
    // The root keeps its separator: "\db" gives "\" and "C:\db" gives "C:\".
    if (at == 0 || (at == 2 && path[1] == ':')) return path.substr(0, at + 1);
    return path.substr(0, at);
}

std::string NameOf(const std::string &path) {
    const size_t at = LastSeparator(path);
    return at == std::string::npos ? path : path.substr(at + 1);
}

std::string JoinPath(const std::string &folder, const std::string &name) {
    // Joining onto "C:" or "C:\" adds no backslash, so "C:" stays relative to that drive's current
    // folder.
    if (!folder.empty() && (IsSeparator(folder.back()) || folder.back() == ':')) return folder + name;
    return folder + "\\" + name;
}

bool SamePlace(const std::string &a, const std::string &b) {
    const std::string fa = FullPath(a), fb = FullPath(b);
    // Full paths are compared without regard to case, the size check coming first.
    return fa.size() == fb.size() && _stricmp(fa.c_str(), fb.c_str()) == 0;
}

} // namespace salvage
