/*
 * The console's stand-in for the tester dialog: a window of the build's
 * message system with the dialog's three controls (the two lists, 1001 and
 * 1005, and the progress bar, 1008), owned by the calling thread.
 *
 * RunInConsoleWindow makes the window g_dialog, starts RunTest on its own
 * thread exactly as "Start Test" does (g_directory must be set), and handles
 * the window's messages on the calling thread, passing them to `report`,
 * until WM_TEST_DONE. False when the run could not be started.
 */
#ifndef TARNO_CONSOLE_CONSOLE_WINDOW_H
#define TARNO_CONSOLE_CONSOLE_WINDOW_H

class ConsoleReport;

bool RunInConsoleWindow(ConsoleReport &report);

#endif
