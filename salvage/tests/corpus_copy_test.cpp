// Copies of the reference corpus: every sound file's copy holds the source's
// tables row for row and passes the engine's check; every damaged file's
// copy passes the check, holds every row the engine's cursors read from the
// source (in its table, or in the lost-and-found table) and no row that is
// not on a page of the source.
#include <gtest/gtest.h>

#include <cstring>

#include "btree_page.h"
#include "page_cache.h"
#include "salvage_test_support.h"

using namespace salvagetest;

namespace {

// The lost-and-found row of a source row: row_id is the row's id, c1 .. cN
// its values.
bool InLostAndFound(const std::vector<Row> &lost, const Row &row) {
    for (const Row &l : lost) {
        if (l.values.size() < 5 + row.values.size() || !l.values[1] ||
            l.values[1]->c_str() != std::to_string(row.rowId))
            continue;
        if (std::equal(row.values.begin(), row.values.end(), l.values.begin() + 5)) return true;
    }
    return false;
}

TEST(CorpusCopy, SoundFilesAreCopiedRowForRow) {
    const std::vector<std::string> files = CorpusFiles({2});
    if (files.empty()) GTEST_SKIP() << "no corpus";
    ScratchDir dir;
    for (const std::string &file : files) {
        SCOPED_TRACE(file);
        const std::string source = CorpusDir() + "/" + file;
        const MemoryRun run = SalvageInMemory(source);
        ASSERT_EQ(run.outcome, salvage::SalvageOutcome::Written) << run.report.failure;
        EXPECT_TRUE(run.report.check.Sound());
        EXPECT_EQ(run.report.lostAndFound.rows, 0u);
        const std::string copy = dir.File("copy.db");
        WriteFile(copy, run.copy);
        EXPECT_EQ(CheckRows(copy), std::vector<std::string>{"ok"});
        const EngineTables before = ReadThroughEngine(source), after = ReadThroughEngine(copy);
        ASSERT_TRUE(after.readable);
        EXPECT_EQ(after.tables, before.tables);
        EXPECT_TRUE(before.otherCells.empty());
        for (const salvage::TableReport &t : run.report.tables) {
            EXPECT_EQ(t.rowsSalvaged, before.tables.at(t.name).size()) << t.name;
            EXPECT_EQ(t.pagesUnreadable + t.rowsUnreadable + t.rowsToLostAndFound, 0u) << t.name;
        }
    }
}

TEST(CorpusCopy, DamagedFilesKeepEveryRowTheCursorsRead) {
    const std::vector<std::string> files = CorpusFiles({3, 4, 5});
    if (files.empty()) GTEST_SKIP() << "no corpus";
    ScratchDir dir;
    int copied = 0;
    for (const std::string &file : files) {
        SCOPED_TRACE(file);
        const std::string source = CorpusDir() + "/" + file;
        const MemoryRun run = SalvageInMemory(source);
        if (run.outcome == salvage::SalvageOutcome::SourceUnreadable) continue;
        ASSERT_EQ(run.outcome, salvage::SalvageOutcome::Written);
        ++copied;
        const std::string copy = dir.File("copy.db");
        WriteFile(copy, run.copy);
        ASSERT_EQ(CheckRows(copy), std::vector<std::string>{"ok"});
        const EngineTables before = ReadThroughEngine(source), after = ReadThroughEngine(copy);
        const std::string lostName = run.report.lostAndFound.table;
        const std::vector<Row> lost = lostName.empty() ? std::vector<Row>{} : after.tables.at(lostName);
        for (const auto &[name, rows] : before.tables) {
            const auto copied = after.tables.find(name);
            for (const Row &row : rows) {
                const bool inTable =
                    copied != after.tables.end() &&
                    std::find(copied->second.begin(), copied->second.end(), row) != copied->second.end();
                EXPECT_TRUE(inTable || InLostAndFound(lost, row)) << name << " row " << row.rowId;
            }
        }
        const auto cells = CellsOnAnyPage(source);
        for (const auto &[name, rows] : RecordsThroughEngine(copy)) {
            if (name == lostName) continue;
            for (const auto &cell : rows) EXPECT_EQ(cells.count(cell), 1u) << name << " row " << cell.first;
        }
    }
    EXPECT_GT(copied, 200);
}

} // namespace

namespace {

// A page with the bytes that pad each cell to a multiple of 4 set to zero:
// the format's writer leaves whatever was in memory there.
std::string WithoutPadding(const std::string &file, size_t index) {
    std::string page = file.substr(index * sq2::kPageSize, sq2::kPageSize);
    if (index == 0) return page;
    const sq2::ByteOrder order;
    uint8_t padded[sq2::kPageSize + sq2::kPagePad] = {};
    std::memcpy(padded, page.data(), sq2::kPageSize);
    uint16_t cells[sq2::kMaxCells];
    int count = 0;
    sq2::ParsePage(padded, order, cells, count);
    for (int i = 0; i < count; ++i) {
        const sq2::CellInfo cell = sq2::CellAt(padded, cells[i], order);
        if (cell.payload > uint32_t(sq2::kMaxLocal)) continue;
        for (uint32_t b = sq2::kCellHeader + cell.payload; b < uint32_t(cell.size); ++b) page[cells[i] + b] = 0;
    }
    return page;
}

// Files whose pages the reference wrote in one go, in key order, without
// later changes: the copy is the same file, page for page, but for the
// padding bytes. Page 1 (the cookie, the format, the stored settings) is
// the same for every little-endian sound file without a freelist.
TEST(CorpusCopy, PagesAsTheFormatsWriterLaysThemOut) {
    if (CorpusDir().empty()) GTEST_SKIP() << "no corpus";
    for (const char *file : {"sound/one-table.db", "sound/odd-names.db"}) {
        SCOPED_TRACE(file);
        const std::string source = ReadFile(CorpusDir() + "/" + file);
        const MemoryRun run = SalvageInMemory(CorpusDir() + "/" + file);
        ASSERT_EQ(run.copy.size(), source.size());
        for (size_t p = 0; p < source.size() / sq2::kPageSize; ++p)
            EXPECT_EQ(WithoutPadding(run.copy, p), WithoutPadding(source, p)) << "page " << p + 1;
    }
    for (const std::string &file : CorpusFiles({2})) {
        const std::string source = ReadFile(CorpusDir() + "/" + file);
        const bool freelist = source.substr(52, 8) != std::string(8, '\0');
        if (freelist || source[48] != '\x28') continue;
        EXPECT_EQ(SalvageInMemory(CorpusDir() + "/" + file).copy.substr(0, sq2::kPageSize),
                  source.substr(0, sq2::kPageSize))
            << file;
    }
}

} // namespace

namespace {

// The report's check of the source is the tester's answer (open, then
// "pragma integrity_check;"), though it runs under the salvage's one lock:
// every corpus file, the odd ones too.
TEST(CorpusCopy, ReportHoldsTheTestersAnswer) {
    const std::vector<std::string> files = CorpusFiles({1, 2, 3, 4, 5});
    if (files.empty()) GTEST_SKIP() << "no corpus";
    for (const std::string &file : files) {
        const std::string source = CorpusDir() + "/" + file;
        const salvage::SourceCheck check = SalvageInMemory(source).report.check;
        std::vector<std::string> rows;
        if (!check.opened) {
            rows.push_back("open failed: " + check.openError.value_or(""));
        } else {
            rows = check.rows;
            if (check.execRc != 0)
                rows.push_back("exec " + std::to_string(check.execRc) + ": " + check.execError.value_or(""));
        }
        EXPECT_EQ(rows, CheckRows(source)) << file;
    }
}

} // namespace
