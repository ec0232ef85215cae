/*
 * The salvage program's entry and its only window, the salvage dialog.
 *
 * Source and Target name the damaged database and its new copy; a source
 * chosen with "Browse..." or given on the command line (a file dropped on
 * the program's icon) fills Target with a free name beside it. "Salvage"
 * clears the report list and runs the salvage on a worker thread
 * (salvage_run.h), which moves the progress bar and fills the list; while
 * it runs, "Salvage" and the Browse buttons are disabled. When another
 * program holds the source, the button says "Try again". "Close", Esc and
 * the window's close box end the program; during a run they first ask it
 * to stop, and the dialog ends, still responsive meanwhile, once the
 * worker has ended (no target and no temporary file remain).
 */
#ifndef TARNO_SALVAGE_DIALOG_SALVAGE_DIALOG_H
#define TARNO_SALVAGE_DIALOG_SALVAGE_DIALOG_H

#include <windows.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show);
INT_PTR CALLBACK SalvageDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The dialog while it is up (for the tests), else null.
extern HWND g_salvageDialog;

#endif
