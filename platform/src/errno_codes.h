// Win32 error codes for the operating system's errno values, for the
// stand-ins that fail.
#ifndef TARNO_PLATFORM_ERRNO_CODES_H
#define TARNO_PLATFORM_ERRNO_CODES_H

#include "win32_types.h"

// `inDirectoryPart`: the error concerns a directory on the way to the
// entry (a missing one is then ERROR_PATH_NOT_FOUND, not ERROR_FILE_NOT_FOUND).
DWORD ErrorFromErrno(int error, bool inDirectoryPart);

#endif
