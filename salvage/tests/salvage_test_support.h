// What the salvage's tests share: a salvage run in memory, a scratch folder,
// the engine's check of a file, and the tables of a file read through the
// engine's own cursors (the view the copies are compared with).
#ifndef TARNO_SALVAGE_TESTS_SALVAGE_TEST_SUPPORT_H
#define TARNO_SALVAGE_TESTS_SALVAGE_TEST_SUPPORT_H

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "salvage.h"
#include "scratch_folder.h"

namespace salvagetest {

// A salvage whose copy and scratch files stay in memory.
struct MemoryRun {
    salvage::SalvageOutcome outcome = salvage::SalvageOutcome::SourceUnreadable;
    salvage::SalvageReport report;
    std::string copy; // the new file's bytes
};
MemoryRun SalvageInMemory(const std::string &source, bool includeFree = false, size_t sortBudget = size_t(32) << 20);

// A fresh folder under the system's temporary folder, removed at the end.
using ScratchDir = testkit::ScratchFolder;

void WriteFile(const std::string &path, const std::string &bytes);
std::string ReadFile(const std::string &path);

// The rows of the engine's check ("ok" alone for a sound file), or one row
// "open failed: <text>" / "exec <rc>: <text>" for a failure.
std::vector<std::string> CheckRows(const std::string &path);

using Value = std::optional<std::string>; // stored bytes; nullopt: NULL
struct Row {
    int32_t rowId = 0;
    std::vector<Value> values;
    bool operator==(const Row &) const = default;
    bool operator<(const Row &o) const { return rowId < o.rowId; }
};
// The tables of a file as the engine's cursors read them: each table of the
// schema (as the loader registers it) with the rows a cursor walk gives
// until its end or the first damage (a hot journal played back in memory).
// Only cells that are rows of the table's shape count (a 4-byte key, a
// record of the table's number of columns whose every value can be read).
struct TableShape {
    std::vector<std::string> columns; // names
    int integerKey = -1;              // the INTEGER PRIMARY KEY column
};
struct EngineTables {
    bool readable = false;
    std::map<std::string, std::vector<Row>> tables; // by name as registered
    std::map<std::string, TableShape> shapes;
    std::map<std::string, uint64_t> otherCells; // cursor cells that are not such rows
};
EngineTables ReadThroughEngine(const std::string &path);

// Every (row id, record) of a table cell found on any page of the file
// (parsed by the format's rule in either byte order, the cells before a
// failure kept).
std::set<std::pair<int32_t, std::string>> CellsOnAnyPage(const std::string &path);
// The rows of a copy with their records, by table name.
std::map<std::string, std::vector<std::pair<int32_t, std::string>>> RecordsThroughEngine(const std::string &path);

// The corpus's files of the given categories (paths relative to it), or
// nothing when the corpus is not there.
std::string CorpusDir();
std::vector<std::string> CorpusFiles(const std::set<int> &categories);

} // namespace salvagetest

#endif
