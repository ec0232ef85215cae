// The engine's answer for one file; see engine_answer.h.
#include "engine_answer.h"

#include "sqlite.h"

namespace testkit {

namespace {

constexpr char kCheck[] = "pragma integrity_check;";
constexpr char kCheckColumn[] = "integrity_check";

// A null pointer becomes nothing, so a null text and an empty text stay distinct.
Text Copy(const char *text) { return text ? Text(text) : std::nullopt; }

// The engine's error text, copied and handed back to the engine.
Text TakeError(char *&err) {
    // Resetting err lets the same pointer go to the next call, so that call's error appears on its
    // own.
    if (!err) return std::nullopt;
    Text text(err);
    sqlite_freemem(err);
    err = nullptr;
    return text;
}

std::vector<Text> CopyAll(char **texts, int n) {
    std::vector<Text> out;
    if (!texts) return out;
    for (int i = 0; i < n; ++i) out.push_back(Copy(texts[i]));
    return out;
}

int AddRow(void *arg, int columns, char **values, char **names) {
    AnswerRow row;
    row.columns = columns;
    // A negative column count is taken as zero, so nothing is copied for it.
    const int n = columns > 0 ? columns : 0;
    row.values = CopyAll(values, n);
    row.names = CopyAll(names, n);
    // Reads the entry just after the last column; with one column that is values[1] and names[1].
    row.endsWithNulls = values && names && values[n] == nullptr && names[n] == nullptr;
    static_cast<std::vector<AnswerRow> *>(arg)->push_back(std::move(row));
    return 0;
}

} // namespace

EngineAnswer AnswerOf(const std::string &path) {
    EngineAnswer answer;
    char *err = nullptr;
    sqlite *db = sqlite_open(path.c_str(), 0, &err);
    answer.opened = db != nullptr;
    // The open error is collected even when a handle came back.
    answer.openError = TakeError(err);
    if (!db) return answer;
    // code is set only when the database opened. AddRow returns 0, so the statement runs to its
    // end.
    answer.code = sqlite_exec(db, kCheck, AddRow, &answer.rows, &err);
    answer.execError = TakeError(err);
    sqlite_close(db);
    return answer;
}

bool IsCheckRow(const AnswerRow &row) {
    return row.columns == 1 && row.values.size() == 1 && row.names.size() == 1 && row.names[0] == kCheckColumn &&
           row.endsWithNulls;
}

bool CheckSaysOk(const std::string &path) {
    const EngineAnswer answer = AnswerOf(path);
    // Needs exactly one row whose single value is "ok". A null value compares unequal to "ok".
    return answer.code == SQLITE_OK && answer.rows.size() == 1 && answer.rows[0].values.size() == 1 &&
           answer.rows[0].values[0] == "ok";
}

} // namespace testkit
