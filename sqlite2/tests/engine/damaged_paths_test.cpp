// Damaged files checked on every path (OnEveryPath, support.h). The plain
// paths (one thread, every key looked up row by row, the reference's way)
// give the answer; the usual paths, the usual ones from the first page on,
// the forced ones and the forced ones with a fingerprint pass that has
// little room must give it in every byte, whatever the damage
// (testing/sqlite2_writer/damage.h): on a small file whose pages all fit in its page
// cache, and on one whose page cache setting holds 20 pages, so that pages
// are dropped and read again as they are on a large file. The two-thread
// walk that the usual paths take from 4,096 pages on is reached on these
// small files by the paths from the first page on; large_file_test.cpp
// checks a file at that size.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "damage.h"
#include "support.h"

using namespace enginetest;
using sqlite2w::Damage;
using sqlite2w::Database;
using sqlite2w::Image;

namespace {

// t(id INTEGER PRIMARY KEY, name TEXT, qty INTEGER, price REAL) with
// indices t_name(name) and t_qty(qty, price), as the benchmark's database,
// and a freelist left by a dropped table. `cache`: page 1's cache setting;
// `longEvery`: every so many rows a name longer than a cell holds (0: none).
Image Priced(int rows, int32_t cache, int longEvery = 0) {
    sqlite2w::Options o;
    o.recordLayout = false;
    o.cacheSize = cache;
    Database db(o);
    db.CreateTable({"gone", {{"note", "TEXT"}}});
    db.CreateTable({"t", {{"id", "INTEGER", true}, {"name", "TEXT"}, {"qty", "INTEGER"}, {"price", "REAL"}}});
    db.CreateIndex({"t_name", "t", {"name"}});
    db.CreateIndex({"t_qty", "t", {"qty", "price"}});
    for (int i = 0; i < 200; ++i) db.Insert("gone", {"a note of the table that was dropped, " + Num(i)});
    db.DropTable("gone");
    for (int i = 1; i <= rows; ++i) {
        char name[80];
        std::snprintf(name, sizeof name, "customer %09d of the damaged file, branch %03d", (i * 7919) % 1000003,
                      i % 997);
        const bool spills = longEvery > 0 && i % longEvery == 0;
        db.Insert("t", {i, spills ? name + std::string(250, '.') : std::string(name), long((i * 31) % 1000),
                        (i % 1000) / 8.0});
    }
    return db.Build();
}

const Image &InItsCache() {
    static const Image img = Priced(900, 0);
    return img;
}

const Image &SmallCache() {
    static const Image img = Priced(900, 20);
    return img;
}

// Keys that spill onto overflow pages in both indices, one row in ten.
const Image &LongKeys() {
    static const Image img = Priced(600, 20, 10);
    return img;
}

struct Case {
    Damage kind;
    const char *tree;
    double at;
    uint32_t variant;
};

void ExpectSameOnEveryPath(const Image &base, const std::vector<Case> &cases) {
    for (const Case &c : cases) {
        Image img = base;
        const std::string where = sqlite2w::PutDamage(img, c.kind, {c.tree, c.at, c.variant});
        SCOPED_TRACE(std::string(sqlite2w::DamageName(c.kind)) + " in " + c.tree + ", " + where);
        const PathAnswers a = OnEveryPath(img);
        EXPECT_NE(a.plain, Ok()) << "the damage went unnoticed (choose a spot where it shows)";
        EXPECT_EQ(a.differences, "") << "plain paths: " << testing::PrintToString(a.plain);
    }
}

TEST(DamagedPaths, EveryKindInAFileWithinItsCache) {
    EXPECT_EQ(OnEveryPath(InItsCache()).plain, Ok());
    ExpectSameOnEveryPath(InItsCache(), {{Damage::RowColumnByte, "t", 0.5, 0},
                                         {Damage::IndexKeyByte, "t_name", 0.5, 0},
                                         {Damage::RowId, "t", 0.5, 0},
                                         {Damage::UnlinkedCell, "t", 0.5, 0},
                                         {Damage::SwappedCells, "t_name", 0.5, 0},
                                         {Damage::CopiedPage, "t", 0.3, 0},
                                         {Damage::ChildPointer, "t", 0.5, 0},
                                         {Damage::FreelistCount, "t", 0.5, 0},
                                         {Damage::FreelistLeaf, "t", 0.5, 0}});
}

// Every kind in other trees and forms: interior pages copied, an interior
// cell's row id changed, child pointers to a neighbour's page or past the
// file's end, freelist leaves pointing into the freelist or past the end,
// key bytes that keep the order, damage in the small index and in the
// table's leaves.
TEST(DamagedPaths, EveryKindInAFileLargerThanItsCache) {
    EXPECT_EQ(OnEveryPath(SmallCache()).plain, Ok());
    ExpectSameOnEveryPath(SmallCache(), {{Damage::RowColumnByte, "t", 0.2, 0},
                                         {Damage::RowColumnByte, "t", 0.7, 1},
                                         {Damage::IndexKeyByte, "t_name", 0.1, 0},
                                         {Damage::IndexKeyByte, "t_qty", 0.6, 0},
                                         {Damage::IndexKeyByte, "t_name", 0.9, 0x3A07},
                                         {Damage::RowId, "t", 0.0, 0},
                                         {Damage::RowId, "t", 0.99, 5},
                                         {Damage::RowId, "t", 0.5, sqlite2w::kInteriorCell},
                                         {Damage::UnlinkedCell, "t", 0.3, 0},
                                         {Damage::UnlinkedCell, "t_qty", 0.4, 0},
                                         {Damage::SwappedCells, "t_name", 0.5, 0},
                                         {Damage::SwappedCells, "t_qty", 0.2, 3},
                                         {Damage::CopiedPage, "t", 0.3, 0},
                                         {Damage::CopiedPage, "t", 0.3, 1},
                                         {Damage::CopiedPage, "t_name", 0.6, 0},
                                         {Damage::ChildPointer, "t", 0.4, 0},
                                         {Damage::ChildPointer, "t", 0.4, 1},
                                         {Damage::ChildPointer, "t", 0.4, 2},
                                         {Damage::ChildPointer, "t_name", 0.7, 0},
                                         {Damage::FreelistCount, "t", 0.5, 0},
                                         {Damage::FreelistCount, "t", 0.5, 5},
                                         {Damage::FreelistLeaf, "t", 0.5, 0},
                                         {Damage::FreelistLeaf, "t_qty", 0.5, 0},
                                         {Damage::FreelistLeaf, "t", 0.5, 1},
                                         {Damage::FreelistLeaf, "t", 0.5, 2}});
}

// Damage inside index trees and across trees: unlinked cells of interior
// pages, child pointers to the page itself, past the file's end and into
// another tree (an index into the other index or into the table, the table
// into an index), zeroed pages, rows whose record offsets run past their
// end, broken overflow chains of keys, index pages the freelist reached
// first.
TEST(DamagedPaths, IndexTreesAndReferencesAcrossTrees) {
    using sqlite2w::kInteriorCell, sqlite2w::kPointerAcross, sqlite2w::kPointerToItself;
    ExpectSameOnEveryPath(SmallCache(), {{Damage::UnlinkedCell, "t_name", 0.5, kInteriorCell},
                                         {Damage::UnlinkedCell, "t", 0.2, kInteriorCell},
                                         {Damage::ChildPointer, "t_name", 0.3, kPointerToItself},
                                         {Damage::ChildPointer, "t_qty", 0.6, 2},
                                         {Damage::ChildPointer, "t_name", 0.5, kPointerAcross},
                                         {Damage::ChildPointer, "t_qty", 0.5, kPointerAcross},
                                         {Damage::ChildPointer, "t", 0.8, kPointerAcross},
                                         {Damage::ZeroedPage, "t_name", 0.4, 0},
                                         {Damage::ZeroedPage, "t_qty", 0.5, 1},
                                         {Damage::ZeroedPage, "t", 0.1, 0},
                                         {Damage::ZeroedPage, "t", 0.5, 1},
                                         {Damage::RecordHeader, "t", 0.5, 0},
                                         {Damage::RecordHeader, "t", 0.9, 2},
                                         {Damage::FreelistLeaf, "t_name", 0.05, 0},
                                         {Damage::FreelistLeaf, "t_qty", 0.95, 0}});
    ExpectSameOnEveryPath(InItsCache(), {{Damage::ChildPointer, "t_name", 0.5, kPointerAcross | 1u << 20},
                                         {Damage::ZeroedPage, "t_name", 0.5, 1},
                                         {Damage::RecordHeader, "t", 0.2, 1}});
    ExpectSameOnEveryPath(LongKeys(), {{Damage::OverflowChain, "t_name", 0.5, 0},
                                       {Damage::OverflowChain, "t_name", 0.2, 1},
                                       {Damage::OverflowChain, "t_name", 0.7, 2},
                                       {Damage::OverflowChain, "t_name", 0.4, 3},
                                       {Damage::OverflowChain, "t", 0.5, 1}});
}

// An index leaf the freelist reached first: the check does not go below it,
// so its keys are searched for; one of them out of order there is not found,
// and its row is reported missing on every path.
TEST(DamagedPaths, IndexLeafTheFreelistReachedFirstWithAKeyOutOfOrder) {
    for (const char *index : {"t_name", "t_qty"}) {
        Image img = SmallCache();
        const std::string claimed = sqlite2w::PutDamage(img, Damage::FreelistLeaf, {index, 0.5, 0});
        const std::string changed = sqlite2w::PutDamage(img, Damage::IndexKeyByte, {index, 0.5, 0});
        SCOPED_TRACE(claimed + "; " + changed);
        const PathAnswers a = OnEveryPath(img);
        bool missing = false;
        for (const std::string &row : a.plain.rows) missing = missing || row.find(" missing from index ") != row.npos;
        EXPECT_TRUE(missing) << testing::PrintToString(a.plain);
        EXPECT_EQ(a.differences, "");
    }
}

// A row whose record cannot be read, and whose entries are missing from both
// indices, so that the sums of its bucket agree without it: the statement
// must still fail at it on every path, after the row's first index reports
// it missing.
TEST(DamagedPaths, RowThatCannotBeKeyedAndIsInNoIndex) {
    sqlite2w::Options o;
    o.cacheSize = 20;
    Database db(o);
    db.CreateTable({"t", {{"id", "INTEGER", true}, {"name", "TEXT"}, {"qty", "INTEGER"}}});
    db.CreateIndex({"t_name", "t", {"name"}});
    db.CreateIndex({"t_qty", "t", {"qty"}}); // first in the table's index list
    for (int i = 1; i <= 400; ++i) db.Insert("t", {i, "name of row " + Num(i * 7919 % 10007), long(i % 50)});
    constexpr int kRow = 250;
    Image img = db.Build();
    img.RemoveIndexEntry("t_qty", kRow);
    img.RemoveIndexEntry("t_name", kRow);
    // The record's second offset (where name starts) made past its end.
    const auto [page, cell] = img.LocateRow("t", kRow);
    const uint32_t data = img.CellOffset(page, cell) + 12 + 4; // cell header, table key
    img.PutU8(page, data + 1, 0xFF);
    const PathAnswers a = OnEveryPath(img);
    EXPECT_EQ(a.plain,
              Checked({"rowid " + Num(kRow) + " missing from index t_qty"}, 11, "database disk image is malformed"));
    EXPECT_EQ(a.differences, "");
}

// What the kinds give, in full, where it can be told from the damage alone.
TEST(DamagedPaths, AnswersOfTheKinds) {
    Image count = SmallCache();
    sqlite2w::PutDamage(count, Damage::FreelistCount, {"t", 0.5, 0});
    EXPECT_EQ(OnEveryPath(count).plain, Checked({TreeReport({"Main freelist: 3 pages missing from overflow list"})}));

    // The row's table key made larger by 65,536: the next cell is out of
    // order, and the row, keyed with its new id, is in neither index (the
    // table's index list holds t_qty first).
    Image moved = InItsCache();
    const std::string where = sqlite2w::PutDamage(moved, Damage::RowId, {"t", 0.5, 0});
    unsigned page = 0, cell = 0;
    long from = 0, to = 0;
    ASSERT_EQ(std::sscanf(where.c_str(), "page %u cell %u: row id %ld made %ld", &page, &cell, &from, &to), 4) << where;
    const PathAnswers a = OnEveryPath(moved);
    EXPECT_EQ(
        a.plain,
        Checked({TreeReport({"On page " + Num(page) + " cell " + Num(cell + 1) + ": Key is out of order"}),
                 "rowid " + Num(to) + " missing from index t_qty", "rowid " + Num(to) + " missing from index t_name"}));
    EXPECT_EQ(a.differences, "");
}

// A leaf of one tree copied over a leaf of another: both point into the same
// overflow chains. The check in order reports the second references in the
// tree it walks second; the two-thread walk takes the trees of tables with
// indices first, so it must hand such a file back to the check in order.
// Which thread takes which tree varies from run to run: the forced paths
// run twenty times.
TEST(DamagedPaths, OverflowPagesReachedFromTwoTrees) {
    Database db;
    db.CreateTable({"big", {{"id", "INTEGER", true}, {"text", "TEXT"}}});
    db.CreateIndex({"big_text", "big", {"text"}});
    db.CreateTable({"notes", {{"n", "TEXT"}}});
    for (int i = 0; i < 120; ++i) db.Insert("notes", {"a note of forty bytes or so, number " + Num(i)});
    for (int i = 1; i <= 24; ++i) db.Insert("big", {i, std::string(1500, char('a' + i % 26)) + Num(i)});
    Image img = db.Build();
    const uint32_t from = img.Tree("big").Leaf().pgno, to = img.Tree("notes").Leaf().pgno;
    img.PutBytes(to, 0, img.PageBytes(from));
    // The notes' tree comes first in the roots' order: it reaches the
    // chains first, and the table with an index second.
    const PathAnswers a = OnEveryPath(img);
    ASSERT_FALSE(a.plain.rows.empty());
    EXPECT_NE(a.plain.rows[0].find("On page " + Num(from) + " cell 0: 2nd reference to page "), std::string::npos)
        << a.plain.rows[0];
    EXPECT_EQ(a.differences, "");
    EXPECT_EQ(ForcedChecksThatDiffer(img, a.plain), "");
}

// A table tree in search order but deeper than a cursor goes: every page a
// chain of one cell whose right child is the next (D interior pages, D + 1
// leaves). The b-tree check walks it and finds nothing; the table's cursor
// cannot go that deep, so the index pass fails there, as the reader's does.
TEST(DamagedPaths, TableTreeDeeperThanACursorGoes) {
    constexpr int kInterior = 560;
    constexpr int kRows = 2 * kInterior + 1;
    Database db;
    db.CreateTable({"t", {{"id", "INTEGER", true}, {"v", "TEXT"}}});
    db.CreateIndex({"ti", "t", {"v"}});
    for (int i = 1; i <= kRows; ++i) db.Insert("t", {i, "value " + Num(100000 + i)});
    Image img = db.Build();
    const sqlite2w::TreeInfo table = img.Tree("t");
    // The payload of each row, read from where the writer put it.
    std::vector<sqlite2w::Bytes> payloads;
    for (int i = 1; i <= kRows; ++i) {
        const auto [pgno, index] = img.LocateRow("t", i);
        const uint32_t off = img.CellOffset(pgno, index);
        const uint32_t size = 4 + img.GetU16(pgno, off + 10) + 65536u * img.GetU8(pgno, off + 9);
        ASSERT_EQ(img.GetU16(pgno, off + 4), 4u);
        ASSERT_LE(size, 236u);
        const sqlite2w::Bytes page = img.PageBytes(pgno);
        payloads.emplace_back(page.begin() + off + 12, page.begin() + off + 12 + size);
    }
    // The table's pages, root first, and as many more as the chain needs.
    std::vector<uint32_t> pages{table.root};
    for (const sqlite2w::PageInfo &p : table.pages)
        if (p.pgno != table.root) pages.push_back(p.pgno);
    while (pages.size() < size_t(kRows)) pages.push_back(img.AppendPage());
    auto writePage = [&](uint32_t pgno, uint32_t right, uint32_t left, const sqlite2w::Bytes &payload) {
        const uint32_t cellSize = 12 + ((uint32_t(payload.size()) + 3) & ~3u);
        img.PutBytes(pgno, 0, sqlite2w::Bytes(sqlite2w::kPageSize, 0));
        img.PutU32(pgno, 0, right);
        img.PutU16(pgno, 4, 8);
        img.PutU16(pgno, 6, uint16_t(8 + cellSize));
        img.PutU32(pgno, 8, left);
        img.PutU16(pgno, 12, 4);
        img.PutU8(pgno, 17, uint8_t((payload.size() - 4) >> 16));
        img.PutU16(pgno, 18, uint16_t(payload.size() - 4));
        img.PutBytes(pgno, 20, payload);
        img.PutU16(pgno, 8 + cellSize, uint16_t(1016 - cellSize));
    };
    // Interior page k (0-based) holds row 2k + 2 over the leaf of row 2k + 1;
    // the last leaf holds the last row.
    for (int k = 0; k < kInterior; ++k) {
        const uint32_t right = k + 1 < kInterior ? pages[k + 1] : pages[2 * kInterior];
        writePage(pages[k], right, pages[kInterior + k], payloads[2 * k + 1]);
        writePage(pages[kInterior + k], 0, 0, payloads[2 * k]);
    }
    writePage(pages[2 * kInterior], 0, 0, payloads[2 * kInterior]);

    const PathAnswers a = OnEveryPath(img);
    EXPECT_EQ(a.plain, Checked({}, 11, "database disk image is malformed"));
    EXPECT_EQ(a.differences, "");
}

} // namespace
