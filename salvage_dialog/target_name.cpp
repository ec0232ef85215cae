// The names the salvage dialog proposes; see target_name.h.
#include "target_name.h"

#include "paths.h"

namespace {

// The name without its extension, and the extension (with its dot).
void SplitName(const std::string &name, std::string &stem, std::string &extension) {
    const size_t dot = name.find_last_of('.');
    if (dot == std::string::npos || dot == 0) {
        stem = name;
        extension.clear();
        return;
    }
    stem = name.substr(0, dot);
    extension = name.substr(dot);
}

// `path` with its file name replaced by `name` (the folder's text kept).
std::string Beside(const std::string &path, const std::string &name) {
    return path.substr(0, path.size() - salvage::NameOf(path).size()) + name;
}

bool Taken(const std::string &path) {
    return salvage::Examine(path).exists || salvage::Examine(path + "-journal").exists ||
           salvage::Examine(SqlTextPath(path)).exists;
}

} // namespace

std::string FreeTargetName(const std::string &source) {
    std::string stem, extension;
    SplitName(salvage::NameOf(source), stem, extension);
    if (extension.empty()) extension = ".db";
    std::string candidate = Beside(source, stem + "-salvaged" + extension);
    for (int n = 2; Taken(candidate); ++n)
        candidate = Beside(source, stem + "-salvaged-" + std::to_string(n) + extension);
    return candidate;
}

std::string SqlTextPath(const std::string &target) {
    std::string stem, extension;
    SplitName(salvage::NameOf(target), stem, extension);
    return Beside(target, stem + ".sql");
}
