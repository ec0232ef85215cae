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
void CheckDatabase(const std::string &fullPath, const std::string &fileName);
// The engine's row callback: every one-column row other than "ok" is a finding.
int IntegrityRowCallback(void *fileName, int columnCount, char **values, char **columnNames);

// The check log's path: g_directory followed by "//vorlan.log".
std::string GetLogPath();
// Deletes the check log; failures are ignored.
void DeleteLog();
// Appends an error entry: the text and a line end.
void AppendToLog(const std::string &text);
// Appends one check record naming the file and the finding.
void AppendCheckRecord(const char *fileName, const char *value);

#endif
