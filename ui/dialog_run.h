/*
 * The dialog's run: the thread procedure that "Start Test" starts.
 *
 * RunTest takes no argument, as _beginthread hands it none: it reads the
 * directory that the click copied into g_directory and runs the check
 * (run/check_run.h) over it with the dialog's front end, which shows the run
 * in the dialog g_dialog. It is the only reader of g_directory in a run.
 */
#ifndef TARNO_UI_DIALOG_RUN_H
#define TARNO_UI_DIALOG_RUN_H

#include <windows.h>

// Thread procedure for _beginthread; the argument is ignored.
void __cdecl RunTest(void *argument);

#endif
