// Win32 implementation of the engine's file door (see file.h). The file is
// opened with GENERIC_READ and sharing read+write (writers of the format can
// still open it). Locks live in a byte range near 4 GiB, never in data:
//
//   FIRST = 0xFFFFD800                       exclusive, held only while
//                                            switching lock states
//   RANGE = FIRST+1 ... FIRST+10239          shared while a session reads;
//                                            a writer locks all of it
//
// Nothing here creates, writes, truncates, renames or deletes a file.
#include "file.h"

#include <windows.h>

namespace sq2::os {

namespace {
constexpr DWORD kLockFirst = 0xFFFFD800u;
constexpr DWORD kLockRange = 10239;
constexpr int kFirstTries = 100;

bool LockRange(HANDLE h, DWORD flags, DWORD start, DWORD len) {
    OVERLAPPED ov{};
    ov.Offset = start;
    ov.OffsetHigh = 0;
    return LockFileEx(h, flags | LOCKFILE_FAIL_IMMEDIATELY, 0, len, 0, &ov) != 0;
}

bool TakeFirst(HANDLE h) {
    for (int i = 0; i < kFirstTries; ++i) {
        if (LockFile(h, kLockFirst, 0, 1, 0)) return true;
        Sleep(1);
    }
    return false;
}
} // namespace

struct File::Impl {
    HANDLE h = INVALID_HANDLE_VALUE;
    bool locked = false;
};

File::File(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

File::~File() {
    if (impl_ && impl_->h != INVALID_HANDLE_VALUE) {
        Unlock();
        CloseHandle(impl_->h);
    }
}

std::unique_ptr<File> File::OpenReadOnly(const std::string &path) {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return nullptr;
    auto impl = std::make_unique<Impl>();
    impl->h = h;
    return std::unique_ptr<File>(new File(std::move(impl)));
}

bool File::Size(uint64_t &bytes) const {
    LARGE_INTEGER li;
    if (!GetFileSizeEx(impl_->h, &li)) return false;
    bytes = static_cast<uint64_t>(li.QuadPart);
    return true;
}

bool File::ReadAt(uint64_t offset, void *buf, size_t n, size_t &got) const {
    got = 0;
    auto *out = static_cast<char *>(buf);
    while (got < n) {
        OVERLAPPED ov{};
        uint64_t at = offset + got;
        ov.Offset = static_cast<DWORD>(at & 0xFFFFFFFFu);
        ov.OffsetHigh = static_cast<DWORD>(at >> 32);
        DWORD r = 0;
        if (!ReadFile(impl_->h, out + got, static_cast<DWORD>(n - got), &r, &ov)) {
            if (GetLastError() == ERROR_HANDLE_EOF) break;
            return false;
        }
        if (r == 0) break;
        got += r;
    }
    return true;
}

bool File::LockShared() {
    if (impl_->locked) return true;
    HANDLE h = impl_->h;
    if (!TakeFirst(h)) return false;
    UnlockFile(h, kLockFirst + 1, 0, kLockRange, 0);
    bool ok = LockRange(h, 0, kLockFirst + 1, kLockRange);
    UnlockFile(h, kLockFirst, 0, 1, 0);
    impl_->locked = ok;
    return ok;
}

void File::Unlock() {
    if (!impl_->locked) return;
    UnlockFile(impl_->h, kLockFirst + 1, 0, kLockRange, 0);
    impl_->locked = false;
}

bool File::WriterCouldLock() {
    // Probe with an exclusive lock on RANGE, released at once; our own shared
    // lock is dropped for the instant of the probe and taken again.
    HANDLE h = impl_->h;
    bool wasLocked = impl_->locked;
    if (wasLocked) Unlock();
    bool free = LockRange(h, LOCKFILE_EXCLUSIVE_LOCK, kLockFirst + 1, kLockRange);
    if (free) UnlockFile(h, kLockFirst + 1, 0, kLockRange, 0);
    if (wasLocked && !LockShared()) return false;
    return free;
}

bool PathExists(const std::string &path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

} // namespace sq2::os
