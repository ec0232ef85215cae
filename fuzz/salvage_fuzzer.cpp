// libFuzzer target: the input is a database file, salvaged as
// tarno-dbsalvage salvages it. Whatever the input, the salvage must end
// (no crash, no hang), leave the source's bytes as they were, and make a
// copy that the engine's check answers "ok" for; its SQL text must be
// written. Every third input also reads the freelist's pages.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "new_file.h"
#include "run_check.h"
#include "salvage.h"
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
    fuzzrun::RemoveFile(kSql);
    std::string error;
    std::unique_ptr<salvage::NewFile> sql = salvage::NewFile::Create(kSql, error);
    uint64_t converted = 0;
    if (!sql || !salvage::WriteSqlDump(kCopy, *sql, converted, error)) Fail("no SQL text", error);
    return 0;
}
