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

std::string num(long long v) { return std::to_string(v); }

// About 6,000 pages: t(id, v) with 12,000 rows of 200-byte texts and an
// index on v.
Database large_database() {
  Database db;
  db.create_table({"t", {{"id", "INTEGER", true}, {"v", "TEXT"}}});
  db.create_index({"ti", "t", {"v"}});
  for (int i = 1; i <= 12000; ++i) {
    char v[16];
    std::snprintf(v, sizeof v, "%06d", (i * 7919) % 12007);
    db.insert("t", {i, std::string(v) + std::string(194, 'x')});
  }
  return db;
}

Outcome run(const Image &img) {
  ScratchDir dir;
  img.save(dir.file("large.db"));
  return check_file(dir.file("large.db"));
}

TEST(LargeFile, SoundFileIsOk) {
  Image img = large_database().build();
  ASSERT_GE(img.page_count(), 4096u);
  EXPECT_EQ(run(img), ok());
}

TEST(LargeFile, MessageInsideOneTree) {
  Image img = large_database().build();
  uint32_t leaf = img.tree("t").leaf().pgno;
  img.swap_cells(leaf, 0, 1);
  EXPECT_EQ(run(img), checked({part_a({"On page " + num(leaf) + " cell 1: Key is out of order"})}));
}

// A second schema row names the index's root as "0<root>": the check's
// root set keeps both texts, so the tree is walked twice; the second index
// has the same entries as the first, so the index pass finds nothing.
TEST(LargeFile, OneTreeReachedTwice) {
  Database db = large_database();
  Image first = db.build();
  const uint32_t root = first.tree("ti").root;
  db.add_master_row({"index", "ti2", "t", "0" + num(root), "create index ti2 on t(v)"});
  Image img = db.build();
  ASSERT_EQ(img.tree("ti").root, root);
  EXPECT_EQ(run(img), checked({part_a({"List of tree roots: 2nd reference to page " + num(root)})}));
}

// A cell of the table's root loses its subtree: those pages are never
// used, and the table scan no longer meets their rows.
TEST(LargeFile, PagesNoWalkReached) {
  Image img = large_database().build();
  const sqlite2w::TreeInfo &t = img.tree("t");
  const sqlite2w::PageInfo &root = t.page(t.root);
  ASSERT_FALSE(root.cells.empty());
  const uint32_t child = root.cells[0].left_child;
  ASSERT_NE(child, 0u);
  img.set_left_child(t.root, 0, 0);
  EXPECT_EQ(run(img), checked({part_a(never_used(subtree_pages(t, child))), "wrong # of entries in index ti"}));
}

}  // namespace
