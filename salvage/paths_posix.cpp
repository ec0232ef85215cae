// Paths on Linux; see paths.h.
#include "paths.h"

#include <climits>
#include <cstdlib>
#include <sys/stat.h>

namespace salvage {

namespace {

// The path with its folder resolved (symbolic links, ".", ".."), its own
// name as given.
std::string Resolved(const std::string &path) {
    char buffer[PATH_MAX];
    const std::string folder = FolderOf(path);
    // A folder that cannot be resolved, such as one that does not exist, leaves the path to be
    // compared as given.
    if (::realpath(folder.c_str(), buffer) == nullptr) return path;
    // Only the folder is resolved. For example, "./db" run from /tmp becomes "/tmp/db", and a link
    // named as the file itself is compared by its own name.
    return JoinPath(buffer, NameOf(path));
}

} // namespace

PathFacts Examine(const std::string &path) {
    PathFacts facts;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return facts;
    facts.exists = true;
    facts.regular = S_ISREG(st.st_mode);
    facts.folder = S_ISDIR(st.st_mode);
    return facts;
}

std::string FolderOf(const std::string &path) {
    const size_t slash = path.find_last_of('/');
    // For example, "db" gives ".", "/db" gives "/" (the root must stay), and "a/b/db" gives "a/b".
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string NameOf(const std::string &path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string JoinPath(const std::string &folder, const std::string &name) {
    // Joining onto "/" does not double the slash.
    if (!folder.empty() && folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

bool SamePlace(const std::string &a, const std::string &b) { return Resolved(a) == Resolved(b); }

} // namespace salvage
