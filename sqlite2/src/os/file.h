// The engine's only door to the operating system: a read-only file handle with
// the shared lock the format's writers respect, and a test whether a path
// exists. Two implementations are chosen by CMake: file_posix.cpp (fcntl
// byte-range locks over the whole file) and file_win32.cpp (the lock bytes
// near 4 GiB that writers of this format use on Windows):
//
//   POSIX lock:  [0 ............................ end of file ...)  F_RDLCK
//   Win32 lock:  FIRST = 0xFFFFD800 (1 byte, taken only for an instant)
//                RANGE = FIRST+1 .. FIRST+10239 (shared while reading)
//
// Nothing here creates, writes, truncates, renames or deletes a file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace sq2::os {

class File {
public:
    // Opens an existing regular file for reading only; null when the path is
    // missing, unreadable or a directory.
    static std::unique_ptr<File> OpenReadOnly(const std::string &path);
    ~File();
    File(const File &) = delete;
    File &operator=(const File &) = delete;

    // Current size in bytes; false on failure.
    bool Size(uint64_t &bytes) const;
    // Reads up to n bytes at offset; `got` tells how many arrived. False on an
    // I/O error (a short read at the end of the file is not an error).
    bool ReadAt(uint64_t offset, void *buf, size_t n, size_t &got) const;
    // Takes the readers' shared lock without waiting; false when refused.
    bool LockShared();
    // Drops the lock taken by LockShared (no effect when none is held).
    void Unlock();
    // True when no other process holds a lock that would keep a writer out,
    // i.e. the format's writer could take its exclusive lock right now.
    bool WriterCouldLock();

    struct Impl;

private:
    explicit File(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// True when something (file or directory) exists at `path`.
bool PathExists(const std::string &path);

} // namespace sq2::os
