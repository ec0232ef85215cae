// Checking one database with the engine, and judging the rows of the check.
#include "check_run.h"

#include <cstring>

#include "sqlite.h"
#include "tester.h"

namespace {

const char kCheckStatement[] = "pragma integrity_check;";

// Copies an engine error text and hands it back to the engine.
std::string TakeEngineText(char *&text) {
    std::string copy(text);
    sqlite_freemem(text);
    text = nullptr;
    return copy;
}

} // namespace

void CheckDatabase(const std::string &fullPath, const std::string &fileName) {
    char *error = nullptr;
    sqlite *db = sqlite_open(fullPath.c_str(), 0, &error);
    if (db == nullptr) {
        const std::string line = error != nullptr ? TakeEngineText(error) : "ERROR Opening " + fullPath;
        PostErrorLine(line);
        return;
    }

    CheckedDatabase checked{fileName};
    error = nullptr;
    sqlite_exec(db, kCheckStatement, IntegrityRowCallback, &checked, &error);
    if (error != nullptr) {
        const std::string line = fileName + " - " + TakeEngineText(error);
        PostErrorLine(line);
        if (!AppendToLog(line)) checked.logWriteFailed = true;
    }
    // The findings themselves are not shown: only that they are not on record.
    if (checked.logWriteFailed) PostErrorLine(fileName + " - findings not written to " + GetLogPath());
    sqlite_close(db);
}

int IntegrityRowCallback(void *checked, int columnCount, char **values, char **) {
    if (columnCount != 1) return 0;
    // A row without a value is as much a finding as a wrong one: it is
    // recorded, as "NULL", rather than taken for "ok".
    const char *value = (values != nullptr && values[0] != nullptr) ? values[0] : "NULL";
    if (std::strcmp(value, "ok") == 0) return 0;
    auto &database = *static_cast<CheckedDatabase *>(checked);
    if (!AppendCheckRecord(database.fileName.c_str(), value)) database.logWriteFailed = true;
    return 0;
}
