/*
 * What a check run tells its front end, as it happens.
 *
 * The run reports facts, never texts to be read back: each event says what
 * happened and carries what the front end needs to show it. The dialog's
 * front end (ui/dialog_events.h) turns them into the status lines and
 * control calls of the tester window; tarno-dbcheck's (console/
 * console_events.h) prints and counts them as they come. Every call comes on the run's thread, in the order of the run:
 *
 *   RunStarting
 *   Error (a previous log that could not be deleted)
 *   Searching
 *   Error (a directory that cannot be searched)   | DatabasesFound, then per database:
 *                                                 |   DatabaseStarted
 *                                                 |   Finding, LogEntry ... (one pair per finding)
 *                                                 |   LogEntry (a failed check statement's entry)
 *                                                 |   Error ...
 *                                                 |   DatabaseDone
 *                                                 |   Progress
 *   RunDone
 *
 * Each error line is one ErrorLine: its kind and the facts its text is made
 * of; the progress lines of RunStarting, Searching, DatabaseStarted and
 * RunDone are ProgressLines. run_lines.cpp holds every text of both: each
 * front end shows exactly those texts.
 */
#ifndef TARNO_RUN_RUN_EVENTS_H
#define TARNO_RUN_RUN_EVENTS_H

#include <chrono>
#include <cstddef>
#include <string>
#include <utility>

// The progress list's own lines (those that are no error line).
enum class ProgressLine {
    RunStarting, // "Test Starting"
    Searching,   // "Searching - <database directory>"
    Testing,     // "testing <file name>"
    RunDone,     // "Test Completed"
};

// The line's text; `subject` is the database directory or the file name.
std::string ProgressLineText(ProgressLine line, const std::string &subject = {});

// Every error line the run gives, in both lists of the dialog.
enum class ErrorKind {
    OldLogNotDeleted,       // subject: the log's path
    DirectoryNotSearchable, // subject: the database directory; detail: the system's reason
    OpenFailed,             // subject: the file name; detail: the engine's message
    OpenFailedWithoutText,  // subject: the full path
    FindingsWritten,        // subject: the file name; count: its check records; log: the log's path
    FindingsNotWritten,     // subject: the file name; log: the log's path
    CheckFailed,            // subject: the file name; detail: the engine's message (also an error entry in the log)
    CheckFailedWithoutText, // subject: the file name; count: the engine's result code (also an error entry)
};

struct ErrorLine {
    ErrorLine(ErrorKind kind, std::string subject, std::string detail = {}, std::size_t count = 0, std::string log = {})
        : kind(kind), subject(std::move(subject)), detail(std::move(detail)), count(count), log(std::move(log)) {}

    ErrorKind kind;
    std::string subject;
    std::string detail;
    std::size_t count;
    std::string log;
};

// The line's text, as both lists show it.
std::string ErrorLineText(const ErrorLine &line);

// How the check of one database ended.
enum class DatabaseStatus {
    Ok,       // no finding, no error line
    Findings, // the check gave rows other than "ok", all of them in the log
    Error,    // an error line other than the lock and the findings line
    Locked,   // the one problem: another program held the database ("database is locked")
};

// The status's name: "ok", "findings", "error" or "locked".
const char *StatusName(DatabaseStatus status);

struct DatabaseResult {
    std::string fullPath; // as the run opened it
    std::string name;     // the bare name, as the log names it
    DatabaseStatus status = DatabaseStatus::Ok;
    std::size_t findings = 0;                      // the check's rows other than "ok"
    std::chrono::steady_clock::duration elapsed{}; // from the first open to the close, waits included
};

class RunEvents {
public:
    virtual ~RunEvents() = default;

    // A run begins: nothing of it has been shown yet.
    virtual void RunStarting() = 0;
    // The search of the database directory begins.
    virtual void Searching(const std::string &databaseDirectory) = 0;
    // The search found `count` (at least 1) entries; the databases follow.
    virtual void DatabasesFound(std::size_t count) = 0;
    // The entry at `index` (from 0) of the search is checked next.
    virtual void DatabaseStarted(std::size_t index, const std::string &name) = 0;
    // An error line, of the run or of the database being checked.
    virtual void Error(const ErrorLine &line) = 0;
    // A finding of the database being checked (a row of the check other
    // than "ok"); its check record is written next.
    virtual void Finding(const char *value) = 0;
    // An entry (a check record or an error entry) was written to the log,
    // or did not reach it.
    virtual void LogEntry(bool written) = 0;
    // The check of the database was refused by another program's lock
    // before any row came, `waited` after its first refusal. True, after a
    // pause, has it run again from the open: the refused attempt leaves no
    // event and no log entry. False reports the lock.
    virtual bool RetryLocked(std::chrono::steady_clock::duration waited) = 0;
    // The database is closed; every event of its check has come.
    virtual void DatabaseDone(const DatabaseResult &result) = 0;
    // The entry at `index` has been examined.
    virtual void Progress(std::size_t index) = 0;
    // The run is over; it reports nothing more.
    virtual void RunDone() = 0;
};

#endif
