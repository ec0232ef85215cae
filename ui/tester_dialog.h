/*
 * The program's entry and its only window, the tester dialog.
 *
 * "Start Test" disables itself, copies the directory field into g_directory
 * and starts RunTest on a new thread; the dialog adds the run's status lines
 * to its two lists and enables "Start Test" again on WM_TEST_DONE. Only
 * "Close" ends the program: Esc, Enter outside a button and the window's
 * close request do nothing.
 */
#ifndef TARNO_UI_TESTER_DIALOG_H
#define TARNO_UI_TESTER_DIALOG_H

#include <windows.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show);
INT_PTR CALLBACK TesterDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void OnCommand(HWND window, int identifier);

#endif
