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

// Takes `a` by value and appends `b`, so a case can put its headline message ahead of the
// NeverUsed rows without touching either input.
std::vector<std::string> Cat(std::vector<std::string> a, const std::vector<std::string> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// First page of a tree below its root (the root's cell 0 child).
std::uint32_t FirstChild(const sqlite2w::TreeInfo &t) { return t.Page(t.root).cells.at(0).leftChild; }

// One damage case: `name` becomes part of the test name; `describe` edits the database description
// before Build, and `apply` damages the built image and returns what the check must report.
struct Case {
    std::string name;
    // Damages the base image; returns the expected outcome.
    std::function<Outcome(Image &)> apply;
    // Some cases need the database description changed before the build.
    std::function<void(sqlite2w::Database &)> describe = nullptr;
};

// A function-local static built on first call, so the instantiation below, its name generator and
// the test body all index the same list; an entry's position is its parameter, and names must stay
// distinct because gtest rejects duplicate test names.
const std::vector<Case> &Cases() {
    static const std::vector<Case> kAll = {
        {"Sound", [](Image &) { return Ok(); }},

        // Freelist.
        {"FreelistHeadBeyondEnd",
         [](Image &img) {
             // Trunks then leaves are gathered before the head moves; with the head at 9999 the
             // walk reaches none of them, so every former freelist page is reported never used,
             // while the count is set to their true number.
             std::vector<std::uint32_t> free = img.freelistTrunks;
             free.insert(free.end(), img.freelistLeaves.begin(), img.freelistLeaves.end());
             img.SetFreelist(9999, static_cast<std::uint32_t>(free.size()));
             return Checked({TreeReport(Cat({"Main freelist: invalid page number 9999"}, NeverUsed(free)))});
         }},
        {"FreelistLeafListedTwice",
         [](Image &img) {
             const auto trunk = img.freelistTrunks.at(0);
             const auto l0 = img.freelistLeaves.at(0), l1 = img.freelistLeaves.at(1);
             // Overwrites the trunk word at offset 12 with l0; per the expected rows that slot
             // held l1, so l0 is now listed twice and l1 is reached by nothing.
             img.PutU32(trunk, 12, l0);
             return Checked({TreeReport(Cat({"Main freelist: 2nd reference to page " + Num(l0)}, NeverUsed({l1})))});
         }},
        {"FreelistCountTooHigh",
         [](Image &img) {
             // Raises page 1's word at offset 56 by 3; the expected row ties it to the freelist
             // count, which now claims 3 pages that the list does not hold.
             img.PutU32(1, 56, img.GetU32(1, 56) + 3);
             return Checked({TreeReport({"Main freelist: 3 pages missing from overflow list"})});
         }},

        // Roots named in the schema.
        {"TableRootBeyondEnd",
         [](Image &img) {
             // The root text 9999 is set by the second lambda before the build; nothing then
             // reaches t2's pages, so each of them follows the invalid-root row as never used.
             return Checked({TreeReport(
                 Cat({"List of tree roots: invalid page number 9999"}, NeverUsed(TreePages(img.Tree("t2")))))});
         },
         [](sqlite2w::Database &db) { db.SetRootpageText("t2", "9999"); }},
        {"TableRootIsPage1",
         [](Image &img) {
             // The root text "01" names page 1, which the walk has already counted, giving a
             // second reference instead of an invalid number.
             return Checked({TreeReport(
                 Cat({"List of tree roots: 2nd reference to page 1"}, NeverUsed(TreePages(img.Tree("t2")))))});
         },
         [](sqlite2w::Database &db) { db.SetRootpageText("t2", "01"); }},

        // Child pointers.
        {"ChildBeyondEnd",
         [](Image &img) {
             const auto &t2 = img.Tree("t2");
             // The lost pages are taken from the first child's subtree before the pointer is
             // redirected to 9999.
             const auto lost = SubtreePages(t2, FirstChild(t2));
             img.SetLeftChild(t2.root, 0, 9999);
             return Checked(
                 {TreeReport(Cat({"On page " + Num(t2.root) + " cell 0: invalid page number 9999"}, NeverUsed(lost)))});
         }},
        {"ChildIsPage1",
         [](Image &img) {
             const auto &t2 = img.Tree("t2");
             const auto lost = SubtreePages(t2, FirstChild(t2));
             // Page 1 is already counted, so as a child it is a second reference, and the old
             // subtree goes unreached.
             img.SetLeftChild(t2.root, 0, 1);
             return Checked(
                 {TreeReport(Cat({"On page " + Num(t2.root) + " cell 0: 2nd reference to page 1"}, NeverUsed(lost)))});
         }},
        {"ChildReferencedTwice",
         [](Image &img) {
             const auto &t2 = img.Tree("t2");
             const auto &root = t2.Page(t2.root);
             // Cell 1's own subtree is lost once its pointer is aimed at cell 0's child, which is
             // then met a second time at cell 1.
             const auto lost = SubtreePages(t2, root.cells.at(1).leftChild);
             img.SetLeftChild(t2.root, 1, root.cells.at(0).leftChild);
             return Checked({TreeReport(
                 Cat({"On page " + Num(t2.root) + " cell 1: 2nd reference to page " + Num(root.cells.at(0).leftChild)},
                     NeverUsed(lost)))});
         }},
        {"RightChildBeyondEnd",
         [](Image &img) {
             const auto &t2 = img.Tree("t2");
             const auto lost = SubtreePages(t2, t2.Page(t2.root).rightChild);
             img.SetRightChild(t2.root, 9999);
             return Checked({TreeReport(
                 Cat({"On page " + Num(t2.root) + " at right child: invalid page number 9999"}, NeverUsed(lost)))});
         }},
        {"RightChildReferencedTwice",
         [](Image &img) {
             const auto &t2 = img.Tree("t2");
             const auto lost = SubtreePages(t2, t2.Page(t2.root).rightChild);
             // Cell 0's child is unchanged by SetRightChild, so FirstChild(t2) still names the
             // page that the right child now references a second time.
             img.SetRightChild(t2.root, FirstChild(t2));
             return Checked({TreeReport(
                 Cat({"On page " + Num(t2.root) + " at right child: 2nd reference to page " + Num(FirstChild(t2))},
                     NeverUsed(lost)))});
         }},
        {"NegativeChildPointer",
         [](Image &img) {
             // 0xFFFFFFFF is page -1: too large for the file in 32-bit arithmetic, so a zero page
             // for any later reader; the walk reports it with a sign.
             const auto &t2 = img.Tree("t2");
             const auto lost = SubtreePages(t2, t2.Page(t2.root).rightChild);
             img.SetRightChild(t2.root, 0xFFFFFFFFu);
             return Checked({TreeReport(
                 Cat({"On page " + Num(t2.root) + " at right child: invalid page number -1"}, NeverUsed(lost)))});
         }},

        // Overflow chains.
        {"OverflowPointerZero",
         [](Image &img) {
             const auto &big = img.Tree("big");
             const auto &cell = big.Page(big.root).cells.at(1);
             img.SetOverflow(big.root, 1, 0);
             // Cell 1's chain has three pages in the writer's map; with the pointer at 0 none is
             // followed, so the cell reports all 3 missing and each of them is never used.
             return Checked(
                 {TreeReport(Cat({"On page " + Num(big.root) + " cell 1: 3 pages missing from overflow list"},
                                 NeverUsed(cell.overflow)))});
         }},
        {"OverflowPointerBeyondEnd",
         [](Image &img) {
             const auto &big = img.Tree("big");
             const auto &cell = big.Page(big.root).cells.at(2);
             img.SetOverflow(big.root, 2, 7777);
             return Checked({TreeReport(
                 Cat({"On page " + Num(big.root) + " cell 2: invalid page number 7777"}, NeverUsed(cell.overflow)))});
         }},
        {"OverflowChainCut",
         [](Image &img) {
             const auto &big = img.Tree("big");
             const auto &cell = big.Page(big.root).cells.at(0);
             // Ends the chain after its first page: of the three pages, the second and third are
             // missing from the list and never used.
             img.SetNextOverflow(cell.overflow.at(0), 0);
             return Checked(
                 {TreeReport(Cat({"On page " + Num(big.root) + " cell 0: 2 pages missing from overflow list"},
                                 NeverUsed({cell.overflow.at(1), cell.overflow.at(2)})))});
         }},
        {"OverflowSharedWithAnotherCell",
         [](Image &img) {
             const auto &big = img.Tree("big");
             const auto &c0 = big.Page(big.root).cells.at(0);
             const auto &c3 = big.Page(big.root).cells.at(3);
             // Cell 3 now starts at cell 0's first overflow page, which is met twice, and cell 3's
             // own chain is left unreached.
             img.SetOverflow(big.root, 3, c0.overflow.at(0));
             return Checked({TreeReport(
                 Cat({"On page " + Num(big.root) + " cell 3: 2nd reference to page " + Num(c0.overflow.at(0))},
                     NeverUsed(c3.overflow)))});
         }},

        // Page contents.
        {"KeysSwapped",
         [](Image &img) {
             const auto leaf = img.Tree("t2").Leaf().pgno;
             // After the swap the larger key sits at cell 1, so the fault is reported at cell 2,
             // the first key that is smaller than the one before it.
             img.SwapCells(leaf, 1, 2);
             return Checked({TreeReport({"On page " + Num(leaf) + " cell 2: Key is out of order"})});
         }},
        {"KeyBelowInheritedBound",
         [](Image &img) {
             // The first key of the root's right subtree made smaller than the root's last key.
             const auto &t2 = img.Tree("t2");
             const auto right = t2.Page(t2.root).rightChild;
             const auto off = img.CellOffset(right, 0);
             // Writes row key 1 at 12 bytes past the cell's offset, the same place
             // TableRowIdChanged writes its key; only the right child's page is reported.
             img.PutBytes(right, off + 12u, sqlite2w::RowKey(1));
             return Checked({TreeReport({"On page " + Num(right) + " cell 0: Key is out of order"})});
         }},
        {"MisalignedFirstCell",
         [](Image &img) {
             const auto leaf = img.Tree("t2").Leaf().pgno;
             // Sets the word at offset 4 of a t2 leaf to 10; the page then fails to parse as a
             // whole, so no per-cell message follows.
             img.PutU16(leaf, 4, 10);
             return Checked({TreeReport({"On tree page " + Num(leaf) + ": initPage() returns error code 11"})});
         }},
        {"FreeBytesDoNotAddUp",
         [](Image &img) {
             const auto leaf = img.Tree("t2").Leaf().pgno;
             const auto f = img.GetU16(leaf, 6);
             // The word at offset 6 is the first free block's offset; shrinking that block's size
             // by 4 leaves the page's bytes not adding up, and the page fails to parse.
             img.PutU16(leaf, f, static_cast<std::uint16_t>(img.GetU16(leaf, f) - 4));
             return Checked({TreeReport({"On tree page " + Num(leaf) + ": initPage() returns error code 11"})});
         }},
        {"GapBeforeFreeBlock",
         [](Image &img) {
             const auto leaf = img.Tree("t2").Leaf().pgno;
             const auto f = img.GetU16(leaf, 6);
             const auto size = img.GetU16(leaf, f);
             // Moves the free block 4 bytes later with the same size and no next block: the 4
             // bytes at f are then covered by nothing, e.g. with f at 500 the row reads "Unused
             // space at byte 500".
             img.PutU16(leaf, 6, static_cast<std::uint16_t>(f + 4));
             img.PutU16(leaf, f + 4u, size);
             img.PutU16(leaf, f + 6u, 0);
             return Checked({TreeReport({"Unused space at byte " + Num(f) + " of page " + Num(leaf)})});
         }},
        {"FreeBlockOverlapsCell",
         [](Image &img) {
             const auto leaf = img.Tree("t2").Leaf().pgno;
             const auto f = img.GetU16(leaf, 6);
             const auto size = img.GetU16(leaf, f);
             // Moves the free block 4 bytes earlier, into the bytes just before the old block; the
             // first byte claimed by both is f - 4.
             img.PutU16(leaf, 6, static_cast<std::uint16_t>(f - 4));
             img.PutU16(leaf, f - 4u, size);
             img.PutU16(leaf, f - 2u, 0);
             return Checked({TreeReport({"Multiple uses for byte " + Num(f - 4) + " of page " + Num(leaf)})});
         }},
        {"ZeroedRootOfTableWithoutIndex",
         [](Image &img) {
             // An all-zero page parses as empty; its coverage starts at byte 8.
             const auto &t2 = img.Tree("t2");
             img.PutBytes(t2.root, 0, std::string(1024, '\0'));
             std::vector<std::uint32_t> lost = TreePages(t2);
             // The root page is still reached; it is reported as unused space, so only its former
             // descendants count as never used.
             lost.erase(std::find(lost.begin(), lost.end(), t2.root));
             return Checked({TreeReport(Cat({"Unused space at byte 8 of page " + Num(t2.root)}, NeverUsed(lost)))});
         }},
        {"PageAppended",
         [](Image &img) {
             // A page added past the last tree page is referenced by nothing, which gives only the
             // never-used row.
             const auto p = img.AppendPage();
             return Checked({TreeReport({"Page " + Num(p) + " is never used"})});
         }},

        // Index consistency.
        {"IndexEntryRemoved",
         [](Image &img) {
             // Both rows appear: the missing entry, and the index's entry count no longer matching
             // the table's.
             img.RemoveIndexEntry("t1_name", 17);
             return Checked({"rowid 17 missing from index t1_name", "wrong # of entries in index t1_name"});
         }},
        {"IndexEntriesOmitted",
         [](Image &) {
             return Checked({"rowid 3 missing from index t1_name", "rowid 150 missing from index t1_name",
                             "wrong # of entries in index t1_name"});
         },
         [](sqlite2w::Database &db) {
             // The omissions are made before the build, in either order; the expected rows list
             // them by row id, 3 before 150.
             db.OmitIndexEntry("t1_name", 150);
             db.OmitIndexEntry("t1_name", 3);
         }},
        {"TableRowIdChanged",
         [](Image &img) {
             // The last row of t1 gets a larger row id: order stays right, the index has no entry for it.
             const auto [page, cell] = img.LocateRow("t1", 200);
             img.PutBytes(page, img.CellOffset(page, cell) + 12u, sqlite2w::RowKey(5000));
             // Only the missing-entry row is expected: the index still has as many entries as the
             // table has rows.
             return Checked({"rowid 5000 missing from index t1_name"});
         }},
        {"IndexRootBeyondEnd",
         [](Image &img) {
             std::vector<std::string> rows{TreeReport(
                 Cat({"List of tree roots: invalid page number 9999"}, NeverUsed(TreePages(img.Tree("t1_name")))))};
             // An unreachable index lacks an entry for every one of t1's 200 rows, and its entry
             // count is wrong as well.
             for (int id = 1; id <= 200; ++id) rows.push_back("rowid " + Num(id) + " missing from index t1_name");
             rows.push_back("wrong # of entries in index t1_name");
             return Checked(rows);
         },
         [](sqlite2w::Database &db) { db.SetRootpageText("t1_name", "9999"); }},
        {"IndexRootZero",
         [](Image &img) {
             // With root text "0", the expected report has no invalid-page row and, unlike the
             // 9999 case, no wrong-count row after the 200 missing ones.
             std::vector<std::string> rows{TreeReport(NeverUsed(TreePages(img.Tree("t1_name"))))};
             for (int id = 1; id <= 200; ++id) rows.push_back("rowid " + Num(id) + " missing from index t1_name");
             return Checked(rows);
         },
         [](sqlite2w::Database &db) { db.SetRootpageText("t1_name", "0"); }},

        // Statement failures after rows.
        {"IndexRootNegative",
         [](Image &img) {
             // The two extra arguments give the statement's failure code and text, which come
             // after the rows.
             return Checked({TreeReport(Cat({"List of tree roots: invalid page number -5"},
                                            NeverUsed(TreePages(img.Tree("t1_name")))))},
                            2, "root page number less than 2");
         },
         [](sqlite2w::Database &db) { db.SetRootpageText("t1_name", "-5"); }},
        {"EmptyChildInIndexedTable",
         [](Image &img) {
             const auto leaf = img.Tree("t1").Leaf().pgno;
             img.PutBytes(leaf, 0, std::string(1024, '\0'));
             // A zeroed leaf of the indexed table yields the tree report and then the statement
             // fails with the malformed-image text.
             return Checked({TreeReport({"Unused space at byte 8 of page " + Num(leaf)})}, 11,
                            "database disk image is malformed");
         }},
        {"ChildBeyondEndInIndexedTable",
         [](Image &img) {
             const auto &t1 = img.Tree("t1");
             const auto lost = SubtreePages(t1, FirstChild(t1));
             img.SetLeftChild(t1.root, 0, 9999);
             return Checked(
                 {TreeReport(Cat({"On page " + Num(t1.root) + " cell 0: invalid page number 9999"}, NeverUsed(lost)))},
                 11, "database disk image is malformed");
         }},
    };
    return kAll;
}

// Parameter: index into Cases() and the byte order of the base database.
class Messages : public testing::TestWithParam<std::tuple<std::size_t, ByteOrder>> {};

TEST_P(Messages, CheckGivesExactRows) {
    const auto &c = Cases()[std::get<0>(GetParam())];
    auto db = BaseDatabase(std::get<1>(GetParam()));
    // `describe` must run before Build because it changes the description that Build lays out;
    // `apply` then works on the built image.
    if (c.describe) c.describe(db);
    Image img = db.Build();
    const Outcome expected = c.apply(img);
    ScratchDir dir;
    img.Save(dir.File("case.db"));
    EXPECT_EQ(CheckFile(dir.File("case.db")), expected);
}

// Every case runs in both byte orders; the name generator joins the case name with an endianness
// suffix.
INSTANTIATE_TEST_SUITE_P(AllTemplates, Messages,
                         testing::Combine(testing::Range<std::size_t>(0, Cases().size()),
                                          testing::Values(ByteOrder::Little, ByteOrder::Big)),
                         [](const testing::TestParamInfo<Messages::ParamType> &info) {
                             return Cases()[std::get<0>(info.param)].name +
                                    (std::get<1>(info.param) == ByteOrder::Little ? "_LittleEndian" : "_BigEndian");
                         });

// Page 2 reached as a child before its own root: the pages above it stay
// held, which the check reports at the end.
TEST(MessagesOutstanding, SchemaPageReachedAsChildFromARoot) {
    sqlite2w::Database db;
    db.CreateTable({"a", {{"v"}}});
    db.CreateTable({"b", {{"v"}}});
    // Two small tables, so each has a root with children to redirect.
    for (int i = 0; i < 3; ++i) db.Insert("a", {i}), db.Insert("b", {i});
    Image img = db.Build();
    const auto ra = img.Tree("a").root;
    // Root texts go into a hash set that starts with "2"; table a's root must come first.
    const auto order = HashOrder({"2", Num(ra), Num(img.Tree("b").root)}, HashKind::Binary);
    // The check visits roots in the order their texts come out of a hash set; unless a's root
    // comes before "2", page 2 would be met as a root first and the report would differ.
    ASSERT_LT(std::find(order.begin(), order.end(), Num(ra)), std::find(order.begin(), order.end(), "2"));
    // Page 2 becomes a child of a's root, so the walk reaches it from a before it is listed as a
    // root, giving the second-reference row and the outstanding-count row at the end.
    img.SetLeftChild(ra, 0, 2);
    ScratchDir dir;
    img.Save(dir.File("o.db"));
    EXPECT_EQ(CheckFile(dir.File("o.db")),
              Checked({TreeReport({"List of tree roots: 2nd reference to page 2",
                                   "Outstanding page count goes from 2 to 3 during this analysis"})}));
}

} // namespace
