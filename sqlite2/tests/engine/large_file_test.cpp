// Files large enough for the b-tree check to walk their trees on two
// threads first: whatever the damage, the answer is the one of the check in
// order (each case below is found by a different test of the two-thread
// walk: a message inside a tree, one page reached by two walks, pages that
// no walk reached).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support.h"

using namespace enginetest;
using sqlite2w::Database;
using sqlite2w::Image;

namespace {

// About 6,000 pages: t(id, v) with 12,000 rows of 200-byte texts and an
// index on v.
Database LargeDatabase() {
    Database db;
    db.CreateTable({"t", {{"id", "INTEGER", true}, {"v", "TEXT"}}});
    db.CreateIndex({"ti", "t", {"v"}});
    for (int i = 1; i <= 12000; ++i) {
        char v[16];
        std::snprintf(v, sizeof v, "%06d", (i * 7919) % 12007);
        db.Insert("t", {i, std::string(v) + std::string(194, 'x')});
    }
    return db;
}

TEST(LargeFile, SoundFileIsOk) {
    Image img = LargeDatabase().Build();
    ASSERT_GE(img.PageCount(), 4096u);
    EXPECT_EQ(CheckImage(img), Ok());
}

TEST(LargeFile, MessageInsideOneTree) {
    Image img = LargeDatabase().Build();
    uint32_t leaf = img.Tree("t").Leaf().pgno;
    img.SwapCells(leaf, 0, 1);
    EXPECT_EQ(CheckImage(img), Checked({TreeReport({"On page " + Num(leaf) + " cell 1: Key is out of order"})}));
}

// A second schema row names the index's root as "0<root>": the check's
// root set keeps both texts, so the tree is walked twice; the second index
// has the same entries as the first, so the index pass finds nothing.
TEST(LargeFile, OneTreeReachedTwice) {
    Database db = LargeDatabase();
    Image first = db.Build();
    const uint32_t root = first.Tree("ti").root;
    db.AddMasterRow({"index", "ti2", "t", "0" + Num(root), "create index ti2 on t(v)"});
    Image img = db.Build();
    ASSERT_EQ(img.Tree("ti").root, root);
    EXPECT_EQ(CheckImage(img), Checked({TreeReport({"List of tree roots: 2nd reference to page " + Num(root)})}));
}

// A cell of the table's root loses its subtree: those pages are never
// used, and the table scan no longer meets their rows.
TEST(LargeFile, PagesNoWalkReached) {
    Image img = LargeDatabase().Build();
    const sqlite2w::TreeInfo &t = img.Tree("t");
    const sqlite2w::PageInfo &root = t.Page(t.root);
    ASSERT_FALSE(root.cells.empty());
    const uint32_t child = root.cells[0].leftChild;
    ASSERT_NE(child, 0u);
    img.SetLeftChild(t.root, 0, 0);
    EXPECT_EQ(CheckImage(img),
              Checked({TreeReport(NeverUsed(SubtreePages(t, child))), "wrong # of entries in index ti"}));
}

} // namespace
