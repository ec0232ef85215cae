// An index whose pages pass the b-tree check but whose keys are not in
// search order: the check compares a key only with the one before it, so a
// leaf's last key may be larger than the key above it. A search then misses
// that entry although it is there, and the row is reported missing; the
// pass must not answer from a walk of the index on such a tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "support.h"

using namespace enginetest;
using sqlite2w::Database;
using sqlite2w::Image;

namespace {

// Offset of `text` in page `pgno` (the test's texts occur once per page).
uint32_t FindText(const Image &img, uint32_t pgno, const std::string &text) {
    sqlite2w::Bytes page = img.PageBytes(pgno);
    auto at = std::search(page.begin(), page.end(), text.begin(), text.end());
    EXPECT_NE(at, page.end()) << text << " on page " << pgno;
    return uint32_t(at - page.begin());
}

TEST(SearchOrder, EntryAboveItsParentKeyIsMissedAsTheReaderMissesIt) {
    Database db;
    db.CreateTable({"t", {{"id", "INTEGER", true}, {"v", "TEXT"}}});
    db.CreateIndex({"ti", "t", {"v"}});
    for (int i = 1; i <= 400; ++i) {
        char v[16];
        std::snprintf(v, sizeof v, "value %04d", i);
        db.Insert("t", {i, v});
    }
    Image img = db.Build();
    const sqlite2w::TreeInfo &ti = img.Tree("ti");
    ASSERT_GT(ti.pages.size(), 2u) << "the index needs interior pages";
    const sqlite2w::PageInfo &leaf = ti.Leaf();
    const int32_t row = leaf.cells.back().rowid;
    char v[16];
    std::snprintf(v, sizeof v, "value %04d", row);
    // "value 0nnn" -> "value 9nnn", in the index entry and in the row alike:
    // still the largest key of its leaf, but above every key of the root.
    const uint32_t digit = 6;
    img.PutU8(leaf.pgno, FindText(img, leaf.pgno, v) + digit, '9');
    uint32_t tablePage = img.LocateRow("t", row).first;
    img.PutU8(tablePage, FindText(img, tablePage, v) + digit, '9');

    ScratchDir dir;
    img.Save(dir.File("order.db"));
    EXPECT_EQ(CheckFile(dir.File("order.db")), Checked({"rowid " + std::to_string(row) + " missing from index ti"}));
}

} // namespace
