// A scratch folder for a test: made fresh under the system's temporary
// folder (created exclusively: a name that exists already is never used;
// only its owner may use it) and removed with everything in it at the end
// of its scope.
#ifndef TARNO_TESTING_KIT_SCRATCH_FOLDER_H
#define TARNO_TESTING_KIT_SCRATCH_FOLDER_H

#include <filesystem>
#include <string>

namespace testkit {

class ScratchFolder {
public:
    // A folder named "<prefix>-<number>" in `parent`. Throws
    // std::filesystem::filesystem_error when none can be made.
    explicit ScratchFolder(const std::string &prefix = "tarno-test",
                           const std::filesystem::path &parent = std::filesystem::temp_directory_path());
    // Removes the folder, also files and folders in it that a test made
    // unreadable or read-only.
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder &) = delete;
    ScratchFolder &operator=(const ScratchFolder &) = delete;

    const std::filesystem::path &Path() const { return path_; }
    // The path of `name` in the folder.
    std::string File(const std::string &name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

} // namespace testkit

#endif
