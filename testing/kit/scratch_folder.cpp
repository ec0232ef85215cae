// Scratch folders; see scratch_folder.h.
#include "scratch_folder.h"

#include <atomic>
#include <random>
#include <system_error>

namespace fs = std::filesystem;

namespace testkit {

namespace {

// Names tried before giving up; a clash needs another process to have made
// the same random name.
constexpr int kAttempts = 100;

std::string UniqueSuffix() {
    static std::atomic<unsigned> counter{0};
    static const unsigned long long seed = std::random_device{}();
    std::mt19937_64 mix(seed + counter.fetch_add(1));
    return std::to_string(mix() % 1000000000000ull);
}

} // namespace

ScratchFolder::ScratchFolder(const std::string &prefix, const fs::path &parent) {
    std::error_code ec;
    for (int i = 0; i < kAttempts; ++i) {
        fs::path candidate = parent / (prefix + "-" + UniqueSuffix());
        // create_directory reports false, and no error, for a name that exists.
        if (fs::create_directory(candidate, ec)) {
            path_ = std::move(candidate);
            // Private to its owner, as a folder made by mkdtemp.
            fs::permissions(path_, fs::perms::owner_all, fs::perm_options::replace, ec);
            return;
        }
        if (ec) break;
    }
    if (!ec) ec = std::make_error_code(std::errc::file_exists);
    throw fs::filesystem_error("no scratch folder could be made", parent, ec);
}

ScratchFolder::~ScratchFolder() {
    // Each folder is made searchable before the walk descends into it. Links
    // are left alone: what they name outside the folder stays as it is.
    std::error_code ignored;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (!it->is_symlink(ignored)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
}

} // namespace testkit
