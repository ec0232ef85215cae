// The engine's answer for one file, as the tester's call sequence gets it:
//
//   sqlite_open(path, 0, &err) -> sqlite_exec(db, "pragma integrity_check;",
//   callback, arg, &err) -> sqlite_close(db)
//
// Every text the engine hands out (error texts, each row's values and
// column names) is copied here to its terminating 0x00 and the error texts
// are freed with sqlite_freemem, so that a text without a terminator or from
// freed memory shows up under AddressSanitizer. Needs the engine's C
// interface (sqlite2/sqlite.h); the program that links this links the engine.
#ifndef TARNO_TESTING_KIT_ENGINE_ANSWER_H
#define TARNO_TESTING_KIT_ENGINE_ANSWER_H

#include <optional>
#include <string>
#include <vector>

namespace testkit {

using Text = std::optional<std::string>; // nothing: a null pointer

// One call of the statement's callback.
struct AnswerRow {
    int columns = 0;            // the column count it was given
    std::vector<Text> values;   // `columns` entries, or none when the array was null
    std::vector<Text> names;    // the same for the column names
    bool endsWithNulls = false; // a null value and a null name follow the last column
    bool operator==(const AnswerRow &) const = default;
};

struct EngineAnswer {
    bool opened = false; // sqlite_open gave a handle
    Text openError;
    std::optional<int> code; // the statement's return code; nothing when not run
    Text execError;
    std::vector<AnswerRow> rows;
    bool operator==(const EngineAnswer &) const = default;
};

// Opens `path`, runs the check and closes it.
EngineAnswer AnswerOf(const std::string &path);

// Whether the check of `path` gives "ok" alone (a sound database).
bool CheckSaysOk(const std::string &path);

// Whether a row has the check's shape: one column named "integrity_check",
// a value array and a name array given, and a null pointer after the last
// value and the last name.
bool IsCheckRow(const AnswerRow &row);

} // namespace testkit

#endif
