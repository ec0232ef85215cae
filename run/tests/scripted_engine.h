/*
 * A scripted stand-in for the engine, linked into the run's unit tests in
 * place of the real one. Each path gets a script: whether the open succeeds,
 * with or without an error text, which rows the check delivers (any column
 * count, null values, no values array) and whether the statement fails.
 * It counts what it hands out and gets back, and logs every call in order.
 */
#ifndef TARNO_RUN_TESTS_SCRIPTED_ENGINE_H
#define TARNO_RUN_TESTS_SCRIPTED_ENGINE_H

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace scripted {

using Value = std::optional<std::string>; // nullopt: a null pointer
using Row = std::vector<Value>;

struct Script {
    bool openOk = true;
    Value openError;               // text handed out when the open fails
    std::vector<Row> rows{{"ok"}}; // rows the check delivers
    bool nullValuesArray = false;  // deliver one-column rows with values == nullptr
    Value execError;               // text handed out after the rows
    int execRc = 0;
    // The checks of the first this many opens of the path are refused as by
    // another program's lock: no row, "database is locked", SQLITE_BUSY.
    int lockedOpens = 0;
};

struct Counts {
    int handlesOpened = 0;
    int handlesClosed = 0;
    int textsHandedOut = 0;
    int textsFreed = 0;
    int badFrees = 0;  // freemem of something not handed out, or twice
    int badCloses = 0; // close of null, of an unknown or an already closed handle
    int callbackResultsNonZero = 0;
};

// Replaces all scripts; paths without a script open fine and say "ok".
void Reset();
void SetScript(const std::string &path, const Script &script);
const Counts &GetCounts();
// Every engine call as "open <path>", "exec <arg>", "freemem", "close".
const std::vector<std::string> &Calls();
// Texts handed out and not freed yet.
int OutstandingTexts();

} // namespace scripted

#endif
