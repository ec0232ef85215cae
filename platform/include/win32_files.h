/*
 * Directory search, file attributes and file deletion with Win32 semantics.
 *
 * FindFirstFileA matches the last component of its pattern against the
 * entries of the directory that the rest names: `*` and `?` as wildcards,
 * letters compared without regard to case, as the Windows search does.
 * A pattern without wildcards finds that one entry, whatever its kind.
 * Entries are reported in case-insensitive name order, the order an NTFS
 * directory gives. cFileName holds the bare name.
 *
 * A search that finds nothing sets the last error as Windows does:
 * ERROR_FILE_NOT_FOUND when the directory holds no match,
 * ERROR_PATH_NOT_FOUND when it does not exist, ERROR_DIRECTORY when it is
 * no directory, ERROR_ACCESS_DENIED when it may not be read. FindNextFileA
 * sets ERROR_NO_MORE_FILES at the listing's end, or the error of a read
 * that cut it short.
 */
#ifndef TARNO_PLATFORM_WIN32_FILES_H
#define TARNO_PLATFORM_WIN32_FILES_H

#include "win32_types.h"

#define INVALID_HANDLE_VALUE ((HANDLE)(std::intptr_t)-1)
#define INVALID_FILE_ATTRIBUTES ((DWORD)-1)

#define FILE_ATTRIBUTE_READONLY 0x00000001
#define FILE_ATTRIBUTE_HIDDEN 0x00000002
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010
#define FILE_ATTRIBUTE_NORMAL 0x00000080

struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

struct WIN32_FIND_DATAA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    CHAR cFileName[MAX_PATH];
    CHAR cAlternateFileName[14];
};
typedef WIN32_FIND_DATAA *LPWIN32_FIND_DATAA;

HANDLE FindFirstFileA(LPCSTR fileName, LPWIN32_FIND_DATAA findData);
BOOL FindNextFileA(HANDLE findFile, LPWIN32_FIND_DATAA findData);
BOOL FindClose(HANDLE findFile);
BOOL DeleteFileA(LPCSTR fileName);
/* The entry's attributes (directory or plain file; no others are told), or
 * INVALID_FILE_ATTRIBUTES when there is no such entry. */
DWORD GetFileAttributesA(LPCSTR fileName);

#endif
