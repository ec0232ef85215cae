// Copying the corpus's sample installations into scratch folders.
#include "sample_installations.h"

namespace fs = std::filesystem;

void CopyFromCorpus(const fs::path &from, const std::string &to) {
    if (fs::is_directory(from)) {
        // A folder's contents go into `to`, overwriting files that exist; a single file goes into
        // `to` under its own name.
        fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    } else {
        fs::create_directories(to);
        fs::copy_file(from, fs::path(to) / from.filename(), fs::copy_options::overwrite_existing);
    }
    // Copies keep the corpus's permissions, so the owner is given full rights on `to` and write on
    // each entry inside, letting a test change or remove them.
    fs::permissions(to, fs::perms::owner_all, fs::perm_options::add);
    for (const auto &entry : fs::recursive_directory_iterator(to))
        fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add);
}
