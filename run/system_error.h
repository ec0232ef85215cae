// The system's own text for an error code of GetLastError.
#ifndef TARNO_RUN_SYSTEM_ERROR_H
#define TARNO_RUN_SYSTEM_ERROR_H

#include <windows.h>

#include <string>

// One line, without the line end the system may add; "error <code>" when the
// system has no text for it.
std::string SystemErrorText(DWORD code);

#endif
