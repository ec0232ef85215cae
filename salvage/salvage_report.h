// What a salvage found and did, for its report (text on standard error, or
// one JSON object): per table of the copy, for the lost-and-found table,
// and the engine's check of the source.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace salvage {

struct TableReport {
    std::string name;                  // as the source's schema table stores it (without its 0x00)
    uint64_t rowsSalvaged = 0;         // rows in the copy's table
    uint64_t pagesUnreadable = 0;      // pages its tree points to that could not be read or taken
    uint64_t rowsUnreadable = 0;       // cells of its tree that are not whole, readable rows
    uint64_t rowsToLostAndFound = 0;   // its rows that went to the lost-and-found table
    uint64_t rowsFromOutsidePages = 0; // rows only on pages outside every tree that it got back
    uint64_t rowsFromReaderPath = 0;   // rows a reader's cursor of the table reaches
    int indicesRebuilt = 0;
};

struct LostAndFoundReport {
    std::string table; // its name in the copy; empty when no row went there
    uint64_t rows = 0;
    uint64_t fromOutsidePages = 0; // rows of pages no tree reaches, owner not certain
    uint64_t fromFreePages = 0;    // rows of freelist pages (--include-free)
};

// The engine's check of the source: sqlite_open, then
// "pragma integrity_check;" (when the open succeeded).
struct SourceCheck {
    bool opened = false;
    std::optional<std::string> openError;
    int execRc = 0;
    std::optional<std::string> execError;
    std::vector<std::string> rows; // as the check gave them ("ok" alone: sound)
    bool Sound() const { return opened && execRc == 0 && rows.size() == 1 && rows[0] == "ok"; }
    // The findings one a line (a row of the check may hold several lines).
    std::vector<std::string> Findings() const {
        std::vector<std::string> findings;
        for (const std::string &row : rows) {
            size_t start = 0;
            for (size_t end; (end = row.find('\n', start)) != std::string::npos; start = end + 1)
                findings.push_back(row.substr(start, end - start));
            findings.push_back(row.substr(start));
        }
        return findings;
    }
};

// "1 row", "2 rows": a count and its noun.
inline std::string CountText(uint64_t n, const char *one, const char *many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

struct SkippedObject {
    int32_t schemaRowId = 0;
    std::string name;
    std::string why;
};

struct SalvageReport {
    std::string source, target, sql;
    SourceCheck check;
    std::vector<TableReport> tables;
    LostAndFoundReport lostAndFound;
    std::vector<SkippedObject> skipped; // schema rows whose object is not in the copy
    uint64_t schemaRowsUnreadable = 0;
    uint64_t schemaPagesUnreadable = 0;
    uint64_t freePages = 0; // pages on the freelist
    uint64_t sqlValuesConverted = 0;
    bool written = false;
    std::string failure; // why TARGET was not written (empty when it was)
    int exitStatus = 0;
};

} // namespace salvage
