/*
 * The calling thread's last error, as Win32 keeps it.
 *
 * Here only PostMessageA sets it (when it fails); the tester reads it to
 * tell a full message queue, worth waiting for, from a window that is gone.
 */
#ifndef TARNO_PLATFORM_WIN32_ERRORS_H
#define TARNO_PLATFORM_WIN32_ERRORS_H

#include "win32_types.h"

#define ERROR_INVALID_WINDOW_HANDLE 1400L
#define ERROR_NOT_ENOUGH_QUOTA 1816L

DWORD GetLastError(void);
void SetLastError(DWORD error);

#endif
