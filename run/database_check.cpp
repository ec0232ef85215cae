// Checking one database with the engine, and judging the rows of the check.
#include "check_run.h"

#include <cstring>
#include <optional>

#include "sqlite.h"

namespace {

using Clock = std::chrono::steady_clock;

const char kCheckStatement[] = "pragma integrity_check;";

// Copies an engine error text and hands it back to the engine.
std::string TakeEngineText(char *&text) {
    std::string copy(text);
    sqlite_freemem(text);
    text = nullptr;
    return copy;
}

// Whether the front end has a check that another program's lock refused
// run again; `firstRefusal` is set at the first refusal of this database.
bool TryAgainWhenLocked(RunEvents &events, std::optional<Clock::time_point> &firstRefusal) {
    const Clock::time_point now = Clock::now();
    if (!firstRefusal) firstRefusal = now;
    return events.RetryLocked(now - *firstRefusal);
}

// The status of a database whose check ran: `locked` when the statement was
// refused by a lock before any row came.
DatabaseStatus StatusOf(const CheckedDatabase &checked, bool failed, bool locked) {
    if (checked.logWriteFailed) return DatabaseStatus::Error;
    if (failed) return locked ? DatabaseStatus::Locked : DatabaseStatus::Error;
    return checked.findings > 0 ? DatabaseStatus::Findings : DatabaseStatus::Ok;
}

// One attempt: open, check, close. False when the check was refused by a
// lock and is to be run again; nothing of the attempt has been reported or
// written then.
bool CheckOnce(const std::string &fullPath, const std::string &fileName, const std::string &logPath, RunEvents &events,
               DatabaseResult &result, std::optional<Clock::time_point> &firstRefusal) {
    char *error = nullptr;
    sqlite *db = sqlite_open(fullPath.c_str(), 0, &error);
    if (db == nullptr) {
        if (error != nullptr) events.Error({ErrorKind::OpenFailed, fileName, TakeEngineText(error)});
        else events.Error({ErrorKind::OpenFailedWithoutText, fullPath});
        result.status = DatabaseStatus::Error;
        return true;
    }

    CheckedDatabase checked{fileName, logPath, events};
    error = nullptr;
    const int rc = sqlite_exec(db, kCheckStatement, IntegrityRowCallback, &checked, &error);
    const bool locked = rc == SQLITE_BUSY && !checked.rowsArrived;
    if (locked && TryAgainWhenLocked(events, firstRefusal)) {
        if (error != nullptr) TakeEngineText(error);
        sqlite_close(db);
        return false;
    }
    // A failed statement is an error entry in the log and the database's
    // last error line.
    std::optional<ErrorLine> failure;
    if (error != nullptr) failure = ErrorLine{ErrorKind::CheckFailed, fileName, TakeEngineText(error)};
    // A statement that fails without a message has not checked the
    // database either: it is not taken for a sound one.
    else if (rc != SQLITE_OK) failure = ErrorLine{ErrorKind::CheckFailedWithoutText, fileName, {}, std::size_t(rc)};
    if (failure) {
        const bool written = AppendToLog(logPath, ErrorLineText(*failure));
        events.LogEntry(written);
        if (!written) checked.logWriteFailed = true;
    }
    // The findings themselves are not shown, only how many are on record.
    if (checked.logWriteFailed) events.Error({ErrorKind::FindingsNotWritten, fileName, {}, 0, logPath});
    else if (checked.findings > 0) events.Error({ErrorKind::FindingsWritten, fileName, {}, checked.findings, logPath});
    if (failure) events.Error(*failure);
    sqlite_close(db);
    result.findings = checked.findings;
    result.status = StatusOf(checked, failure.has_value(), locked);
    return true;
}

} // namespace

void CheckDatabase(const std::string &fullPath, const std::string &fileName, const std::string &logPath,
                   RunEvents &events) {
    const Clock::time_point started = Clock::now();
    DatabaseResult result{fullPath, fileName};
    std::optional<Clock::time_point> firstRefusal;
    while (!CheckOnce(fullPath, fileName, logPath, events, result, firstRefusal)) {}
    result.elapsed = Clock::now() - started;
    events.DatabaseDone(result);
}

int IntegrityRowCallback(void *checked, int columnCount, char **values, char **) {
    auto &database = *static_cast<CheckedDatabase *>(checked);
    database.rowsArrived = true;
    if (columnCount != 1) return 0;
    // A row without a value is as much a finding as a wrong one: it is
    // recorded, as "NULL", rather than taken for "ok".
    const char *value = (values != nullptr && values[0] != nullptr) ? values[0] : "NULL";
    if (std::strcmp(value, "ok") == 0) return 0;
    ++database.findings;
    database.events.Finding(value);
    const bool written = AppendCheckRecord(database.logPath, database.fileName.c_str(), value);
    database.events.LogEntry(written);
    if (!written) database.logWriteFailed = true;
    return 0;
}
