// Order of the check's rows: tables in the order of the engine's table-name
// hash table (views count), tree roots in the order of the root-text hash
// set, and indices of one table in their list order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "sqlite.h"
#include "index_check.h"
#include "support.h"

using namespace enginetest;
using sqlite2w::Database;
using sqlite2w::Image;

namespace {

std::string num(long long v) { return std::to_string(v); }

void add_small_table(Database &db, const std::string &name, bool with_index) {
  db.create_table({name, {{"id", "INTEGER", true}, {"v", "TEXT"}}});
  if (with_index) db.create_index({"idx_" + name.substr(name.size() - 2), name, {"v"}});
  for (int i = 1; i <= 5; ++i) db.insert(name, {i, "value " + num(i)});
}

Outcome run(const Image &img) {
  ScratchDir dir;
  img.save(dir.file("order.db"));
  return check_file(dir.file("order.db"));
}

// Fourteen tables, every second one indexed; entries of three indices
// removed. The tables come out as tab_12, tab_08, tab_02.
TEST(Order, FourteenTablesVisitedInHashOrder) {
  Database db;
  char name[16];
  for (int i = 0; i < 14; ++i) {
    std::snprintf(name, sizeof name, "tab_%02d", i);
    add_small_table(db, name, i % 2 == 0);
  }
  for (const char *ix : {"idx_02", "idx_08", "idx_12"}) db.omit_index_entry(ix, 1);
  EXPECT_EQ(run(db.build()), checked({"rowid 1 missing from index idx_12", "wrong # of entries in index idx_12",
                                      "rowid 1 missing from index idx_08", "wrong # of entries in index idx_08",
                                      "rowid 1 missing from index idx_02", "wrong # of entries in index idx_02"}));
}

// The order model agrees with the case above.
TEST(Order, ModelPredictsTheFourteenTableOrder) {
  std::vector<std::string> names{"sqlite_master"};
  char name[16];
  for (int i = 0; i < 14; ++i) {
    std::snprintf(name, sizeof name, "tab_%02d", i);
    names.push_back(name);
  }
  std::vector<std::string> picked;
  for (auto &n : hash_order(names, HashKind::name))
    if (n == "tab_02" || n == "tab_08" || n == "tab_12") picked.push_back(n);
  EXPECT_EQ(picked, (std::vector<std::string>{"tab_12", "tab_08", "tab_02"}));
}

// Sixteen tables (names in mixed case), each index missing an entry, with
// and without a view loaded first: the view takes a place in the table
// registry and so changes the order.
TEST(Order, TablesAndViewsShareTheRegistryOrder) {
  for (bool view_first : {false, true}) {
    SCOPED_TRACE(view_first ? "view first" : "no view");
    Database db;
    std::vector<std::string> registry{"sqlite_master"};
    if (view_first) {
      db.create_view("Summary_View", "CREATE VIEW Summary_View AS SELECT 1");
      registry.push_back("Summary_View");
    }
    for (int i = 0; i < 16; ++i) {
      const std::string name = (i % 3 ? "tab_" : "Tab_") + std::string(i < 10 ? "0" : "") + num(i);
      add_small_table(db, name, true);
      db.omit_index_entry("idx_" + name.substr(name.size() - 2), 2);
      registry.push_back(name);
    }
    std::vector<std::string> expected;
    for (const auto &t : hash_order(registry, HashKind::name)) {
      if (t == "sqlite_master" || t == "Summary_View") continue;
      const std::string ix = "idx_" + t.substr(t.size() - 2);
      expected.push_back("rowid 2 missing from index " + ix);
      expected.push_back("wrong # of entries in index " + ix);
    }
    EXPECT_EQ(run(db.build()), checked(expected));
  }
}

// The order model itself on the case above: with and without the view the
// predicted orders differ (otherwise the test above would prove nothing).
TEST(Order, ViewChangesThePredictedOrder) {
  std::vector<std::string> plain{"sqlite_master"}, viewed{"sqlite_master", "Summary_View"};
  for (int i = 0; i < 16; ++i) {
    const std::string name = (i % 3 ? "tab_" : "Tab_") + std::string(i < 10 ? "0" : "") + num(i);
    plain.push_back(name);
    viewed.push_back(name);
  }
  auto a = hash_order(plain, HashKind::name), b = hash_order(viewed, HashKind::name);
  b.erase(std::find(b.begin(), b.end(), "Summary_View"));
  EXPECT_NE(a, b);
}

// Every tree root has a gap before its free block: the b-tree row lists the
// roots in the order of the hash set of their texts (starting with "2";
// views add their "0", which is skipped).
TEST(Order, TreeRootsCheckedInRootTextHashOrder) {
  Database db;
  std::vector<std::string> root_objects;  // sqlite_master row order of objects with a tree
  for (int i = 0; i < 11; ++i) {
    const std::string t = "r" + num(i);
    db.create_table({t, {{"k", "TEXT", false, i % 4 == 0}, {"v"}}});
    root_objects.push_back(t);
    if (i % 4 == 0) root_objects.push_back("(" + t + " autoindex 1)");
    if (i % 2 == 1) {
      db.create_index({t + "_v", t, {"v"}});
      root_objects.push_back(t + "_v");
    }
    if (i % 5 == 2) {
      db.create_view("view" + num(i), "CREATE VIEW view" + num(i) + " AS SELECT 1");
      root_objects.push_back("");  // rootpage text "0"
    }
    for (int r = 0; r < 3; ++r) db.insert(t, {"k" + num(r), r});
  }
  Image img = db.build();
  std::vector<std::string> texts{"2"};
  for (auto &o : root_objects) texts.push_back(o.empty() ? "0" : num(img.tree(o).root));
  ASSERT_GT(texts.size(), 16u);
  std::vector<std::string> messages;
  for (const auto &text : hash_order(texts, HashKind::binary)) {
    if (text == "0" || text == "2") continue;
    const auto page = static_cast<std::uint32_t>(std::stoul(text));
    // The free block moves 4 bytes up with its size kept: a gap in front of
    // it, and its last 4 bytes past the page end, which nothing counts.
    const auto f = img.get_u16(page, 6);
    const auto size = img.get_u16(page, f);
    ASSERT_LE(f + 4, 1020);
    img.put_u16(page, 6, static_cast<std::uint16_t>(f + 4));
    img.put_u16(page, f + 4u, size);
    img.put_u16(page, f + 6u, 0);
    messages.push_back("Unused space at byte " + num(f) + " of page " + text);
  }
  EXPECT_EQ(run(img), checked({part_a(messages)}));
}

// Index list order of one table: indices without the replace flag go to the
// front as they are created; a replace-flag index goes after the leading run
// of plain ones.
TEST(Order, IndexListOrderWithReplaceFlag) {
  Database db;
  db.create_table({"p",
                   {{"id", "integer", true},
                    {"v", "text", false, true},
                    {"w"},
                    {"x", "", false, true, "REPLACE"},
                    {"y", "", false, true}},
                   {},
                   "create table p(id integer primary key, v text unique, w, x unique on conflict replace, y unique)"});
  db.create_index({"pi", "p", {"id"}});
  db.create_index({"pw", "p", {"w"}, true});
  db.create_index({"px", "p", {"x"}});
  db.insert("p", {1, "a", 10, 100, 1000});
  db.insert("p", {2, "b", 20, 200, 2000});
  for (const char *ix : {"pi", "pw", "px", "(p autoindex 1)", "(p autoindex 2)", "(p autoindex 3)"})
    db.omit_index_entry(ix, 2);
  std::vector<std::string> rows;
  const std::vector<std::string> order{"px", "pw", "pi", "(p autoindex 3)", "(p autoindex 1)", "(p autoindex 2)"};
  for (auto &ix : order) rows.push_back("rowid 2 missing from index " + ix);
  for (auto &ix : order) rows.push_back("wrong # of entries in index " + ix);
  EXPECT_EQ(run(db.build()), checked(rows));
}

}  // namespace

