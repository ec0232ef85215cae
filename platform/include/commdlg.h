/*
 * Linux stand-in for the common dialog box header: the open and save file
 * dialogs, as a modal dialog of the desktop's toolkit over the calling
 * dialog.
 *
 * lpstrFilter is pairs of zero-terminated strings (a name, then patterns
 * separated by ';'), ended by an empty string; nFilterIndex (1-based) picks
 * the pair shown first. On OK the chosen path is copied to lpstrFile (at
 * most nMaxFile bytes with the zero) and TRUE returned; on cancel, or a
 * path too long for the buffer, FALSE. lpstrFile's text on entry is the
 * path the dialog starts at.
 */
#ifndef TARNO_PLATFORM_COMMDLG_H
#define TARNO_PLATFORM_COMMDLG_H

#include "windows.h"

#define OFN_OVERWRITEPROMPT 0x00000002
#define OFN_HIDEREADONLY 0x00000004
#define OFN_NOCHANGEDIR 0x00000008
#define OFN_PATHMUSTEXIST 0x00000800
#define OFN_FILEMUSTEXIST 0x00001000

struct OPENFILENAMEA {
    DWORD lStructSize;
    HWND hwndOwner;
    HINSTANCE hInstance;
    LPCSTR lpstrFilter;
    LPSTR lpstrCustomFilter;
    DWORD nMaxCustFilter;
    DWORD nFilterIndex;
    LPSTR lpstrFile;
    DWORD nMaxFile;
    LPSTR lpstrFileTitle;
    DWORD nMaxFileTitle;
    LPCSTR lpstrInitialDir;
    LPCSTR lpstrTitle;
    DWORD Flags;
    WORD nFileOffset;
    WORD nFileExtension;
    LPCSTR lpstrDefExt;
};
typedef OPENFILENAMEA *LPOPENFILENAMEA;

BOOL GetOpenFileNameA(LPOPENFILENAMEA dialog);
BOOL GetSaveFileNameA(LPOPENFILENAMEA dialog);

#endif
