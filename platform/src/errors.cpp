// The last error of each thread, and error codes to and from errno.
#include "win32_errors.h"

#include <cerrno>
#include <cstring>
#include <string.h>

#include "errno_codes.h"

namespace {
thread_local DWORD t_lastError = 0;

// The operating system error behind a code; 0 when there is none.
int ErrnoOf(DWORD code) {
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return ENOENT;
    case ERROR_ACCESS_DENIED: return EACCES;
    case ERROR_DIRECTORY: return ENOTDIR;
    }
    if ((code & ~DWORD(0xFFFF)) == kErrnoErrorBase) return int(code & 0xFFFF);
    return 0;
}

} // namespace

DWORD GetLastError(void) { return t_lastError; }

void SetLastError(DWORD error) { t_lastError = error; }

DWORD ErrorFromErrno(int error, bool inDirectoryPart) {
    switch (error) {
    case ENOENT: return inDirectoryPart ? ERROR_PATH_NOT_FOUND : ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM: return ERROR_ACCESS_DENIED;
    case ENOTDIR: return ERROR_DIRECTORY;
    }
    return kErrnoErrorBase | DWORD(error & 0xFFFF);
}

DWORD FormatMessageA(DWORD flags, const void *, DWORD messageId, DWORD, LPSTR buffer, DWORD size, void *) {
    if ((flags & FORMAT_MESSAGE_FROM_SYSTEM) == 0 || buffer == nullptr || size == 0) return 0;
    const int error = ErrnoOf(messageId);
    if (error == 0) return 0;
    char text[256];
    // The GNU strerror_r: the text may be a static one, not the buffer.
    const char *message = strerror_r(error, text, sizeof text);
    const std::size_t length = std::strlen(message);
    if (length + 1 > size) return 0;
    std::memcpy(buffer, message, length + 1);
    return DWORD(length);
}
