// Damage that the survey's key bounds doubt but a reader still reads
// through: each case damages a small file of the test writer, salvages it,
// and compares the copy's table row by row id with what the engine's own
// cursor reads of the damaged file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>
#include <map>

#include "damage.h"
#include "layout.h"
#include "report_output.h"
#include "salvage_test_support.h"
#include "sqlite2_writer.h"

using namespace salvagetest;
using sqlite2w::Image;

namespace {

constexpr int kRows = 3000;
// The lost-and-found table's columns before a row's values.
constexpr size_t kRowIdColumn = 1, kReasonColumn = 3, kFirstValue = 5;
constexpr char kRepeatedRowId[] = "row id seen before";

// t(name, qty): rows of one size, so that cells can change places, in a
// tree of three levels.
Image Items() {
    sqlite2w::Database db;
    db.CreateTable({"t", {{"name", "TEXT"}, {"qty", ""}}});
    char name[32];
    for (int i = 1; i <= kRows; ++i) {
        std::snprintf(name, sizeof name, "item %05d", i);
        db.Insert("t", {std::string(name) + std::string(40, 'x'), 1000 + i});
    }
    return db.Build();
}

// The root's first child: an interior page with a full set of cells (the
// writer fills pages from the left).
const sqlite2w::PageInfo &Interior(const Image &img) {
    const sqlite2w::TreeInfo &t = img.Tree("t");
    return t.Page(t.Page(t.root).cells.at(0).leftChild);
}

// A leaf from the middle of the tree (the map's pages are in tree order).
const sqlite2w::PageInfo &MiddleLeaf(const Image &img) {
    std::vector<const sqlite2w::PageInfo *> leaves;
    for (const sqlite2w::PageInfo &p : img.Tree("t").pages)
        if (p.rightChild == 0) leaves.push_back(&p);
    return *leaves[leaves.size() / 2];
}

void SetKey(Image &img, uint32_t pgno, int cell, int32_t rowId) {
    img.PutBytes(pgno, img.CellOffset(pgno, cell) + sqlite2w::layout::kCellHeader, sqlite2w::RowKey(rowId));
}

struct ReachCase {
    const char *name;
    std::function<void(Image &)> damage;
};

const ReachCase kCases[] = {
    {"an interior cell whose key is out of order",
     [](Image &img) { SetKey(img, Interior(img).pgno, 2, Interior(img).cells[2].rowid + 65536); }},
    {"a child pointer to a page of the same tree reached twice",
     [](Image &img) {
         sqlite2w::PutDamage(img, sqlite2w::Damage::ChildPointer, {"t", 0.5, 1});
     }},
    {"an interior page with two cells out of order", [](Image &img) { img.SwapCells(Interior(img).pgno, 1, 2); }},
    {"a leaf with a cell out of order",
     [](Image &img) {
         sqlite2w::PutDamage(img, sqlite2w::Damage::SwappedCells, {"t", 0.5, 0});
     }},
    {"a sibling whose keys all changed (the check finds nothing)",
     [](Image &img) {
         const sqlite2w::PageInfo &leaf = MiddleLeaf(img);
         for (size_t k = 0; k < leaf.cells.size(); ++k) SetKey(img, leaf.pgno, int(k), leaf.cells[k].rowid + 100000);
     }},
    {"a row whose last value ends a byte before its record",
     [](Image &img) {
         const auto [pgno, cell] = img.LocateRow("t", kRows / 2);
         const uint32_t lastOffset = img.CellOffset(pgno, cell) + sqlite2w::layout::kCellHeader + 4 + 2;
         img.PutU8(pgno, lastOffset, uint8_t(img.GetU8(pgno, lastOffset) - 1));
     }},
    {"an interior page copied over its sibling",
     [](Image &img) {
         sqlite2w::PutDamage(img, sqlite2w::Damage::CopiedPage, {"t", 0.25, 1});
     }},
};

Row ValuesOfLost(const Row &lost) {
    Row row;
    row.rowId = std::stoi(lost.values[kRowIdColumn].value_or("0"));
    row.values.assign(lost.values.begin() + long(kFirstValue), lost.values.end());
    while (!row.values.empty() && !row.values.back()) row.values.pop_back(); // the columns past the row's
    return row;
}

class ReaderReach : public testing::TestWithParam<ReachCase> {};

TEST_P(ReaderReach, EveryRowACursorReadsIsInItsTable) {
    Image img = Items();
    GetParam().damage(img);
    ScratchDir dir;
    const std::string source = dir.File("source.db");
    img.Save(source);
    const MemoryRun run = SalvageInMemory(source);
    ASSERT_EQ(run.outcome, salvage::SalvageOutcome::Written) << run.report.failure;
    WriteFile(dir.File("copy.db"), run.copy);
    ASSERT_EQ(CheckRows(dir.File("copy.db")), std::vector<std::string>{"ok"});

    const EngineTables read = ReadThroughEngine(source), copy = ReadThroughEngine(dir.File("copy.db"));
    const std::vector<Row> &cursor = read.tables.at("t");
    ASSERT_GT(cursor.size(), size_t(kRows / 2));
    std::multimap<int32_t, Row> inTable;
    for (const Row &r : copy.tables.at("t")) inTable.emplace(r.rowId, r);
    std::vector<Row> lost, lostRepeats;
    const std::string &lostName = run.report.lostAndFound.table;
    if (!lostName.empty())
        for (const Row &r : copy.tables.at(lostName))
            (r.values[kReasonColumn] == std::string(kRepeatedRowId) + '\0' ? lostRepeats : lost)
                .push_back(ValuesOfLost(r));

    for (const Row &row : cursor) {
        const auto [first, last] = inTable.equal_range(row.rowId);
        const bool there = std::any_of(first, last, [&](const auto &e) { return e.second == row; });
        if (there) continue;
        // Only a row whose row id another row of the table has may wait in
        // the lost-and-found table.
        EXPECT_NE(first, last) << "row " << row.rowId << " is not in t";
        EXPECT_NE(std::find(lostRepeats.begin(), lostRepeats.end(), row), lostRepeats.end())
            << "row " << row.rowId << " is neither in t nor in lost_and_found";
    }
    for (const Row &row : lost)
        EXPECT_EQ(std::find(cursor.begin(), cursor.end(), row), cursor.end())
            << "row " << row.rowId << " a cursor reads is in lost_and_found";
}

INSTANTIATE_TEST_SUITE_P(Damage, ReaderReach, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ReachCase> &info) {
                             std::string name;
                             for (const char *c = info.param.name; *c; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                             return name;
                         });

// The known case: a changed key of an interior cell made the walk of the
// tree doubt the subtree behind it, which came back as "1 page unreadable"
// with its rows in the lost-and-found table. A reader reads them through
// the table: they are the table's, and no page of it is unreadable.
TEST(ReaderReach, ChangedInteriorKeyLosesNoPage) {
    Image img = Items();
    kCases[0].damage(img);
    ScratchDir dir;
    img.Save(dir.File("source.db"));
    const MemoryRun run = SalvageInMemory(dir.File("source.db"));
    ASSERT_EQ(run.report.tables.size(), 1u);
    const salvage::TableReport &t = run.report.tables[0];
    EXPECT_EQ(t.rowsSalvaged, uint64_t(kRows));
    EXPECT_EQ(t.rowsFromReaderPath, uint64_t(kRows));
    EXPECT_EQ(t.pagesUnreadable, 0u);
    EXPECT_EQ(run.report.lostAndFound.rows, 0u);
}

} // namespace