namespace {

// 40,000 rows with two indices: more lookups than one batch of the index
// pass holds. Entries are missing for rows whose keys lie far apart in key
// order (the names run backwards, the numbers jump around), so a report in
// key order would differ from the row order that the rows must come in.
Image many_rows_missing(const std::vector<int> &missing_name, const std::vector<int> &missing_num,
                        bool keep_layout = false) {
  sqlite2w::Options o;
  o.record_layout = keep_layout;
  Database db(o);
  db.create_table({"r", {{"id", "INTEGER", true}, {"name", "TEXT"}, {"n", "INTEGER"}}});
  db.create_index({"r_name", "r", {"name"}});
  db.create_index({"r_n", "r", {"n", "name"}});
  for (int i = 1; i <= 40000; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "row %06d", 50000 - i);
    db.insert("r", {i, name, (i * 7919) % 40009});
  }
  for (int id : missing_name) db.omit_index_entry("r_name", id);
  for (int id : missing_num) db.omit_index_entry("r_n", id);
  return db.build();
}

}  // namespace

// The same answers whichever way the pass goes: fingerprints in one part,
// in several parts (a small set), or lookups after giving the parts up (too
// few missing rows may be kept).
TEST(Order, MissingRowsComeInRowOrderAcrossLookupBatches) {
  const std::vector<int> name_gone = {3, 17, 20000, 33333, 39999};
  const std::vector<int> num_gone = {17, 5000, 33334, 40000};
  std::vector<std::string> rows;
  for (int id : {3, 17, 5000, 20000, 33333, 33334, 39999, 40000}) {
    bool a = std::find(name_gone.begin(), name_gone.end(), id) != name_gone.end();
    bool b = std::find(num_gone.begin(), num_gone.end(), id) != num_gone.end();
    // The table's index list holds the later index first.
    if (b) rows.push_back("rowid " + num(id) + " missing from index r_n");
    if (a) rows.push_back("rowid " + num(id) + " missing from index r_name");
  }
  rows.push_back("wrong # of entries in index r_n");
  rows.push_back("wrong # of entries in index r_name");
  ScratchDir dir;
  many_rows_missing(name_gone, num_gone).save(dir.file("many.db"));

  struct Limits {
    const char *name;
    sq2::IndexPassLimits limits;
  };
  const sq2::IndexPassLimits defaults;
  for (const Limits &l : {Limits{"one part", defaults}, Limits{"four parts", {size_t(1) << 15, defaults.keptMisses}},
                          Limits{"parts given up", {size_t(1) << 15, 3}}}) {
    SCOPED_TRACE(l.name);
    sq2::SetIndexPassLimits(l.limits);
    EXPECT_EQ(check_file(dir.file("many.db")), checked(rows));

    // A sink that stops after three rows gets exactly the first three.
    struct Sink {
      std::vector<std::string> rows;
    } sink;
    char *err = nullptr;
    sqlite *db = sqlite_open(dir.file("many.db").c_str(), 0, &err);
    ASSERT_NE(db, nullptr);
    auto stop_after_three = [](void *arg, int, char **values, char **) {
      auto *s = static_cast<Sink *>(arg);
      s->rows.push_back(values[0]);
      return s->rows.size() == 3 ? 1 : 0;
    };
    EXPECT_EQ(sqlite_exec(db, "pragma integrity_check;", stop_after_three, &sink, &err), SQLITE_ABORT);
    EXPECT_EQ(err, nullptr);
    sqlite_close(db);
    EXPECT_EQ(sink.rows, std::vector<std::string>(rows.begin(), rows.begin() + 3));
  }
  sq2::SetIndexPassLimits(defaults);
}

