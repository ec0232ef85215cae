// libFuzzer target: the input is a database file, salvaged as
// tarno-dbsalvage salvages it. Whatever the input, the salvage must end
// (no crash, no hang), leave the source's bytes as they were, and make a
// copy that the engine's check answers "ok" for; its SQL text must be
// written. Every row the engine's cursor reads of a table of the source
// must be in that table of the copy with its values, or in the
// lost-and-found table for a reason that another row of the table gives (a
// row id or a UNIQUE key it has too). Every third input also reads the
// freelist's pages.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "new_file.h"
#include "run_check.h"
#include "salvage.h"
#include "salvage_test_support.h"
#include "sql_dump.h"
#include "sqlite.h"

namespace {

std::string ReadAll(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The check's rows of a file, and its failure as a last row.
std::string CheckOf(const std::string &path) {
    std::string rows;
    char *err = nullptr;
    sqlite *db = sqlite_open(path.c_str(), 0, &err);
    if (!db) return "not opened";
    const int rc = sqlite_exec(
        db, "pragma integrity_check;",
        [](void *arg, int, char **values, char **) {
            *static_cast<std::string *>(arg) += std::string(values[0]) + "\n";
            return 0;
        },
        &rows, &err);
    if (rc != 0) rows += "code " + std::to_string(rc) + "\n";
    sqlite_freemem(err);
    sqlite_close(db);
    return rows;
}

[[noreturn]] void Fail(const char *what, const std::string &detail) {
    std::fprintf(stderr, "salvage fuzz: %s: %s\n", what, detail.c_str());
    std::abort();
}

// The reasons for which a row a reader reaches may wait in the
// lost-and-found table: another row of its table came first with its row id
// or a key of a UNIQUE index, or its index key is too long to be kept. (A
// row whose overflow chain leaves the file reads as damaged: a page read
// that failed gives zeros the next time, so a cursor may read it whole.)
bool ReasonOfAnotherRow(const std::string &stored) {
    const std::string reason = stored.substr(0, stored.find('\0'));
    return reason == "row id seen before" || reason.rfind("breaks unique index ", 0) == 0 ||
           reason.rfind("index key longer than", 0) == 0 || reason == "overflow chain damaged";
}

void CheckReaderRows(const std::string &source, const std::string &copy, const salvage::SalvageReport &report) {
    using salvagetest::Row;
    constexpr size_t kRowIdColumn = 1, kReasonColumn = 3, kFirstValue = 5;
    const salvagetest::EngineTables before = salvagetest::ReadThroughEngine(source);
    const salvagetest::EngineTables after = salvagetest::ReadThroughEngine(copy);
    // (row id, values) of the lost-and-found rows another row sent there.
    std::set<std::pair<std::string, std::vector<salvagetest::Value>>> waiting;
    const auto lost = after.tables.find(report.lostAndFound.table);
    if (lost != after.tables.end())
        for (const Row &r : lost->second) {
            if (!ReasonOfAnotherRow(r.values[kReasonColumn].value_or(""))) continue;
            std::vector<salvagetest::Value> values(r.values.begin() + long(kFirstValue), r.values.end());
            while (!values.empty() && !values.back()) values.pop_back();
            waiting.emplace(r.values[kRowIdColumn].value_or(""), values);
        }
    for (const auto &[name, rows] : before.tables) {
        const auto copied = after.tables.find(name);
        std::multimap<int32_t, const Row *> byRowId;
        if (copied != after.tables.end())
            for (const Row &r : copied->second) byRowId.emplace(r.rowId, &r);
        for (const Row &row : rows) {
            const auto [first, last] = byRowId.equal_range(row.rowId);
            bool found = false;
            for (auto it = first; it != last && !found; ++it) found = *it->second == row;
            std::vector<salvagetest::Value> values = row.values;
            while (!values.empty() && !values.back()) values.pop_back();
            const std::string rowId = std::to_string(row.rowId) + '\0';
            if (!found && waiting.count({rowId, values}) == 0)
                Fail("a row a cursor reads is neither in its table nor waiting behind another row",
                     name + " row " + std::to_string(row.rowId));
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const std::string kSource = fuzzrun::ScratchDir() + "/source.db";
    static const std::string kCopy = fuzzrun::ScratchDir() + "/copy.db";
    static const std::string kSql = fuzzrun::ScratchDir() + "/copy.sql";
    fuzzrun::WriteFile(kSource, data, size);
    const std::string before(reinterpret_cast<const char *>(data), size);
    sq2::MemoryPages sink;
    auto scratch = salvage::ScratchInMemory();
    salvage::SalvageOptions options;
    options.includeFree = size % 3 == 0;
    options.sortBudget = 64 * 1024; // small, so that keys go to sorted runs too
    salvage::SalvageReport report;
    const salvage::SalvageOutcome outcome = salvage::Salvage(kSource, sink, *scratch, options, report);
    if (ReadAll(kSource) != before) Fail("the source changed", kSource);
    if (outcome == salvage::SalvageOutcome::SourceUnreadable) return 0;
    if (outcome != salvage::SalvageOutcome::Written) Fail("the copy was not written", report.failure);
    fuzzrun::WriteFile(kCopy, reinterpret_cast<const uint8_t *>(sink.bytes.data()), sink.bytes.size());
    const std::string answer = CheckOf(kCopy);
    if (answer != "ok\n") Fail("the copy does not pass the check", answer);
    CheckReaderRows(kSource, kCopy, report);
    fuzzrun::RemoveFile(kSql);
    std::string error;
    std::unique_ptr<salvage::NewFile> sql = salvage::NewFile::Create(kSql, error);
    uint64_t converted = 0;
    if (!sql || !salvage::WriteSqlDump(kCopy, *sql, converted, error)) Fail("no SQL text", error);
    return 0;
}
