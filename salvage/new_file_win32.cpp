// New files on Windows: CreateFile with CREATE_NEW (shared for reading, so
// that the engine can check the copy, and for deleting, so that an
// interrupt can remove it), WriteFile at offsets, FlushFileBuffers, and
// MoveFileEx without MOVEFILE_REPLACE_EXISTING, which refuses an existing
// name.
#include "new_file.h"

#include <windows.h>

namespace salvage {

struct NewFile::Handle {
    HANDLE h = INVALID_HANDLE_VALUE;
};

// Only a handle that was actually opened is closed.
void NewFile::CloseHandle::operator()(Handle *h) const {
    if (h->h != INVALID_HANDLE_VALUE) ::CloseHandle(h->h);
    delete h;
}

namespace new_file_os {

namespace {

// WriteFile takes a 32-bit length, so writes go in chunks of at most 1 GiB. A size_t above 4 GiB
// would otherwise be truncated by the DWORD cast.
constexpr DWORD kMaxChunk = 1u << 30;

thread_local bool t_diskFull = false;

std::string Why() {
    const DWORD code = GetLastError();
    // Why must run right after the failing call, since it reads GetLastError. It also records, per
    // thread, whether the failure was a full disk, which LastFailureWasDiskFull reports.
    t_diskFull = code == ERROR_DISK_FULL || code == ERROR_HANDLE_DISK_FULL;
    char text[512];
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                             sizeof text, nullptr);
    while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n' || text[n - 1] == ' ' || text[n - 1] == '.')) --n;
    if (n == 0) return "error " + std::to_string(code);
    return std::string(text, n);
}

} // namespace

NewFile::HandlePtr CreateExclusive(const std::string &path, bool &exists, std::string &error) {
    // CREATE_NEW fails on an existing name. That gives the same exclusive creation as O_EXCL.
    const HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                 nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    // GetLastError is read here, before Why runs. Both "exists" codes count as a taken name, so
    // Create tries another one.
    exists =
        h == INVALID_HANDLE_VALUE && (GetLastError() == ERROR_FILE_EXISTS || GetLastError() == ERROR_ALREADY_EXISTS);
    if (h == INVALID_HANDLE_VALUE) {
        error = Why();
        return nullptr;
    }
    NewFile::HandlePtr handle(new NewFile::Handle);
    handle->h = h;
    return handle;
}

bool WriteAt(NewFile::Handle &h, uint64_t offset, const void *data, size_t n, std::string &error) {
    const char *p = static_cast<const char *>(data);
    while (n > 0) {
        OVERLAPPED at{};
        // The 64-bit offset is split into the two 32-bit halves of OVERLAPPED. The handle was not
        // opened for overlapped I/O, so each call writes at that offset and waits until it is
        // done.
        at.Offset = DWORD(offset);
        at.OffsetHigh = DWORD(offset >> 32);
        DWORD done = 0;
        // A call that writes nothing counts as a failure. Without this check the loop would never
        // end.
        if (!WriteFile(h.h, p, DWORD(n < kMaxChunk ? n : kMaxChunk), &done, &at) || done == 0) {
            error = Why();
            return false;
        }
        p += done;
        n -= done;
        offset += done;
    }
    return true;
}

bool Sync(NewFile::Handle &h, std::string &error) {
    if (FlushFileBuffers(h.h)) return true;
    error = Why();
    return false;
}

bool RenameNoReplace(const std::string &from, const std::string &to, std::string &error) {
    // Without MOVEFILE_REPLACE_EXISTING the move fails when `to` exists. MOVEFILE_WRITE_THROUGH
    // makes the call return only after the move is on disk, as the folder fsync does on Linux.
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) return true;
    error = Why();
    return false;
}

// A failing delete is ignored.
void Remove(const std::string &path) { DeleteFileA(path.c_str()); }

bool LastFailureWasDiskFull() { return t_diskFull; }

} // namespace new_file_os

} // namespace salvage
