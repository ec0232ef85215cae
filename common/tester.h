/*
 * What the check run and the tester window share: the directory the user
 * typed, the dialog's handle, the private status messages and the two status
 * operations.
 *
 * A status line is a heap copy of a text, allocated with array new and
 * passed as the lParam of a posted message. The receiver adds the text to its
 * list and releases it with array delete; when the post fails, the sender
 * releases it. One array is never posted twice.
 */
#ifndef TARNO_COMMON_TESTER_H
#define TARNO_COMMON_TESTER_H

#include <windows.h>

#include <string>

#include "control_ids.h"

// The directory field's text as of the last "Start Test": at most
// MAX_PATH - 1 characters and a terminating zero, in the ANSI code page.
extern char g_directory[MAX_PATH];
// The tester dialog; set once when the dialog is initialised.
extern HWND g_dialog;

// Private messages, all posted to g_dialog with wParam 0.
#define WM_TEST_DONE (WM_APP + 1)    // lParam 0: the run has ended
#define WM_ADD_PROGRESS (WM_APP + 2) // lParam: status line for the progress list
#define WM_ADD_ERROR (WM_APP + 3)    // lParam: status line for the error list

// Posts a message to g_dialog. While the dialog's queue is full (Windows
// keeps at most 10,000 posted messages waiting), it waits and tries again,
// so that a busy dialog slows the run down instead of losing its lines.
// FALSE only when the dialog is gone; the caller then releases what lParam
// owns.
BOOL PostToDialog(UINT message, LPARAM lParam);
// Posts `text` as a status line for the progress list.
void PostProgressLine(const std::string &text);
// Posts `text` as a status line for the progress list, then a separate copy
// of it for the error list.
void PostErrorLine(const std::string &text);

#endif