// A row whose record cannot be decoded ends the statement there: the rows
// before it in row order are reported, the ones after it are not, whether
// the pass goes in one part or in several.
TEST(Order, RowThatCannotBeKeyedEndsThePassInRowOrder) {
  Image img = many_rows_missing({3, 17, 20000, 33333, 39999}, {17, 5000, 33334, 40000}, true);
  // Row 30000's offset of its third column (the end of its name) set to 0:
  // the name cannot be decoded, and r_n (n, name) comes first in the list.
  auto [pgno, cell] = img.locate_row("r", 30000);
  img.put_u8(pgno, img.cell_offset(pgno, cell) + 12 + 4 + 2, 0);
  ScratchDir dir;
  img.save(dir.file("bad-row.db"));
  const Outcome expected = checked({"rowid 3 missing from index r_name", "rowid 17 missing from index r_n",
                                    "rowid 17 missing from index r_name", "rowid 5000 missing from index r_n",
                                    "rowid 20000 missing from index r_name"},
                                   11, "database disk image is malformed");
  const sq2::IndexPassLimits defaults;
  for (const sq2::IndexPassLimits &l : {defaults, sq2::IndexPassLimits{size_t(1) << 15, defaults.keptMisses}}) {
    sq2::SetIndexPassLimits(l);
    EXPECT_EQ(check_file(dir.file("bad-row.db")), expected) << l.setSlots << " slots";
  }
  sq2::SetIndexPassLimits(defaults);
}
