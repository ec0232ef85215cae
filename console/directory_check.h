/*
 * One directory checked by tarno-dbcheck: the run, its lines, its summary
 * and its exit status; and the exit status of several directories.
 */
#ifndef TARNO_CONSOLE_DIRECTORY_CHECK_H
#define TARNO_CONSOLE_DIRECTORY_CHECK_H

#include <string>
#include <vector>

enum ExitStatus {
    kClean = 0,      // databases examined, no error line, no log entry
    kFindings = 1,   // error lines or log entries (other than those of locked databases)
    kUsage = 2,      // the command line was not understood
    kNoDatabase = 3, // no database file found at all
    kNotStarted = 4, // the run could not be started
    kOnlyLocked = 5, // the only problems: databases held by another program
};

struct ConsoleOptions {
    bool progress = true; // the bar, on a terminal
    bool json = false;    // JSON Lines instead of the text lines
    bool watched = false; // g_checkObserver is the console's watch
};

// Runs the check on `directory` (at most MAX_PATH - 1 bytes) as "Start
// Test" does, prints its lines or JSON Lines and its summary on standard
// output, and returns its exit status.
int CheckDirectory(const std::string &directory, const ConsoleOptions &options);

// 0 when every directory gave 0; otherwise the first of 4, 1, 5, 3 that any gave.
int CombinedExitStatus(const std::vector<int> &statuses);

#endif
