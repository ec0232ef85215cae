/*
 * The calling thread's last error, as Win32 keeps it, and the system's
 * text for an error code.
 *
 * PostMessageA sets it when it fails (the tester tells a full message
 * queue, worth waiting for, from a window that is gone); the directory
 * search sets it when it finds nothing or stops, so that a directory with
 * no match can be told from one that cannot be searched. An operating
 * system error without a Win32 code of its own is kept as
 * kErrnoErrorBase | errno, in the range Win32 leaves to applications.
 */
#ifndef TARNO_PLATFORM_WIN32_ERRORS_H
#define TARNO_PLATFORM_WIN32_ERRORS_H

#include "win32_types.h"

#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_PATH_NOT_FOUND 3L
#define ERROR_ACCESS_DENIED 5L
#define ERROR_NO_MORE_FILES 18L
#define ERROR_DIRECTORY 267L
#define ERROR_INVALID_WINDOW_HANDLE 1400L
#define ERROR_NOT_ENOUGH_QUOTA 1816L

constexpr DWORD kErrnoErrorBase = 0x20000000;

DWORD GetLastError(void);
void SetLastError(DWORD error);

#define FORMAT_MESSAGE_IGNORE_INSERTS 0x00000200
#define FORMAT_MESSAGE_FROM_SYSTEM 0x00001000
#define FORMAT_MESSAGE_MAX_WIDTH_MASK 0x000000FF

// Only FORMAT_MESSAGE_FROM_SYSTEM with FORMAT_MESSAGE_IGNORE_INSERTS, into
// the caller's buffer: the system's text (strerror's) for `messageId`. The
// characters written, without the terminating zero; 0 when the code has no
// text or the buffer is too small.
DWORD FormatMessageA(DWORD flags, const void *source, DWORD messageId, DWORD languageId, LPSTR buffer, DWORD size,
                     void *arguments);

#endif
