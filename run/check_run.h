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

#include <chrono>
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
    const std::string &fileName; // the bare name, as the log names it
    bool logWriteFailed = false; // an entry of this database did not reach the log
    bool rowsArrived = false;    // the engine delivered at least one row
};

// What a front end other than the dialog may learn of the check of each
// database beyond its status lines, and one thing it may add. The dialog
// sets none, and the run is then exactly as described above. Every call
// comes on the run's thread, for the database being checked.
class CheckObserver {
public:
    virtual ~CheckObserver() = default;
    // A finding of the database, as it goes to the check log.
    virtual void Finding(const char *value) = 0;
    // The check was refused with "database is locked" before any row came,
    // `waited` after its first refusal. True, after a pause, has the check
    // run again from the open: the refused attempt then leaves no status
    // line and no log entry. False reports the lock as the dialog does.
    virtual bool RetryLocked(std::chrono::steady_clock::duration waited) = 0;
    // The check of the database at `fullPath` is over, its status lines
    // posted; it took `elapsed` from the first open.
    virtual void Checked(const std::string &fullPath, std::chrono::steady_clock::duration elapsed) = 0;
};
// The observer of the checks to come; null (none) unless a front end sets it
// before it starts a run.
extern CheckObserver *g_checkObserver;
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
