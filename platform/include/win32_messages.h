/*
 * Window messages: the numbers the tester uses, and the two ways of reaching
 * a window from another thread.
 *
 * PostMessageA queues a message for the window's thread and returns at once;
 * messages posted to one window are delivered in the order of posting. As on
 * Windows, a queue holds at most 10,000 posted messages: a post to a full
 * queue fails with the last error ERROR_NOT_ENOUGH_QUOTA, a post to a window
 * that is gone with ERROR_INVALID_WINDOW_HANDLE.
 * SendDlgItemMessageA hands a message to one control of a dialog; when called
 * from another thread it is carried out on the window's thread while the
 * caller waits, ahead of posted messages that are still queued.
 */
#ifndef TARNO_PLATFORM_WIN32_MESSAGES_H
#define TARNO_PLATFORM_WIN32_MESSAGES_H

#include "win32_types.h"

#define WM_CLOSE 0x0010
#define WM_INITDIALOG 0x0110
#define WM_COMMAND 0x0111
#define WM_APP 0x8000

#define IDOK 1
#define IDCANCEL 2

#define LB_ADDSTRING 0x0180
#define LB_RESETCONTENT 0x0184
#define LB_SETTOPINDEX 0x0197
#define LB_ERR (-1)
#define LB_ERRSPACE (-2)

#define EM_LIMITTEXT 0x00C5

#define BM_GETCHECK 0x00F0
#define BM_SETCHECK 0x00F1
#define BST_UNCHECKED 0x0000
#define BST_CHECKED 0x0001

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendDlgItemMessageA(HWND dialog, int item, UINT message, WPARAM wParam, LPARAM lParam);

/* Notification codes, in the high word of WM_COMMAND's wParam. */
#define BN_CLICKED 0
#define LBN_SELCHANGE 1
#define LBN_DBLCLK 2
#define EN_CHANGE 0x0300

#endif
