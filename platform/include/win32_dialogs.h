/*
 * The dialog manager: building a dialog from its template, its modal loop,
 * and the calls a dialog procedure makes on its controls.
 *
 * DialogBoxParamA finds the DIALOGEX template among the program's resources,
 * creates the dialog and its controls (a control of a class nobody registered
 * makes the whole dialog fail: -1), sends WM_INITDIALOG, shows the dialog and
 * runs its modal loop until EndDialog, whose result it returns.
 *
 * Texts are 8-bit texts in the user's locale. The calls on controls may be
 * made from any thread; they are carried out on the dialog's thread.
 */
#ifndef TARNO_PLATFORM_WIN32_DIALOGS_H
#define TARNO_PLATFORM_WIN32_DIALOGS_H

#include "win32_types.h"

typedef INT_PTR(CALLBACK *DLGPROC)(HWND, UINT, WPARAM, LPARAM);

INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND parent, DLGPROC dialogProc, LPARAM initParam);
BOOL EndDialog(HWND dialog, INT_PTR result);
HWND GetDlgItem(HWND dialog, int item);
BOOL EnableWindow(HWND window, BOOL enable);
BOOL IsWindowEnabled(HWND window);
UINT GetDlgItemTextA(HWND dialog, int item, LPSTR text, int maxCount);
BOOL SetDlgItemTextA(HWND dialog, int item, LPCSTR text);
/* Check boxes: BST_CHECKED or BST_UNCHECKED (0 for a control that is none). */
UINT IsDlgButtonChecked(HWND dialog, int item);
BOOL CheckDlgButton(HWND dialog, int item, UINT check);

/* Window styles. */
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_VISIBLE 0x10000000L
#define WS_DISABLED 0x08000000L
#define WS_CAPTION 0x00C00000L
#define WS_BORDER 0x00800000L
#define WS_VSCROLL 0x00200000L
#define WS_HSCROLL 0x00100000L
#define WS_SYSMENU 0x00080000L
#define WS_THICKFRAME 0x00040000L
#define WS_GROUP 0x00020000L
#define WS_TABSTOP 0x00010000L
#define WS_MINIMIZEBOX 0x00020000L
#define WS_MAXIMIZEBOX 0x00010000L

/* Dialog styles. */
#define DS_FIXEDSYS 0x0008L
#define DS_NOFAILCREATE 0x0010L
#define DS_SETFONT 0x0040L
#define DS_MODALFRAME 0x0080L
#define DS_CENTER 0x0800L

/* Control styles. */
#define BS_PUSHBUTTON 0x00000000L
#define BS_DEFPUSHBUTTON 0x00000001L
#define BS_CHECKBOX 0x00000002L
#define BS_AUTOCHECKBOX 0x00000003L
#define BS_TYPEMASK 0x0000000FL
#define SS_LEFT 0x00000000L
#define SS_CENTER 0x00000001L
#define SS_RIGHT 0x00000002L
#define SS_TYPEMASK 0x0000001FL
#define ES_AUTOHSCROLL 0x0080L
#define ES_READONLY 0x0800L
#define LBS_NOTIFY 0x0001L
#define LBS_SORT 0x0002L
#define LBS_MULTIPLESEL 0x0008L
#define LBS_NOINTEGRALHEIGHT 0x0100L
#define LBS_EXTENDEDSEL 0x0800L

#define SW_SHOWDEFAULT 10

/* The program's resource scripts. Where Windows links the compiled .rc into
 * the program, the Linux build carries its text (and that of the headers it
 * includes), registered under the name an #include uses, before main, by
 * code the build generates; DialogBoxParamA reads its templates from them. */
void RegisterResourceScript(const char *name, const char *text);

#endif
