// Salvages of files the test writer makes and damages on purpose: each case
// shows where a row ends up (its table, the lost-and-found table, nowhere)
// and that the copy passes the engine's check.
#include <gtest/gtest.h>

#include <algorithm>

#include "salvage_test_support.h"
#include "sqlite2_writer.h"

using namespace salvagetest;
using sqlite2w::Database;
using sqlite2w::Image;

namespace {

struct Copy {
    MemoryRun run;
    EngineTables tables;
    std::vector<Row> lost; // the lost-and-found table's rows
};

Copy SalvageImage(const Image &img, bool includeFree = false, size_t sortBudget = size_t(32) << 20) {
    ScratchDir dir;
    img.Save(dir.File("source.db"));
    Copy c;
    c.run = SalvageInMemory(dir.File("source.db"), includeFree, sortBudget);
    EXPECT_EQ(c.run.outcome, salvage::SalvageOutcome::Written) << c.run.report.failure;
    WriteFile(dir.File("copy.db"), c.run.copy);
    EXPECT_EQ(CheckRows(dir.File("copy.db")), std::vector<std::string>{"ok"});
    c.tables = ReadThroughEngine(dir.File("copy.db"));
    if (!c.run.report.lostAndFound.table.empty()) c.lost = c.tables.tables[c.run.report.lostAndFound.table];
    return c;
}

std::string Stored(const std::string &text) { return text + std::string(1, '\0'); }

std::vector<int32_t> RowIds(const std::vector<Row> &rows) {
    std::vector<int32_t> ids;
    for (const Row &r : rows) ids.push_back(r.rowId);
    return ids;
}

// The lost-and-found columns of a row: page, row_id, possible_table,
// reason, columns, then the values.
std::string Field(const Row &lost, size_t column) {
    return lost.values[column] ? lost.values[column]->c_str() : "NULL";
}

// t(id INTEGER PRIMARY KEY, name TEXT UNIQUE, qty) with `rows` rows and an
// index on qty.
Database Shop(int rows) {
    Database db;
    db.CreateTable({"t", {{"id", "INTEGER", true}, {"name", "TEXT", false, true}, {"qty", ""}}});
    db.CreateIndex({"t_qty", "t", {"qty"}});
    for (int i = 1; i <= rows; ++i) db.Insert("t", {i, "item " + std::to_string(i) + std::string(40, 'x'), i % 7});
    return db;
}

TEST(DamageCases, RowIdSeenTwiceKeepsTheFirstRow) {
    Image img = Shop(200).Build();
    // Row 50's key becomes 49's: the tree then holds row id 49 twice.
    const auto [page, cell] = img.LocateRow("t", 50);
    img.PutBytes(page, img.CellOffset(page, cell) + 12, sqlite2w::RowKey(49));
    const Copy c = SalvageImage(img);
    const std::vector<Row> &t = c.tables.tables.at("t");
    EXPECT_EQ(t.size(), 199u);
    ASSERT_EQ(c.lost.size(), 1u);
    EXPECT_EQ(Field(c.lost[0], 1), "49");
    EXPECT_EQ(Field(c.lost[0], 2), "t");
    EXPECT_EQ(Field(c.lost[0], 3), "row id seen before");
    EXPECT_EQ(c.lost[0].values[6], Stored("item 50" + std::string(40, 'x')));
    EXPECT_EQ(std::count_if(t.begin(), t.end(), [](const Row &r) { return r.rowId == 49; }), 1);
    EXPECT_EQ(c.run.report.tables[0].rowsToLostAndFound, 1u);
}

// Rows 1 (a=1, b=1), 2 (a=1, b=2), 3 (a=2, b=2) under UNIQUE(a) and UNIQUE(b):
// row 2 clashes with row 1 and goes; row 3 then clashes with nothing.
TEST(DamageCases, UniqueClashKeepsTheFirstRowOfEachKey) {
    Database db;
    db.CreateTable({"u", {{"a", "", false, true}, {"b", "", false, true}, {"c", ""}}});
    db.Insert("u", {1, 1, "first"});
    db.Insert("u", {1, 2, "second"});
    db.Insert("u", {2, 2, "third"});
    db.Insert("u", {nullptr, 3, "null a"});
    db.Insert("u", {nullptr, 4, "null a again"}); // NULLs never clash
    const Copy c = SalvageImage(db.Build());
    EXPECT_EQ(RowIds(c.tables.tables.at("u")), (std::vector<int32_t>{1, 3, 4, 5}));
    ASSERT_EQ(c.lost.size(), 1u);
    EXPECT_EQ(Field(c.lost[0], 1), "2");
    EXPECT_EQ(Field(c.lost[0], 3), "breaks unique index (u autoindex 1)");
    EXPECT_EQ(c.run.report.tables[0].indicesRebuilt, 2);
}

// A leaf's left pointer in the table's root lost (0): its rows are on pages
// no tree reaches, in the key range of the hole, with the table's shape -
// they go back to the table.
TEST(DamageCases, PagesOutsideTheTreeGoBackToTheirTable) {
    Image img = Shop(600).Build();
    const sqlite2w::TreeInfo &t = img.Tree("t");
    img.SetLeftChild(t.root, 1, 0);
    const Copy c = SalvageImage(img);
    std::vector<int32_t> all(600);
    for (int i = 0; i < 600; ++i) all[size_t(i)] = i + 1;
    EXPECT_EQ(RowIds(c.tables.tables.at("t")), all);
    EXPECT_GT(c.run.report.tables[0].rowsFromOutsidePages, 0u);
    EXPECT_EQ(c.run.report.tables[0].pagesUnreadable, 1u);
    EXPECT_TRUE(c.lost.empty());
}

// A table whose CREATE statement cannot be read is not in the copy; its
// rows go to the lost-and-found table, marked with the table's name.
TEST(DamageCases, RowsOfAnUnnamedTreeGoToLostAndFound) {
    Database db;
    db.CreateTable({"keep", {{"k", ""}, {"v", ""}}});
    db.CreateTable({"gone", {{"x", "INTEGER"}, {"y", "TEXT"}, {"z", ""}}});
    for (int i = 1; i <= 30; ++i) {
        db.Insert("keep", {i, "kept"});
        db.Insert("gone", {i, "lost " + std::to_string(i), nullptr});
    }
    db.SetSqlText("gone", std::string("create table gone(x integer, y text, z"));
    const Copy c = SalvageImage(db.Build());
    EXPECT_EQ(c.tables.tables.count("gone"), 0u);
    EXPECT_EQ(c.tables.tables.at("keep").size(), 30u);
    ASSERT_EQ(c.lost.size(), 30u);
    EXPECT_EQ(Field(c.lost[0], 2), "gone");
    EXPECT_EQ(Field(c.lost[0], 3), "its table's CREATE statement cannot be read");
    EXPECT_EQ(Field(c.lost[0], 4), "3");
    EXPECT_EQ(c.lost[6].values[6], Stored("lost 7"));
    EXPECT_EQ(c.lost[6].values[7], std::nullopt);
    ASSERT_EQ(c.run.report.skipped.size(), 1u);
    EXPECT_EQ(c.run.report.skipped[0].name, "gone");
}

// Deleted rows whose pages went to the freelist stay deleted; with
// --include-free they are read into the lost-and-found table only.
TEST(DamageCases, FreelistRowsComeBackOnlyWhenAskedAndNeverIntoTheirTable) {
    Database db = Shop(400);
    for (int i = 101; i <= 400; ++i) db.DeleteRow("t", i);
    const Image img = db.Build();
    ASSERT_FALSE(img.freelistLeaves.empty());
    const Copy plain = SalvageImage(img);
    EXPECT_EQ(plain.tables.tables.at("t").size(), 100u);
    EXPECT_TRUE(plain.lost.empty());
    const Copy free = SalvageImage(img, true);
    EXPECT_EQ(RowIds(free.tables.tables.at("t")), RowIds(plain.tables.tables.at("t")));
    ASSERT_FALSE(free.lost.empty());
    std::set<int32_t> freed;
    for (const Row &r : free.lost) {
        EXPECT_EQ(Field(r, 3), "freelist page");
        freed.insert(std::stoi(Field(r, 1)));
    }
    EXPECT_TRUE(freed.count(400) != 0);
    EXPECT_EQ(free.run.report.lostAndFound.fromFreePages, free.lost.size());
}

// A row with one column more than its table, on a page of the table's
// tree: kept, but in the lost-and-found table.
TEST(DamageCases, RowOfAnotherShapeGoesToLostAndFound) {
    Database db;
    db.CreateTable({"p", {{"a", ""}, {"b", ""}}});
    db.Insert("p", {1, 2});
    db.Insert("p", {"777", "88"}); // a record of 10 bytes, as q's row
    db.Insert("p", {5, 6});
    db.CreateTable({"q", {{"a", ""}, {"b", ""}, {"c", ""}}});
    db.Insert("q", {7, 8, 9});
    Image img = db.Build();
    const auto [qPage, qCell] = img.LocateRow("q", 1);
    const auto [pPage, pCell] = img.LocateRow("p", 2);
    const sqlite2w::Bytes q = img.PageBytes(qPage);
    const size_t recordAt = img.CellOffset(qPage, qCell) + 16;
    img.PutBytes(pPage, img.CellOffset(pPage, pCell) + 16,
                 sqlite2w::Bytes(q.begin() + recordAt, q.begin() + recordAt + 10));
    const Copy c = SalvageImage(img);
    EXPECT_EQ(RowIds(c.tables.tables.at("p")), (std::vector<int32_t>{1, 3}));
    ASSERT_EQ(c.lost.size(), 1u);
    EXPECT_EQ(Field(c.lost[0], 1), "2");
    EXPECT_EQ(Field(c.lost[0], 3), "has 3 columns, the table 2");
    EXPECT_EQ(c.lost[0].values[7], Stored("9"));
}

// A table whose rows come out of key order (two cells swapped), and whose
// index keys do not fit the sort budget: the copy holds every row in order
// and both indices, sorted in runs on disk and merged.
TEST(DamageCases, RowsOutOfOrderAndIndicesSortedOnDisk) {
    Image img = Shop(3000).Build();
    const uint32_t leaf = img.Tree("t").Leaf().pgno;
    img.SwapCells(leaf, 0, 2);
    const Copy c = SalvageImage(img, false, 64 * 1024);
    std::vector<int32_t> all(3000);
    for (int i = 0; i < 3000; ++i) all[size_t(i)] = i + 1;
    EXPECT_EQ(RowIds(c.tables.tables.at("t")), all);
    EXPECT_EQ(c.run.report.tables[0].indicesRebuilt, 2);
}

// An old file format (3: index keys without the columns' types) is copied
// into the format of today, its indices rebuilt with typed keys.
TEST(DamageCases, FormatThreeBecomesFormatFour) {
    sqlite2w::Options o;
    o.fileFormat = 3;
    Database db(o);
    db.CreateTable({"f", {{"t", "TEXT"}}});
    db.CreateIndex({"ft", "f", {"t"}});
    for (const char *v : {"10", "9", "abc", "1.5"}) db.Insert("f", {v});
    const Copy c = SalvageImage(db.Build());
    EXPECT_TRUE(c.run.report.check.Sound());
    EXPECT_EQ(c.run.copy[64], 4);
    EXPECT_EQ(c.tables.tables.at("f").size(), 4u);
}

// The schema table's page with the second table's row cannot be read: the
// first table is copied; the other's rows, on pages no tree reaches, go to
// the lost-and-found table.
TEST(DamageCases, DamagedSchemaTableKeepsWhatCanBeRead) {
    Database db;
    db.CreateTable({"a", {{"x", ""}}});
    for (int i = 0; i < 50; ++i) db.CreateTable({"pad" + std::to_string(i), {{"p", ""}}});
    db.CreateTable({"b", {{"x", ""}, {"y", ""}}});
    db.Insert("a", {1});
    for (int i = 1; i <= 20; ++i) db.Insert("b", {i, i * i});
    Image img = db.Build();
    const sqlite2w::TreeInfo &master = img.Tree("sqlite_master");
    ASSERT_GT(master.pages.size(), 1u);
    img.SetRightChild(master.root, 9999); // the last schema page: b's row
    const Copy c = SalvageImage(img);
    EXPECT_EQ(c.tables.tables.at("a").size(), 1u);
    EXPECT_EQ(c.tables.tables.count("b"), 0u);
    // b's rows, and the schema rows of the page no longer reached.
    size_t rowsOfB = 0, schemaRows = 0;
    for (const Row &r : c.lost) (Field(r, 4) == "2" ? rowsOfB : schemaRows) += Field(r, 4) == "2" || Field(r, 4) == "5";
    EXPECT_EQ(rowsOfB, 20u);
    EXPECT_GT(schemaRows, 0u);
    EXPECT_EQ(rowsOfB + schemaRows, c.lost.size());
    EXPECT_GT(c.run.report.schemaPagesUnreadable, 0u);
}

} // namespace

namespace {

// Page 1's magic integer written the other way round: to the engine page 2
// is damaged and the file cannot be opened; its pages are whole, and the
// salvage reads them in the order they were written.
TEST(DamageCases, MagicIntegerTheOtherWayRound) {
    Image img = Shop(300).Build();
    std::reverse(img.bytes.begin() + 48, img.bytes.begin() + 52);
    const Copy c = SalvageImage(img);
    EXPECT_FALSE(c.run.report.check.opened);
    EXPECT_EQ(c.tables.tables.at("t").size(), 300u);
    EXPECT_EQ(c.run.report.tables.at(0).indicesRebuilt, 2);
}

} // namespace
