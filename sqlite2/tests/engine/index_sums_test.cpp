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

// s(id INTEGER PRIMARY KEY, name TEXT, n INTEGER), indices s_name(name) and
// s_n(n, name); the table's index list holds s_n first.
Database TableWithTwoIndices(int rows, int nameLength) {
    Database db;
    db.CreateTable({"s", {{"id", "INTEGER", true}, {"name", "TEXT"}, {"n", "INTEGER"}}});
    db.CreateIndex({"s_name", "s", {"name"}});
    db.CreateIndex({"s_n", "s", {"n", "name"}});
    for (int i = 1; i <= rows; ++i) {
        char head[48];
        std::snprintf(head, sizeof head, "name %07d of the sums test ", (i * 7919) % 1000003);
        std::string name = head;
        name.resize(std::max<size_t>(name.size(), size_t(nameLength)), 'x');
        db.Insert("s", {i, name, (i * 31) % 977});
    }
    return db;
}

} // namespace

// Each index's root names the other's tree: both trees have one entry per
// row, but no row finds its key in either.
TEST(IndexSums, SwappedIndexRootsMissEveryRowOfBothIndices) {
    Database db = TableWithTwoIndices(40, 20);
    const Image sound = db.Build();
    db.SetRootpageText("s_name", Num(sound.Tree("s_n").root));
    db.SetRootpageText("s_n", Num(sound.Tree("s_name").root));
    std::vector<std::string> rows;
    for (int id = 1; id <= 40; ++id) {
        rows.push_back("rowid " + Num(id) + " missing from index s_n");
        rows.push_back("rowid " + Num(id) + " missing from index s_name");
    }
    EXPECT_EQ(CheckImage(sound), Ok());
    EXPECT_EQ(CheckImage(db.Build()), Checked(rows));
}

// The last row's id changed to a larger one (the table stays in order): its
// index entries still carry the old id, so every count agrees but the row is
// missing from both indices.
TEST(IndexSums, RowIdChangedWithEveryCountRight) {
    struct Case {
        const char *name;
        int rows;
        int nameLength; // 300: every key lies partly on overflow pages
    };
    for (const Case &c :
         {Case{"small file", 200, 20}, Case{"keys beyond their cells", 200, 300}, Case{"two threads", 60000, 20}}) {
        SCOPED_TRACE(c.name);
        Image img = TableWithTwoIndices(c.rows, c.nameLength).Build();
        if (c.rows == 60000) {
            ASSERT_GE(img.PageCount(), 4096u);
        }
        EXPECT_EQ(CheckImage(img), Ok());
        const auto [page, cell] = img.LocateRow("s", c.rows);
        img.PutBytes(page, img.CellOffset(page, cell) + 12u, sqlite2w::RowKey(c.rows + 1000));
        const std::string id = Num(c.rows + 1000);
        EXPECT_EQ(CheckImage(img),
                  Checked({"rowid " + id + " missing from index s_n", "rowid " + id + " missing from index s_name"}));
    }
}

// Two tables of one large file, their rows' keys summed beside the b-tree
// walk: a row id changed in the second is reported for its indices alone,
// and a record that cannot be decoded in the first ends the statement at
// that row, as the row-by-row lookups do.
TEST(IndexSums, TwoTablesOfALargeFile) {
    auto build = [] {
        Database db = TableWithTwoIndices(30000, 20);
        db.CreateTable({"u", {{"id", "INTEGER", true}, {"label", "TEXT"}}});
        db.CreateIndex({"u_label", "u", {"label"}});
        for (int i = 1; i <= 30000; ++i) db.Insert("u", {i, "label " + Num(i * 37 % 30011)});
        return db.Build();
    };
    Image sound = build();
    ASSERT_GE(sound.PageCount(), 4096u);
    EXPECT_EQ(CheckImage(sound), Ok());

    Image moved = build();
    const auto [page, cell] = moved.LocateRow("u", 30000);
    moved.PutBytes(page, moved.CellOffset(page, cell) + 12u, sqlite2w::RowKey(40000));
    EXPECT_EQ(CheckImage(moved), Checked({"rowid 40000 missing from index u_label"}));

    // Row 12345 of s: the offset of its third column (the end of its name)
    // set to 0, so the name cannot be decoded.
    Image broken = build();
    const auto [bpage, bcell] = broken.LocateRow("s", 12345);
    broken.PutU8(bpage, broken.CellOffset(bpage, bcell) + 12 + 4 + 2, 0);
    EXPECT_EQ(CheckImage(broken), Checked({}, 11, "database disk image is malformed"));
}
