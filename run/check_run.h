/*
 * The check run: one pass over the databases of a TARNO installation.
 *
 * RunCheck is the run of every front end: the dialog's thread procedure
 * RunTest (ui/dialog_run.h) calls it with the typed directory and the
 * dialog's events, tarno-dbcheck with each DIRECTORY and its console
 * events. It has the front end prepare for a run, deletes the previous
 * check log, chooses the database directory (the "_database" entry of the
 * typed directory if there is one, else the typed directory itself), has
 * every "*.db" entry there checked by the engine, and tells the front end
 * what happens (run_events.h). Findings of the check go to the check log
 * "vorlan.log" in the typed directory; each database with findings gets one
 * error line that counts them. The run reads no global: what it works on
 * is what it is given.
 */
#ifndef TARNO_RUN_CHECK_RUN_H
#define TARNO_RUN_CHECK_RUN_H

#include <string>

#include "run_events.h"

// One whole run over the typed `directory` (used exactly as typed), told to
// `events` on the calling thread.
void RunCheck(const std::string &directory, RunEvents &events);
// Lists the "*.db" entries of `databaseDirectory` and checks each in turn,
// its findings logged at `logPath`. A directory that cannot be searched
// (other than one without a match) gets the error line "<directory> -
// cannot be searched: <the system's reason>".
void TestDirectory(const std::string &databaseDirectory, const std::string &logPath, RunEvents &events);

// Opens one database, runs the integrity check on it and closes it. Its
// error lines, in order: the open's failure ("<name> - <engine message>",
// or "ERROR Opening <full path>" without one), or the findings line
// ("<name> - <N> findings written to <log path>", or "<name> - findings not
// written to <log path>" when an entry did not reach the log) and then a
// failed check statement's "<name> - <engine message>".
void CheckDatabase(const std::string &fullPath, const std::string &fileName, const std::string &logPath,
                   RunEvents &events);

// What the check of one database hands the engine for its row callback.
struct CheckedDatabase {
    const std::string &fileName; // the bare name, as the log names it
    const std::string &logPath;  // where its check records go
    RunEvents &events;           // told of each finding and its record
    std::size_t findings = 0;    // rows other than "ok"
    bool logWriteFailed = false; // an entry of this database did not reach the log
    bool rowsArrived = false;    // the engine delivered at least one row
};
// The engine's row callback; `checked` is a CheckedDatabase. Every one-column
// row other than "ok" is a finding and becomes a check record.
int IntegrityRowCallback(void *checked, int columnCount, char **values, char **columnNames);

// The check log's path: the typed directory followed by "//vorlan.log".
std::string GetLogPath(const std::string &directory);
// Deletes the check log. A log that is there but cannot be deleted is
// reported to `events` as an error line (ErrorKind::OldLogNotDeleted), so
// that its old entries are not taken for this run's; a missing log is what a
// first run finds.
void DeleteLog(const std::string &logPath, RunEvents &events);
// Append one entry to the check log; false when it did not reach the file
// (the log cannot be opened for appending, or a write or the close failed).
// An error entry is the text and a line end.
bool AppendToLog(const std::string &logPath, const std::string &text);
// A check record naming the file and the finding.
bool AppendCheckRecord(const std::string &logPath, const char *fileName, const char *value);

#endif
