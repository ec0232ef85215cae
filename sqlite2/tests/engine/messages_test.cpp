// Each message the check can produce on a file, from one damaged copy of the
// base database per case, in both byte orders. Expected texts and page
// numbers follow from the damage and the writer's map of the file.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "support.h"

using namespace enginetest;
using sqlite2w::ByteOrder;
using sqlite2w::Image;

namespace {

std::string num(long long v) { return std::to_string(v); }

std::vector<std::string> cat(std::vector<std::string> a, const std::vector<std::string> &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// First page of a tree below its root (the root's cell 0 child).
std::uint32_t first_child(const sqlite2w::TreeInfo &t) { return t.page(t.root).cells.at(0).left_child; }

struct Case {
  std::string name;
  // Damages the base image; returns the expected outcome.
  std::function<Outcome(Image &)> apply;
  // Some cases need the database description changed before the build.
  std::function<void(sqlite2w::Database &)> describe = nullptr;
};

const std::vector<Case> &cases() {
  static const std::vector<Case> all = {
      {"Sound", [](Image &) { return ok(); }},

      // Freelist.
      {"FreelistHeadBeyondEnd",
       [](Image &img) {
         std::vector<std::uint32_t> free = img.freelist_trunks;
         free.insert(free.end(), img.freelist_leaves.begin(), img.freelist_leaves.end());
         img.set_freelist(9999, static_cast<std::uint32_t>(free.size()));
         return checked({part_a(cat({"Main freelist: invalid page number 9999"}, never_used(free)))});
       }},
      {"FreelistLeafListedTwice",
       [](Image &img) {
         const auto trunk = img.freelist_trunks.at(0);
         const auto l0 = img.freelist_leaves.at(0), l1 = img.freelist_leaves.at(1);
         img.put_u32(trunk, 12, l0);
         return checked({part_a(cat({"Main freelist: 2nd reference to page " + num(l0)}, never_used({l1})))});
       }},
      {"FreelistCountTooHigh",
       [](Image &img) {
         img.put_u32(1, 56, img.get_u32(1, 56) + 3);
         return checked({part_a({"Main freelist: 3 pages missing from overflow list"})});
       }},

      // Roots named in the schema.
      {"TableRootBeyondEnd",
       [](Image &img) { return checked({part_a(cat({"List of tree roots: invalid page number 9999"},
                                                   never_used(tree_pages(img.tree("t2")))))}); },
       [](sqlite2w::Database &db) { db.set_rootpage_text("t2", "9999"); }},
      {"TableRootIsPage1",
       [](Image &img) { return checked({part_a(cat({"List of tree roots: 2nd reference to page 1"},
                                                   never_used(tree_pages(img.tree("t2")))))}); },
       [](sqlite2w::Database &db) { db.set_rootpage_text("t2", "01"); }},

      // Child pointers.
      {"ChildBeyondEnd",
       [](Image &img) {
         const auto &t2 = img.tree("t2");
         const auto lost = subtree_pages(t2, first_child(t2));
         img.set_left_child(t2.root, 0, 9999);
         return checked({part_a(cat({"On page " + num(t2.root) + " cell 0: invalid page number 9999"},
                                    never_used(lost)))});
       }},
      {"ChildIsPage1",
       [](Image &img) {
         const auto &t2 = img.tree("t2");
         const auto lost = subtree_pages(t2, first_child(t2));
         img.set_left_child(t2.root, 0, 1);
         return checked({part_a(cat({"On page " + num(t2.root) + " cell 0: 2nd reference to page 1"},
                                    never_used(lost)))});
       }},
      {"ChildReferencedTwice",
       [](Image &img) {
         const auto &t2 = img.tree("t2");
         const auto &root = t2.page(t2.root);
         const auto lost = subtree_pages(t2, root.cells.at(1).left_child);
         img.set_left_child(t2.root, 1, root.cells.at(0).left_child);
         return checked({part_a(cat({"On page " + num(t2.root) + " cell 1: 2nd reference to page " +
                                     num(root.cells.at(0).left_child)},
                                    never_used(lost)))});
       }},
      {"RightChildBeyondEnd",
       [](Image &img) {
         const auto &t2 = img.tree("t2");
         const auto lost = subtree_pages(t2, t2.page(t2.root).right_child);
         img.set_right_child(t2.root, 9999);
         return checked({part_a(cat({"On page " + num(t2.root) + " at right child: invalid page number 9999"},
                                    never_used(lost)))});
       }},
      {"RightChildReferencedTwice",
       [](Image &img) {
         const auto &t2 = img.tree("t2");
         const auto lost = subtree_pages(t2, t2.page(t2.root).right_child);
         img.set_right_child(t2.root, first_child(t2));
         return checked({part_a(cat({"On page " + num(t2.root) + " at right child: 2nd reference to page " +
                                     num(first_child(t2))},
                                    never_used(lost)))});
       }},
      {"NegativeChildPointer",
       [](Image &img) {
         // 0xFFFFFFFF is page -1: too large for the file in 32-bit arithmetic, so a zero page
         // for any later reader; the walk reports it with a sign.
         const auto &t2 = img.tree("t2");
         const auto lost = subtree_pages(t2, t2.page(t2.root).right_child);
         img.set_right_child(t2.root, 0xFFFFFFFFu);
         return checked({part_a(cat({"On page " + num(t2.root) + " at right child: invalid page number -1"},
                                    never_used(lost)))});
       }},

      // Overflow chains.
      {"OverflowPointerZero",
       [](Image &img) {
         const auto &big = img.tree("big");
         const auto &cell = big.page(big.root).cells.at(1);
         img.set_overflow(big.root, 1, 0);
         return checked({part_a(cat({"On page " + num(big.root) + " cell 1: 3 pages missing from overflow list"},
                                    never_used(cell.overflow)))});
       }},
      {"OverflowPointerBeyondEnd",
       [](Image &img) {
         const auto &big = img.tree("big");
         const auto &cell = big.page(big.root).cells.at(2);
         img.set_overflow(big.root, 2, 7777);
         return checked({part_a(cat({"On page " + num(big.root) + " cell 2: invalid page number 7777"},
                                    never_used(cell.overflow)))});
       }},
      {"OverflowChainCut",
       [](Image &img) {
         const auto &big = img.tree("big");
         const auto &cell = big.page(big.root).cells.at(0);
         img.set_next_overflow(cell.overflow.at(0), 0);
         return checked({part_a(cat({"On page " + num(big.root) + " cell 0: 2 pages missing from overflow list"},
                                    never_used({cell.overflow.at(1), cell.overflow.at(2)})))});
       }},
      {"OverflowSharedWithAnotherCell",
       [](Image &img) {
         const auto &big = img.tree("big");
         const auto &c0 = big.page(big.root).cells.at(0);
         const auto &c3 = big.page(big.root).cells.at(3);
         img.set_overflow(big.root, 3, c0.overflow.at(0));
         return checked({part_a(cat({"On page " + num(big.root) + " cell 3: 2nd reference to page " +
                                     num(c0.overflow.at(0))},
                                    never_used(c3.overflow)))});
       }},

      // Page contents.
      {"KeysSwapped",
       [](Image &img) {
         const auto leaf = img.tree("t2").leaf().pgno;
         img.swap_cells(leaf, 1, 2);
         return checked({part_a({"On page " + num(leaf) + " cell 2: Key is out of order"})});
       }},
      {"KeyBelowInheritedBound",
       [](Image &img) {
         // The first key of the root's right subtree made smaller than the root's last key.
         const auto &t2 = img.tree("t2");
         const auto right = t2.page(t2.root).right_child;
         const auto off = img.cell_offset(right, 0);
         img.put_bytes(right, off + 12u, sqlite2w::row_key(1));
         return checked({part_a({"On page " + num(right) + " cell 0: Key is out of order"})});
       }},
      {"MisalignedFirstCell",
       [](Image &img) {
         const auto leaf = img.tree("t2").leaf().pgno;
         img.put_u16(leaf, 4, 10);
         return checked({part_a({"On tree page " + num(leaf) + ": initPage() returns error code 11"})});
       }},
      {"FreeBytesDoNotAddUp",
       [](Image &img) {
         const auto leaf = img.tree("t2").leaf().pgno;
         const auto f = img.get_u16(leaf, 6);
         img.put_u16(leaf, f, static_cast<std::uint16_t>(img.get_u16(leaf, f) - 4));
         return checked({part_a({"On tree page " + num(leaf) + ": initPage() returns error code 11"})});
       }},
      {"GapBeforeFreeBlock",
       [](Image &img) {
         const auto leaf = img.tree("t2").leaf().pgno;
         const auto f = img.get_u16(leaf, 6);
         const auto size = img.get_u16(leaf, f);
         img.put_u16(leaf, 6, static_cast<std::uint16_t>(f + 4));
         img.put_u16(leaf, f + 4u, size);
         img.put_u16(leaf, f + 6u, 0);
         return checked({part_a({"Unused space at byte " + num(f) + " of page " + num(leaf)})});
       }},
      {"FreeBlockOverlapsCell",
       [](Image &img) {
         const auto leaf = img.tree("t2").leaf().pgno;
         const auto f = img.get_u16(leaf, 6);
         const auto size = img.get_u16(leaf, f);
         img.put_u16(leaf, 6, static_cast<std::uint16_t>(f - 4));
         img.put_u16(leaf, f - 4u, size);
         img.put_u16(leaf, f - 2u, 0);
         return checked({part_a({"Multiple uses for byte " + num(f - 4) + " of page " + num(leaf)})});
       }},
      {"ZeroedRootOfTableWithoutIndex",
       [](Image &img) {
         // An all-zero page parses as empty; its coverage starts at byte 8.
         const auto &t2 = img.tree("t2");
         img.put_bytes(t2.root, 0, std::string(1024, '\0'));
         std::vector<std::uint32_t> lost = tree_pages(t2);
         lost.erase(std::find(lost.begin(), lost.end(), t2.root));
         return checked({part_a(cat({"Unused space at byte 8 of page " + num(t2.root)}, never_used(lost)))});
       }},
      {"PageAppended",
       [](Image &img) {
         const auto p = img.append_page();
         return checked({part_a({"Page " + num(p) + " is never used"})});
       }},

      // Index consistency.
      {"IndexEntryRemoved",
       [](Image &img) {
         img.remove_index_entry("t1_name", 17);
         return checked({"rowid 17 missing from index t1_name", "wrong # of entries in index t1_name"});
       }},
      {"IndexEntriesOmitted",
       [](Image &) {
         return checked({"rowid 3 missing from index t1_name", "rowid 150 missing from index t1_name",
                         "wrong # of entries in index t1_name"});
       },
       [](sqlite2w::Database &db) {
         db.omit_index_entry("t1_name", 150);
         db.omit_index_entry("t1_name", 3);
       }},
      {"TableRowIdChanged",
       [](Image &img) {
         // The last row of t1 gets a larger row id: order stays right, the index has no entry for it.
         const auto [page, cell] = img.locate_row("t1", 200);
         img.put_bytes(page, img.cell_offset(page, cell) + 12u, sqlite2w::row_key(5000));
         return checked({"rowid 5000 missing from index t1_name"});
       }},
      {"IndexRootBeyondEnd",
       [](Image &img) {
         std::vector<std::string> rows{
             part_a(cat({"List of tree roots: invalid page number 9999"}, never_used(tree_pages(img.tree("t1_name")))))};
         for (int id = 1; id <= 200; ++id) rows.push_back("rowid " + num(id) + " missing from index t1_name");
         rows.push_back("wrong # of entries in index t1_name");
         return checked(rows);
       },
       [](sqlite2w::Database &db) { db.set_rootpage_text("t1_name", "9999"); }},
      {"IndexRootZero",
       [](Image &img) {
         std::vector<std::string> rows{part_a(never_used(tree_pages(img.tree("t1_name"))))};
         for (int id = 1; id <= 200; ++id) rows.push_back("rowid " + num(id) + " missing from index t1_name");
         return checked(rows);
       },
       [](sqlite2w::Database &db) { db.set_rootpage_text("t1_name", "0"); }},

      // Statement failures after rows.
      {"IndexRootNegative",
       [](Image &img) {
         return checked({part_a(cat({"List of tree roots: invalid page number -5"},
                                    never_used(tree_pages(img.tree("t1_name")))))},
                        2, "root page number less than 2");
       },
       [](sqlite2w::Database &db) { db.set_rootpage_text("t1_name", "-5"); }},
      {"EmptyChildInIndexedTable",
       [](Image &img) {
         const auto leaf = img.tree("t1").leaf().pgno;
         img.put_bytes(leaf, 0, std::string(1024, '\0'));
         return checked({part_a({"Unused space at byte 8 of page " + num(leaf)})}, 11,
                        "database disk image is malformed");
       }},
      {"ChildBeyondEndInIndexedTable",
       [](Image &img) {
         const auto &t1 = img.tree("t1");
         const auto lost = subtree_pages(t1, first_child(t1));
         img.set_left_child(t1.root, 0, 9999);
         return checked({part_a(cat({"On page " + num(t1.root) + " cell 0: invalid page number 9999"},
                                    never_used(lost)))},
                        11, "database disk image is malformed");
       }},
  };
  return all;
}

class Messages : public testing::TestWithParam<std::tuple<std::size_t, ByteOrder>> {};

TEST_P(Messages, CheckGivesExactRows) {
  const auto &c = cases()[std::get<0>(GetParam())];
  auto db = base_database(std::get<1>(GetParam()));
  if (c.describe) c.describe(db);
  Image img = db.build();
  const Outcome expected = c.apply(img);
  ScratchDir dir;
  img.save(dir.file("case.db"));
  EXPECT_EQ(check_file(dir.file("case.db")), expected);
}

INSTANTIATE_TEST_SUITE_P(
    AllTemplates, Messages,
    testing::Combine(testing::Range<std::size_t>(0, cases().size()),
                     testing::Values(ByteOrder::little, ByteOrder::big)),
    [](const testing::TestParamInfo<Messages::ParamType> &info) {
      return cases()[std::get<0>(info.param)].name +
             (std::get<1>(info.param) == ByteOrder::little ? "_LittleEndian" : "_BigEndian");
    });

// Page 2 reached as a child before its own root: the pages above it stay
// held, which the check reports at the end.
TEST(MessagesOutstanding, SchemaPageReachedAsChildFromARoot) {
  sqlite2w::Database db;
  db.create_table({"a", {{"v"}}});
  db.create_table({"b", {{"v"}}});
  for (int i = 0; i < 3; ++i) db.insert("a", {i}), db.insert("b", {i});
  Image img = db.build();
  const auto ra = img.tree("a").root;
  // Root texts go into a hash set that starts with "2"; table a's root must come first.
  const auto order = hash_order({"2", num(ra), num(img.tree("b").root)}, HashKind::binary);
  ASSERT_LT(std::find(order.begin(), order.end(), num(ra)), std::find(order.begin(), order.end(), "2"));
  img.set_left_child(ra, 0, 2);
  ScratchDir dir;
  img.save(dir.file("o.db"));
  EXPECT_EQ(check_file(dir.file("o.db")),
            checked({part_a({"List of tree roots: 2nd reference to page 2",
                             "Outstanding page count goes from 2 to 3 during this analysis"})}));
}

}  // namespace
