// The b-tree check on two threads, which the usual paths take from 4,096
// pages on: whatever the damage, the answer is the one of the check in
// order (each case below is found by a different test of the two-thread
// walk: a message inside a tree, one page reached by two walks, pages that
// no walk reached). The cases use a small file, which the paths from the
// first page on (OnEveryPath, support.h) walk on two threads; files just
// under and at the usual paths' size are checked on the usual paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "support.h"

using namespace enginetest;
using sqlite2w::Database;
using sqlite2w::Image;

namespace {

// t(id, v) with `rows` rows of 200-byte texts and an index on v: about one
// page for every two rows; 300 rows make a table tree of two levels.
Database Texts(int rows) {
    Database db;
    db.CreateTable({"t", {{"id", "INTEGER", true}, {"v", "TEXT"}}});
    db.CreateIndex({"ti", "t", {"v"}});
    for (int i = 1; i <= rows; ++i) {
        char v[16];
        std::snprintf(v, sizeof v, "%06d", (i * 7919) % 12007);
        db.Insert("t", {i, std::string(v) + std::string(194, 'x')});
    }
    return db;
}

constexpr int kRows = 300;

TEST(TwoThreadWalk, SoundFileIsOk) {
    const PathAnswers a = OnEveryPath(Texts(kRows).Build());
    EXPECT_EQ(a.plain, Ok());
    EXPECT_EQ(a.differences, "");
}

TEST(TwoThreadWalk, MessageInsideOneTree) {
    Image img = Texts(kRows).Build();
    const uint32_t leaf = img.Tree("t").Leaf().pgno;
    img.SwapCells(leaf, 0, 1);
    const PathAnswers a = OnEveryPath(img);
    EXPECT_EQ(a.plain, Checked({TreeReport({"On page " + Num(leaf) + " cell 1: Key is out of order"})}));
    EXPECT_EQ(a.differences, "");
}

// A second schema row names a table's root as "0<root>": the check's root
// set keeps both texts, so the tree is walked twice. The file has no index
// and the schema's tree is small, so the two walks of the table mostly go to
// the two threads, each reaching every page of it (which thread takes which
// tree varies from run to run: the forced paths run twenty times). No table
// has an index, so the index pass finds nothing.
TEST(TwoThreadWalk, OneTreeReachedTwice) {
    Database db;
    db.CreateTable({"w", {{"id", "INTEGER", true}, {"v", "TEXT"}}});
    for (int i = 1; i <= kRows; ++i) db.Insert("w", {i, std::string(200, char('a' + i % 26))});
    const uint32_t root = db.Build().Tree("w").root;
    db.AddMasterRow({"table", "w2", "w2", "0" + Num(root), "create table w2(id INTEGER PRIMARY KEY, v TEXT)"});
    const Image img = db.Build();
    ASSERT_EQ(img.Tree("w").root, root);
    const PathAnswers a = OnEveryPath(img);
    EXPECT_EQ(a.plain, Checked({TreeReport({"List of tree roots: 2nd reference to page " + Num(root)})}));
    EXPECT_EQ(a.differences, "");
    EXPECT_EQ(ForcedChecksThatDiffer(img, a.plain), "");
}

// A cell of the table's root loses its subtree: those pages are never
// used, and the table scan no longer meets their rows.
TEST(TwoThreadWalk, PagesNoWalkReached) {
    Image img = Texts(kRows).Build();
    const sqlite2w::TreeInfo &t = img.Tree("t");
    const sqlite2w::PageInfo &root = t.Page(t.root);
    ASSERT_FALSE(root.cells.empty());
    const uint32_t child = root.cells[0].leftChild;
    ASSERT_NE(child, 0u);
    img.SetLeftChild(t.root, 0, 0);
    const PathAnswers a = OnEveryPath(img);
    EXPECT_EQ(a.plain, Checked({TreeReport(NeverUsed(SubtreePages(t, child))), "wrong # of entries in index ti"}));
    EXPECT_EQ(a.differences, "");
}

// Appends `count` pages (at least one) as the file's freelist, which must
// be empty: trunks of up to 254 leaves each.
void AppendFreePages(Image &img, uint32_t count) {
    uint32_t first = 0;
    for (uint32_t left = count; left > 0;) {
        const uint32_t trunk = img.AppendPage();
        const uint32_t leaves = std::min<uint32_t>(left - 1, 254);
        img.PutU32(trunk, 0, first);
        img.PutU32(trunk, 4, leaves);
        for (uint32_t i = 0; i < leaves; ++i) img.PutU32(trunk, 8 + 4 * i, img.AppendPage());
        first = trunk;
        left -= 1 + leaves;
    }
    img.SetFreelist(first, count);
}

// The usual paths at their own size: a file of one page less than it, which
// they check on one thread, and one of exactly that many pages, which they
// walk on two threads with the rows' key sums beside the walk (the table's
// and the index's pages, then free pages up to the count). Each is checked
// sound and with one index entry taken out.
TEST(LargeFile, JustUnderAndAtTheTwoThreadSize) {
    const uint32_t twoThreadPages = sq2::CheckPaths{}.parallelPages;
    const Image base = Texts(8000).Build();
    ASSERT_LT(base.PageCount(), twoThreadPages - 1);
    constexpr int kGone = 4321;
    const Outcome missing =
        Checked({"rowid " + Num(kGone) + " missing from index ti", "wrong # of entries in index ti"});
    EngineSettingsGuard settings;
    settings.SetPaths(sq2::CheckPaths{});
    for (const uint32_t pages : {twoThreadPages - 1, twoThreadPages}) {
        SCOPED_TRACE(Num(pages) + " pages");
        Image img = base;
        AppendFreePages(img, pages - base.PageCount());
        ASSERT_EQ(img.PageCount(), pages);
        EXPECT_EQ(CheckImage(img), Ok());
        img.RemoveIndexEntry("ti", kGone);
        EXPECT_EQ(CheckImage(img), missing);
    }
}

} // namespace
