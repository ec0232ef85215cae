/*
 * Linux stand-in for the Win32 header the tester's sources include.
 *
 * It declares the subset of the Win32 API that the check run and the dialog
 * call, with the Win32 names, types and values, so that code outside
 * platform/ builds unchanged against either this layer or the real API.
 */
#ifndef TARNO_PLATFORM_WINDOWS_H
#define TARNO_PLATFORM_WINDOWS_H

#include "win32_types.h"
#include "win32_errors.h"
#include "win32_files.h"
#include "win32_messages.h"
#include "win32_dialogs.h"

#endif
