/*
 * The check run: one pass over the databases of a TARNO installation.
 *
 * RunTest is the worker thread's procedure. It empties the dialog's lists,
 * deletes the previous check log, chooses the database directory (the
 * "_database" entry of the typed directory if there is one, else the typed
 * directory itself), has every "*.db" entry there checked by the engine, and
 * reports through status lines, direct control calls and WM_TEST_DONE.
 * Findings of the check go to the check log "vorlan.log" in the typed
 * directory.
 */
#ifndef TARNO_RUN_CHECK_RUN_H
#define TARNO_RUN_CHECK_RUN_H

#include <windows.h>

#include <string>

// Thread procedure for _beginthread; the argument is ignored.
void __cdecl RunTest(void *argument);
// Lists the "*.db" entries of `databaseDirectory` and checks each in turn.
void TestDirectory(const std::string &databaseDirectory);

// Opens one database, runs the integrity check on it and closes it.
// Findings that cannot be written to the check log are not lost without a
// word: the database then gets the error line "<name> - findings not written
// to <log path>", once.
void CheckDatabase(const std::string &fullPath, const std::string &fileName);

// What the check of one database hands the engine for its row callback.
struct CheckedDatabase {
    const std::string &fileName;  // the bare name, as the log names it
    bool logWriteFailed = false;  // an entry of this database did not reach the log
};
// The engine's row callback; `checked` is a CheckedDatabase. Every one-column
// row other than "ok" is a finding and becomes a check record.
int IntegrityRowCallback(void *checked, int columnCount, char **values, char **columnNames);

// The check log's path: g_directory followed by "//vorlan.log".
std::string GetLogPath();
// Deletes the check log. A log that is there but cannot be deleted is
// reported as an error line (OldLogNotDeletedLine), so that its old entries
// are not taken for this run's; a missing log is what a first run finds.
void DeleteLog();
// The error line for a previous log at `logPath` that could not be deleted.
std::string OldLogNotDeletedLine(const std::string &logPath);
// Append one entry to the check log; false when it did not reach the file
// (the log cannot be opened for appending, or a write or the close failed).
// An error entry is the text and a line end.
bool AppendToLog(const std::string &text);
// A check record naming the file and the finding.
bool AppendCheckRecord(const char *fileName, const char *value);

#endif
