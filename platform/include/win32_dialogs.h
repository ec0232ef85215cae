/*
 * The dialog manager: building a dialog from its template, its modal loop,
 * and the calls a dialog procedure makes on its controls.
 */
#ifndef TARNO_PLATFORM_WIN32_DIALOGS_H
#define TARNO_PLATFORM_WIN32_DIALOGS_H

#include "win32_types.h"

typedef INT_PTR (CALLBACK *DLGPROC)(HWND, UINT, WPARAM, LPARAM);

#endif
