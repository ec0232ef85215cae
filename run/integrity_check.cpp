// Checking one database with the engine, and judging the rows of the check.
#include "check_run.h"

#include <cstring>
#include <optional>

#include "sqlite.h"
#include "tester.h"

CheckObserver *g_checkObserver = nullptr;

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

// Whether the observer has a check that another program's lock refused run
// again; `firstRefusal` is set at the first refusal of this database.
bool TryAgainWhenLocked(std::optional<Clock::time_point> &firstRefusal) {
    if (g_checkObserver == nullptr) return false;
    const Clock::time_point now = Clock::now();
    if (!firstRefusal) firstRefusal = now;
    return g_checkObserver->RetryLocked(now - *firstRefusal);
}

// One attempt: open, check, close. False when the check was refused by a
// lock and is to be run again; nothing of the attempt has been shown or
// written then.
bool CheckOnce(const std::string &fullPath, const std::string &fileName,
               std::optional<Clock::time_point> &firstRefusal) {
    char *error = nullptr;
    sqlite *db = sqlite_open(fullPath.c_str(), 0, &error);
    if (db == nullptr) {
        const std::string line = error != nullptr ? TakeEngineText(error) : "ERROR Opening " + fullPath;
        PostErrorLine(line);
        return true;
    }

    CheckedDatabase checked{fileName};
    error = nullptr;
    const int result = sqlite_exec(db, kCheckStatement, IntegrityRowCallback, &checked, &error);
    if (result == SQLITE_BUSY && !checked.rowsArrived && TryAgainWhenLocked(firstRefusal)) {
        if (error != nullptr) TakeEngineText(error);
        sqlite_close(db);
        return false;
    }
    if (error != nullptr) {
        const std::string line = fileName + " - " + TakeEngineText(error);
        PostErrorLine(line);
        if (!AppendToLog(line)) checked.logWriteFailed = true;
    }
    // The findings themselves are not shown: only that they are not on record.
    if (checked.logWriteFailed) PostErrorLine(fileName + " - findings not written to " + GetLogPath());
    sqlite_close(db);
    return true;
}

} // namespace

void CheckDatabase(const std::string &fullPath, const std::string &fileName) {
    const Clock::time_point started = Clock::now();
    std::optional<Clock::time_point> firstRefusal;
    while (!CheckOnce(fullPath, fileName, firstRefusal)) {}
    if (g_checkObserver != nullptr) g_checkObserver->Checked(fullPath, Clock::now() - started);
}

int IntegrityRowCallback(void *checked, int columnCount, char **values, char **) {
    auto &database = *static_cast<CheckedDatabase *>(checked);
    database.rowsArrived = true;
    if (columnCount != 1) return 0;
    // A row without a value is as much a finding as a wrong one: it is
    // recorded, as "NULL", rather than taken for "ok".
    const char *value = (values != nullptr && values[0] != nullptr) ? values[0] : "NULL";
    if (std::strcmp(value, "ok") == 0) return 0;
    if (g_checkObserver != nullptr) g_checkObserver->Finding(value);
    if (!AppendCheckRecord(database.fileName.c_str(), value)) database.logWriteFailed = true;
    return 0;
}
