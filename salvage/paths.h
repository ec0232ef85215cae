// What the program needs to know about the paths it is given, one
// implementation per system (paths_posix.cpp, paths_win32.cpp).
#pragma once
#include <string>

namespace salvage {

struct PathFacts {
    bool exists = false;
    bool regular = false; // a regular file (not a folder, device, ...)
    bool folder = false;
};
PathFacts Examine(const std::string &path);

// The folder a path names a file in ("." when it names none), and the
// file's own name.
std::string FolderOf(const std::string &path);
std::string NameOf(const std::string &path);
std::string JoinPath(const std::string &folder, const std::string &name);

// Whether two paths name the same place: the same absolute path once their
// folders are resolved (on Windows, ignoring case).
bool SamePlace(const std::string &a, const std::string &b);

} // namespace salvage
