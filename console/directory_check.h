/*
 * One directory checked by tarno-dbcheck: the run, its lines, its summary
 * and its exit status; and the exit status of several directories.
 */
#ifndef TARNO_CONSOLE_DIRECTORY_CHECK_H
#define TARNO_CONSOLE_DIRECTORY_CHECK_H

#include <string>
#include <vector>

#include "console_events.h"

enum ExitStatus {
    kClean = 0,      // databases examined, no error line, no log entry
    kFindings = 1,   // error lines or log entries (other than those of locked databases)
    kUsage = 2,      // the command line was not understood
    kNoDatabase = 3, // no database file found at all (among others: the directory cannot be searched)
    kNotStarted = 4, // the check could not be started, or standard output could not be written
    kOnlyLocked = 5, // the only problems: databases held by another program
};

// Runs the check on `directory` as "Start Test" does, prints its lines or
// JSON Lines and its summary on `out`, and returns its exit status. A
// directory of more than MAX_PATH - 1 bytes, which the dialog's field cannot
// hold, is not checked: kNotStarted, with a message.
int CheckDirectory(const std::string &directory, const ConsoleOptions &options, OutputStream &out);

// 0 when every directory gave 0; otherwise the first of 4, 1, 3, 5 that any gave.
int CombinedExitStatus(const std::vector<int> &statuses);

#endif