namespace {

// A leaf whose cell chain leaves the page: a reader stops there, the walk
// of the tree goes on behind it. The report tells the rows of each way
// apart, in its text and in its JSON.
TEST(ReaderReach, ReportTellsTheRowsPastWhereAReaderStops) {
    Image img = Items();
    const sqlite2w::PageInfo &leaf = MiddleLeaf(img);
    img.PutU16(leaf.pgno, sqlite2w::layout::kHdrFirstCell, uint16_t(sqlite2w::kPageSize - 2));
    ScratchDir dir;
    img.Save(dir.File("source.db"));
    MemoryRun run = SalvageInMemory(dir.File("source.db"));
    const salvage::TableReport &t = run.report.tables.at(0);
    const uint64_t past = t.rowsSalvaged - t.rowsFromReaderPath;
    EXPECT_EQ(t.rowsSalvaged, uint64_t(kRows) - leaf.cells.size());
    EXPECT_GT(t.rowsFromReaderPath, 0u);
    EXPECT_GT(past, 0u);
    EXPECT_EQ(t.rowsFromOutsidePages, 0u);
    run.report.written = true;
    const std::string text = salvage::ReportText(run.report);
    const std::string line = "    rows of t: " + std::to_string(t.rowsFromReaderPath) + " on a reader's path, " +
                             std::to_string(past) + " past where a reader stops, 0 only on pages outside every tree\n";
    EXPECT_NE(text.find("1 page unreadable, 0 rows unreadable, 0 rows to lost_and_found, 0 indices rebuilt\n" + line),
              std::string::npos)
        << text;
    EXPECT_NE(
        salvage::ReportJson(run.report)
            .find("\"indices_rebuilt\":0,\"rows_from_reader_path\":" + std::to_string(t.rowsFromReaderPath) + "}"),
        std::string::npos);
}

} // namespace
