// A file the program makes (the copy, the SQL text): created exclusively
// under a temporary name in the folder where it will go, written, and put
// in place at the end by a rename that never replaces a file:
//
//   <folder>/.<name>.salvage-<digits>   created new (O_EXCL / CREATE_NEW)
//        ... written, flushed, synced ...
//   rename to <folder>/<name>           refused when <name> exists by then
//
// Until the rename, and whenever something fails, no file of the final name
// exists; the temporary file is deleted (and, on an interrupt, by the
// interrupt clean-up, interrupt.h).
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "page_writer.h"

namespace salvage {

class NewFile {
public:
    // Creates the temporary file for `path`; null with `error` on failure.
    static std::unique_ptr<NewFile> Create(const std::string &path, std::string &error);
    ~NewFile();
    NewFile(const NewFile &) = delete;
    NewFile &operator=(const NewFile &) = delete;

    // Buffered writes; false once a write failed (Error() says why).
    bool WriteAt(uint64_t offset, const void *data, size_t n);
    bool Append(const void *data, size_t n) { return WriteAt(end_, data, n); }
    // Writes out the buffer: what was written can be read at TempPath().
    bool Flush();
    // Flushes, syncs and renames the file to its final path.
    bool Commit();
    // Deletes the temporary file (nothing happens after a Commit).
    void Discard();

    const std::string &TempPath() const { return tempPath_; }
    const std::string &FinalPath() const { return finalPath_; }
    const std::string &Error() const { return error_; }
    // The first failure was a full disk (or the user's quota).
    bool DiskFull() const { return diskFull_; }

    struct Handle; // the system's open file, closed by the system's part
    struct CloseHandle {
        void operator()(Handle *h) const;
    };
    using HandlePtr = std::unique_ptr<Handle, CloseHandle>;

private:
    NewFile(std::string tempPath, std::string finalPath, HandlePtr handle);
    bool Fail(const std::string &what);

    static constexpr size_t kBuffer = size_t(1) << 20;
    std::string tempPath_, finalPath_;
    HandlePtr handle_;
    std::string buffer_;
    uint64_t bufferAt_ = 0; // file offset of buffer_[0]
    uint64_t end_ = 0;      // bytes appended so far (the end of what was written)
    std::string error_;
    bool committed_ = false;
    bool diskFull_ = false;
};

// Pages of a new database file written into a NewFile.
class NewFileSink : public sq2::PageSink {
public:
    explicit NewFileSink(NewFile &file) : file_(file) {}
    bool WritePage(uint32_t pgno, const uint8_t *page) override {
        return file_.WriteAt(uint64_t(pgno - 1) * sq2::kPageSize, page, sq2::kPageSize);
    }

private:
    NewFile &file_;
};

// The system's part of NewFile (new_file_posix.cpp, new_file_win32.cpp).
namespace new_file_os {
// Creates `path` exclusively; null with `error` (exists: `exists` set).
NewFile::HandlePtr CreateExclusive(const std::string &path, bool &exists, std::string &error);
bool WriteAt(NewFile::Handle &h, uint64_t offset, const void *data, size_t n, std::string &error);
bool Sync(NewFile::Handle &h, std::string &error);
// Renames without replacing an existing `to`; syncs the folder.
bool RenameNoReplace(const std::string &from, const std::string &to, std::string &error);
void Remove(const std::string &path);
// Whether the last failure the calling thread met here was a full disk.
bool LastFailureWasDiskFull();
} // namespace new_file_os

} // namespace salvage
