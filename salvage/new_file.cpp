// The program's new files; see new_file.h.
#include "new_file.h"

#include <algorithm>
#include <random>

#include "interrupt.h"
#include "paths.h"

namespace salvage {

namespace {
// How many random temporary names Create tries before it gives up on the folder.
constexpr int kNameTries = 100;
constexpr char kTempMark[] = ".salvage-";
} // namespace

NewFile::NewFile(std::string tempPath, std::string finalPath, HandlePtr handle)
    : tempPath_(std::move(tempPath)), finalPath_(std::move(finalPath)), handle_(std::move(handle)) {}

std::unique_ptr<NewFile> NewFile::Create(const std::string &path, std::string &error) {
    const std::string folder = FolderOf(path), name = NameOf(path);
    std::random_device random;
    for (int i = 0; i < kNameTries; ++i) {
        // The temporary name sits in the target's own folder, so the final step is a rename inside
        // one folder. For example, path "out/db" gives "out/.db.salvage-" followed by a random
        // number below 1000000000.
        const std::string temp = JoinPath(folder, "." + name + kTempMark + std::to_string(random() % 1000000000u));
        bool exists = false;
        HandlePtr handle = new_file_os::CreateExclusive(temp, exists, error);
        // A name another file already holds is skipped for a fresh random one. Any other failure
        // ends Create, with `error` as CreateExclusive set it.
        if (!handle && exists) continue;
        if (!handle) return nullptr;
        // The file is registered for removal on an interrupt before the caller sees it.
        RemoveOnInterrupt(temp);
        return std::unique_ptr<NewFile>(new NewFile(temp, path, std::move(handle)));
    }
    // All 100 tried names were taken.
    error = "no free temporary name in " + folder;
    return nullptr;
}

NewFile::~NewFile() {
    // A file that was never committed is removed, so an early return or exception leaves no
    // temporary file behind.
    if (!committed_) Discard();
}

bool NewFile::Fail(const std::string &what) {
    // Only the first failure is kept. The disk-full flag is read right after it, from the same
    // thread's record of the system's last failure.
    if (!error_.empty()) return false;
    error_ = what;
    diskFull_ = new_file_os::LastFailureWasDiskFull();
    return false;
}

bool NewFile::WriteAt(uint64_t offset, const void *data, size_t n) {
    if (!error_.empty() || !handle_) return false;
    const char *bytes = static_cast<const char *>(data);
    // end_ is the highest byte written so far, so Append continues after it even when pages arrive
    // out of order.
    end_ = std::max(end_, offset + n);
    // A write that continues the buffer joins it while the buffer stays within 1 MiB. For example,
    // with 4096 bytes buffered at offset 4096, a write at 8192 is appended.
    if (offset == bufferAt_ + buffer_.size() && buffer_.size() + n <= kBuffer) {
        buffer_.append(bytes, n);
        return true;
    }
    // Any other write first sends out what is buffered, so the bytes reach the file in the order
    // they were written.
    if (!Flush()) return false;
    // A write of 1 MiB or more goes straight to the file, unbuffered.
    if (n >= kBuffer) {
        std::string why;
        return new_file_os::WriteAt(*handle_, offset, bytes, n, why) || Fail(why);
    }
    bufferAt_ = offset;
    buffer_.assign(bytes, n);
    return true;
}

bool NewFile::Flush() {
    if (!error_.empty() || !handle_) return false;
    if (buffer_.empty()) return true;
    std::string why;
    if (!new_file_os::WriteAt(*handle_, bufferAt_, buffer_.data(), buffer_.size(), why)) return Fail(why);
    // Moving bufferAt_ past the flushed bytes lets a following contiguous write start a new buffer
    // without a flush.
    bufferAt_ += buffer_.size();
    buffer_.clear();
    return true;
}

bool NewFile::Commit() {
    std::string why;
    if (!Flush()) return false;
    if (!new_file_os::Sync(*handle_, why)) return Fail(why);
    // The file is closed before the rename, so a later Discard only has to remove the name.
    handle_.reset();
    // When the rename is refused, for instance because the final name appeared meanwhile, the
    // temporary file is removed and the error is kept.
    if (!new_file_os::RenameNoReplace(tempPath_, finalPath_, why)) {
        Discard();
        return Fail(why);
    }
    committed_ = true;
    // The temporary name no longer exists, so the interrupt clean-up is told to leave it alone.
    KeepOnInterrupt(tempPath_);
    return true;
}

void NewFile::Discard() {
    if (committed_) return;
    handle_.reset();
    // A failing removal is ignored.
    new_file_os::Remove(tempPath_);
    KeepOnInterrupt(tempPath_);
}

} // namespace salvage
