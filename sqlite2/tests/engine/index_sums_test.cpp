// Indices whose entry counts are right but whose keys are not those of the
// table's rows. The index pass first weighs each index's entries against the
// keys its rows need as a whole; such indices must still come out with every
// missing row, in row order, on small files, on keys too long for their
// cells, and on the paths that walk the trees on two threads and sum the
// rows' keys beside the walk, which OnEveryPath (support.h) takes on these
// small files (the usual paths do so from 4,096 pages on).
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
    // 2,000 rows: many more table pages than the walk hands over at a time,
    // so pages go from one thread to the other while both walk.
    for (const Case &c : {Case{"small file", 200, 20}, Case{"keys beyond their cells", 200, 300},
                          Case{"many pages handed over", 2000, 20}}) {
        SCOPED_TRACE(c.name);
        Image img = TableWithTwoIndices(c.rows, c.nameLength).Build();
        const PathAnswers sound = OnEveryPath(img);
        EXPECT_EQ(sound.plain, Ok());
        EXPECT_EQ(sound.differences, "");
        const auto [page, cell] = img.LocateRow("s", c.rows);
        img.PutBytes(page, img.CellOffset(page, cell) + 12u, sqlite2w::RowKey(c.rows + 1000));
        const std::string id = Num(c.rows + 1000);
        const PathAnswers moved = OnEveryPath(img);
        EXPECT_EQ(moved.plain,
                  Checked({"rowid " + id + " missing from index s_n", "rowid " + id + " missing from index s_name"}));
        EXPECT_EQ(moved.differences, "");
    }
}

// Two tables of one file, their rows' keys summed beside the b-tree walk: a
// row id changed in the second is reported for its indices alone, and a
// record that cannot be decoded in the first ends the statement at that
// row, as the row-by-row lookups do.
TEST(IndexSums, TwoTablesSummedBesideTheWalk) {
    constexpr int kRows = 1000;
    auto build = [] {
        Database db = TableWithTwoIndices(kRows, 20);
        db.CreateTable({"u", {{"id", "INTEGER", true}, {"label", "TEXT"}}});
        db.CreateIndex({"u_label", "u", {"label"}});
        for (int i = 1; i <= kRows; ++i) db.Insert("u", {i, "label " + Num(i * 37 % 1009)});
        return db.Build();
    };
    const PathAnswers sound = OnEveryPath(build());
    EXPECT_EQ(sound.plain, Ok());
    EXPECT_EQ(sound.differences, "");

    Image moved = build();
    const auto [page, cell] = moved.LocateRow("u", kRows);
    moved.PutBytes(page, moved.CellOffset(page, cell) + 12u, sqlite2w::RowKey(kRows + 10000));
    const PathAnswers a = OnEveryPath(moved);
    EXPECT_EQ(a.plain, Checked({"rowid " + Num(kRows + 10000) + " missing from index u_label"}));
    EXPECT_EQ(a.differences, "");

    // Row 412 of s: the offset of its third column (the end of its name)
    // set to 0, so the name cannot be decoded.
    Image broken = build();
    const auto [bpage, bcell] = broken.LocateRow("s", 412);
    broken.PutU8(bpage, broken.CellOffset(bpage, bcell) + 12 + 4 + 2, 0);
    const PathAnswers b = OnEveryPath(broken);
    EXPECT_EQ(b.plain, Checked({}, 11, "database disk image is malformed"));
    EXPECT_EQ(b.differences, "");
}
