/*
 * Linux stand-in for the common-controls header: the progress bar's
 * messages and the class registration call.
 */
#ifndef TARNO_PLATFORM_COMMCTRL_H
#define TARNO_PLATFORM_COMMCTRL_H

#include "windows.h"

#define PROGRESS_CLASSA "msctls_progress32"

#define PBM_SETRANGE 0x0401
#define PBM_SETPOS 0x0402
#define PBM_SETRANGE32 0x0406
#define PBM_GETRANGE 0x0407
#define PBM_GETPOS 0x0408

#define ICC_PROGRESS_CLASS 0x00000020

struct INITCOMMONCONTROLSEX {
    DWORD dwSize;
    DWORD dwICC;
};
typedef INITCOMMONCONTROLSEX *LPINITCOMMONCONTROLSEX;

/* Registers the window classes that `controls->dwICC` names (of these, the
 * progress bar's); a dialog naming a class not registered fails to build.
 * FALSE when the structure's size is not that of the structure. */
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX *controls);

#endif
