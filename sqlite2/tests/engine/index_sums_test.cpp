// Indices whose entry counts are right but whose keys are not those of the
// table's rows. The index pass first weighs each index's entries against the
// keys its rows need as a whole; such indices must still come out with every
// missing row, in row order, on small files, on keys too long for their
// cells, and on files large enough for two threads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support.h"

using namespace enginetest;
using sqlite2w::Database;
using sqlite2w::Image;

namespace {

std::string num(long long v) { return std::to_string(v); }

// s(id INTEGER PRIMARY KEY, name TEXT, n INTEGER), indices s_name(name) and
// s_n(n, name); the table's index list holds s_n first.
Database table_with_two_indices(int rows, int name_length) {
  Database db;
  db.create_table({"s", {{"id", "INTEGER", true}, {"name", "TEXT"}, {"n", "INTEGER"}}});
  db.create_index({"s_name", "s", {"name"}});
  db.create_index({"s_n", "s", {"n", "name"}});
  for (int i = 1; i <= rows; ++i) {
    char head[48];
    std::snprintf(head, sizeof head, "name %07d of the sums test ", (i * 7919) % 1000003);
    std::string name = head;
    name.resize(std::max<size_t>(name.size(), size_t(name_length)), 'x');
    db.insert("s", {i, name, (i * 31) % 977});
  }
  return db;
}

Outcome run(const Image &img) {
  ScratchDir dir;
  img.save(dir.file("sums.db"));
  return check_file(dir.file("sums.db"));
}

}  // namespace

// Each index's root names the other's tree: both trees have one entry per
// row, but no row finds its key in either.
TEST(IndexSums, SwappedIndexRootsMissEveryRowOfBothIndices) {
  Database db = table_with_two_indices(40, 20);
  const Image sound = db.build();
  db.set_rootpage_text("s_name", num(sound.tree("s_n").root));
  db.set_rootpage_text("s_n", num(sound.tree("s_name").root));
  std::vector<std::string> rows;
  for (int id = 1; id <= 40; ++id) {
    rows.push_back("rowid " + num(id) + " missing from index s_n");
    rows.push_back("rowid " + num(id) + " missing from index s_name");
  }
  EXPECT_EQ(run(sound), ok());
  EXPECT_EQ(run(db.build()), checked(rows));
}

// The last row's id changed to a larger one (the table stays in order): its
// index entries still carry the old id, so every count agrees but the row is
// missing from both indices.
TEST(IndexSums, RowIdChangedWithEveryCountRight) {
  struct Case {
    const char *name;
    int rows;
    int name_length;   // 300: every key lies partly on overflow pages
  };
  for (const Case &c : {Case{"small file", 200, 20}, Case{"keys beyond their cells", 200, 300},
                        Case{"two threads", 60000, 20}}) {
    SCOPED_TRACE(c.name);
    Image img = table_with_two_indices(c.rows, c.name_length).build();
    if (c.rows == 60000) {
      ASSERT_GE(img.page_count(), 4096u);
    }
    EXPECT_EQ(run(img), ok());
    const auto [page, cell] = img.locate_row("s", c.rows);
    img.put_bytes(page, img.cell_offset(page, cell) + 12u, sqlite2w::row_key(c.rows + 1000));
    const std::string id = num(c.rows + 1000);
    EXPECT_EQ(run(img), checked({"rowid " + id + " missing from index s_n", "rowid " + id + " missing from index s_name"}));
  }
}

// Two tables of one large file, their rows' keys summed beside the b-tree
// walk: a row id changed in the second is reported for its indices alone,
// and a record that cannot be decoded in the first ends the statement at
// that row, as the row-by-row lookups do.
TEST(IndexSums, TwoTablesOfALargeFile) {
  auto build = [] {
    Database db = table_with_two_indices(30000, 20);
    db.create_table({"u", {{"id", "INTEGER", true}, {"label", "TEXT"}}});
    db.create_index({"u_label", "u", {"label"}});
    for (int i = 1; i <= 30000; ++i) db.insert("u", {i, "label " + num(i * 37 % 30011)});
    return db.build();
  };
  Image sound = build();
  ASSERT_GE(sound.page_count(), 4096u);
  EXPECT_EQ(run(sound), ok());

  Image moved = build();
  const auto [page, cell] = moved.locate_row("u", 30000);
  moved.put_bytes(page, moved.cell_offset(page, cell) + 12u, sqlite2w::row_key(40000));
  EXPECT_EQ(run(moved), checked({"rowid 40000 missing from index u_label"}));

  // Row 12345 of s: the offset of its third column (the end of its name)
  // set to 0, so the name cannot be decoded.
  Image broken = build();
  const auto [bpage, bcell] = broken.locate_row("s", 12345);
  broken.put_u8(bpage, broken.cell_offset(bpage, bcell) + 12 + 4 + 2, 0);
  EXPECT_EQ(run(broken), checked({}, 11, "database disk image is malformed"));
}
