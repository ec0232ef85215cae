// Order of the check's rows: tables in the order of the engine's table-name
// hash table (views count), tree roots in the order of the root-text hash
// set, and indices of one table in their list order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "sqlite.h"
#include "support.h"

using namespace enginetest;
using sqlite2w::Database;
using sqlite2w::Image;

namespace {

void AddSmallTable(Database &db, const std::string &name, bool withIndex) {
    db.CreateTable({name, {{"id", "INTEGER", true}, {"v", "TEXT"}}});
    if (withIndex) db.CreateIndex({"idx_" + name.substr(name.size() - 2), name, {"v"}});
    for (int i = 1; i <= 5; ++i) db.Insert(name, {i, "value " + Num(i)});
}

// Fourteen tables, every second one indexed; entries of three indices
// removed. The tables come out as tab_12, tab_08, tab_02.
TEST(Order, FourteenTablesVisitedInHashOrder) {
    Database db;
    char name[16];
    for (int i = 0; i < 14; ++i) {
        std::snprintf(name, sizeof name, "tab_%02d", i);
        AddSmallTable(db, name, i % 2 == 0);
    }
    for (const char *ix : {"idx_02", "idx_08", "idx_12"}) db.OmitIndexEntry(ix, 1);
    EXPECT_EQ(CheckImage(db.Build()),
              Checked({"rowid 1 missing from index idx_12", "wrong # of entries in index idx_12",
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
    for (auto &n : HashOrder(names, HashKind::Name))
        if (n == "tab_02" || n == "tab_08" || n == "tab_12") picked.push_back(n);
    EXPECT_EQ(picked, (std::vector<std::string>{"tab_12", "tab_08", "tab_02"}));
}

// Sixteen tables (names in mixed case), each index missing an entry, with
// and without a view loaded first: the view takes a place in the table
// registry and so changes the order.
TEST(Order, TablesAndViewsShareTheRegistryOrder) {
    for (bool viewFirst : {false, true}) {
        SCOPED_TRACE(viewFirst ? "view first" : "no view");
        Database db;
        std::vector<std::string> registry{"sqlite_master"};
        if (viewFirst) {
            db.CreateView("Summary_View", "CREATE VIEW Summary_View AS SELECT 1");
            registry.push_back("Summary_View");
        }
        for (int i = 0; i < 16; ++i) {
            const std::string name = (i % 3 ? "tab_" : "Tab_") + std::string(i < 10 ? "0" : "") + Num(i);
            AddSmallTable(db, name, true);
            db.OmitIndexEntry("idx_" + name.substr(name.size() - 2), 2);
            registry.push_back(name);
        }
        std::vector<std::string> expected;
        for (const auto &t : HashOrder(registry, HashKind::Name)) {
            if (t == "sqlite_master" || t == "Summary_View") continue;
            const std::string ix = "idx_" + t.substr(t.size() - 2);
            expected.push_back("rowid 2 missing from index " + ix);
            expected.push_back("wrong # of entries in index " + ix);
        }
        EXPECT_EQ(CheckImage(db.Build()), Checked(expected));
    }
}

// The order model itself on the case above: with and without the view the
// predicted orders differ (otherwise the test above would prove nothing).
TEST(Order, ViewChangesThePredictedOrder) {
    std::vector<std::string> plain{"sqlite_master"}, viewed{"sqlite_master", "Summary_View"};
    for (int i = 0; i < 16; ++i) {
        const std::string name = (i % 3 ? "tab_" : "Tab_") + std::string(i < 10 ? "0" : "") + Num(i);
        plain.push_back(name);
        viewed.push_back(name);
    }
    auto a = HashOrder(plain, HashKind::Name), b = HashOrder(viewed, HashKind::Name);
    b.erase(std::find(b.begin(), b.end(), "Summary_View"));
    EXPECT_NE(a, b);
}

// Every tree root has a gap before its free block: the b-tree row lists the
// roots in the order of the hash set of their texts (starting with "2";
// views add their "0", which is skipped).
TEST(Order, TreeRootsCheckedInRootTextHashOrder) {
    Database db;
    std::vector<std::string> rootObjects; // sqlite_master row order of objects with a tree
    for (int i = 0; i < 11; ++i) {
        const std::string t = "r" + Num(i);
        db.CreateTable({t, {{"k", "TEXT", false, i % 4 == 0}, {"v"}}});
        rootObjects.push_back(t);
        if (i % 4 == 0) rootObjects.push_back("(" + t + " autoindex 1)");
        if (i % 2 == 1) {
            db.CreateIndex({t + "_v", t, {"v"}});
            rootObjects.push_back(t + "_v");
        }
        if (i % 5 == 2) {
            db.CreateView("view" + Num(i), "CREATE VIEW view" + Num(i) + " AS SELECT 1");
            rootObjects.push_back(""); // rootpage text "0"
        }
        for (int r = 0; r < 3; ++r) db.Insert(t, {"k" + Num(r), r});
    }
    Image img = db.Build();
    std::vector<std::string> texts{"2"};
    for (auto &o : rootObjects) texts.push_back(o.empty() ? "0" : Num(img.Tree(o).root));
    ASSERT_GT(texts.size(), 16u);
    std::vector<std::string> messages;
    for (const auto &text : HashOrder(texts, HashKind::Binary)) {
        if (text == "0" || text == "2") continue;
        const auto page = static_cast<std::uint32_t>(std::stoul(text));
        // The free block moves 4 bytes up with its size kept: a gap in front of
        // it, and its last 4 bytes past the page end, which nothing counts.
        const auto f = img.GetU16(page, 6);
        const auto size = img.GetU16(page, f);
        ASSERT_LE(f + 4, 1020);
        img.PutU16(page, 6, static_cast<std::uint16_t>(f + 4));
        img.PutU16(page, f + 4u, size);
        img.PutU16(page, f + 6u, 0);
        messages.push_back("Unused space at byte " + Num(f) + " of page " + text);
    }
    EXPECT_EQ(CheckImage(img), Checked({TreeReport(messages)}));
}

// Index list order of one table: indices without the replace flag go to the
// front as they are created; a replace-flag index goes after the leading run
// of plain ones.
TEST(Order, IndexListOrderWithReplaceFlag) {
    Database db;
    db.CreateTable(
        {"p",
         {{"id", "integer", true},
          {"v", "text", false, true},
          {"w"},
          {"x", "", false, true, "REPLACE"},
          {"y", "", false, true}},
         {},
         "create table p(id integer primary key, v text unique, w, x unique on conflict replace, y unique)"});
    db.CreateIndex({"pi", "p", {"id"}});
    db.CreateIndex({"pw", "p", {"w"}, true});
    db.CreateIndex({"px", "p", {"x"}});
    db.Insert("p", {1, "a", 10, 100, 1000});
    db.Insert("p", {2, "b", 20, 200, 2000});
    for (const char *ix : {"pi", "pw", "px", "(p autoindex 1)", "(p autoindex 2)", "(p autoindex 3)"})
        db.OmitIndexEntry(ix, 2);
    std::vector<std::string> rows;
    const std::vector<std::string> order{"px", "pw", "pi", "(p autoindex 3)", "(p autoindex 1)", "(p autoindex 2)"};
    for (auto &ix : order) rows.push_back("rowid 2 missing from index " + ix);
    for (auto &ix : order) rows.push_back("wrong # of entries in index " + ix);
    EXPECT_EQ(CheckImage(db.Build()), Checked(rows));
}

} // namespace

namespace {

// 40,000 rows with two indices: more lookups than one batch of the index
// pass holds. Entries are missing for rows whose keys lie far apart in key
// order (the names run backwards, the numbers jump around), so a report in
// key order would differ from the row order that the rows must come in.
Image ManyRowsMissing(const std::vector<int> &missingName, const std::vector<int> &missingNum,
                      bool keepLayout = false) {
    sqlite2w::Options o;
    o.recordLayout = keepLayout;
    Database db(o);
    db.CreateTable({"r", {{"id", "INTEGER", true}, {"name", "TEXT"}, {"n", "INTEGER"}}});
    db.CreateIndex({"r_name", "r", {"name"}});
    db.CreateIndex({"r_n", "r", {"n", "name"}});
    for (int i = 1; i <= 40000; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "row %06d", 50000 - i);
        db.Insert("r", {i, name, (i * 7919) % 40009});
    }
    for (int id : missingName) db.OmitIndexEntry("r_name", id);
    for (int id : missingNum) db.OmitIndexEntry("r_n", id);
    return db.Build();
}

} // namespace

// The same answers whichever way the pass goes.
TEST(Order, MissingRowsComeInRowOrderAcrossLookupBatches) {
    const std::vector<int> nameGone = {3, 17, 20000, 33333, 39999};
    const std::vector<int> numGone = {17, 5000, 33334, 40000};
    std::vector<std::string> rows;
    for (int id : {3, 17, 5000, 20000, 33333, 33334, 39999, 40000}) {
        bool a = std::find(nameGone.begin(), nameGone.end(), id) != nameGone.end();
        bool b = std::find(numGone.begin(), numGone.end(), id) != numGone.end();
        // The table's index list holds the later index first.
        if (b) rows.push_back("rowid " + Num(id) + " missing from index r_n");
        if (a) rows.push_back("rowid " + Num(id) + " missing from index r_name");
    }
    rows.push_back("wrong # of entries in index r_n");
    rows.push_back("wrong # of entries in index r_name");
    ScratchDir dir;
    ManyRowsMissing(nameGone, numGone).Save(dir.File("many.db"));

    // The fingerprint pass in one part, in four (a small set), or with too
    // few missing rows to keep (it hands the table to lookups of the rows of
    // the buckets whose sums differ); or no fingerprints and 80,000 lookups
    // in key order, in batches of at most 1,000 (a batch's missing rows
    // come before the next batch's).
    struct Setting {
        const char *name;
        sq2::FingerprintLimits limits;
        bool fingerprints = true;
    };
    const sq2::FingerprintLimits defaults;
    EngineSettingsGuard settings;
    for (const Setting &l :
         {Setting{"one part", defaults}, Setting{"four parts", {size_t(1) << 15, defaults.keptMisses}},
          Setting{"parts given up", {size_t(1) << 15, 3}}, Setting{"lookups in batches", defaults, false}}) {
        sq2::CheckPaths paths;
        paths.fingerprints = l.fingerprints;
        paths.lookupsPerBatch = 1000;
        settings.SetPaths(paths);
        SCOPED_TRACE(l.name);
        settings.SetFingerprintLimits(l.limits);
        EXPECT_EQ(CheckFile(dir.File("many.db")), Checked(rows));

        // A sink that stops after three rows gets exactly the first three.
        struct Sink {
            std::vector<std::string> rows;
        } sink;
        char *err = nullptr;
        sqlite *db = sqlite_open(dir.File("many.db").c_str(), 0, &err);
        ASSERT_NE(db, nullptr);
        auto stopAfterThree = [](void *arg, int, char **values, char **) {
            auto *s = static_cast<Sink *>(arg);
            s->rows.push_back(values[0]);
            return s->rows.size() == 3 ? 1 : 0;
        };
        EXPECT_EQ(sqlite_exec(db, "pragma integrity_check;", stopAfterThree, &sink, &err), SQLITE_ABORT);
        EXPECT_EQ(err, nullptr);
        sqlite_close(db);
        EXPECT_EQ(sink.rows, std::vector<std::string>(rows.begin(), rows.begin() + 3));
    }
}

// A row whose record cannot be decoded ends the statement there: the rows
// before it in row order are reported, the ones after it are not, whether
// the pass goes in one part or in several.
TEST(Order, RowThatCannotBeKeyedEndsThePassInRowOrder) {
    Image img = ManyRowsMissing({3, 17, 20000, 33333, 39999}, {17, 5000, 33334, 40000}, true);
    // Row 30000's offset of its third column (the end of its name) set to 0:
    // the name cannot be decoded, and r_n (n, name) comes first in the list.
    auto [pgno, cell] = img.LocateRow("r", 30000);
    img.PutU8(pgno, img.CellOffset(pgno, cell) + 12 + 4 + 2, 0);
    ScratchDir dir;
    img.Save(dir.File("bad-row.db"));
    const Outcome expected = Checked({"rowid 3 missing from index r_name", "rowid 17 missing from index r_n",
                                      "rowid 17 missing from index r_name", "rowid 5000 missing from index r_n",
                                      "rowid 20000 missing from index r_name"},
                                     11, "database disk image is malformed");
    const sq2::FingerprintLimits defaults;
    EngineSettingsGuard settings;
    // 80,000 lookups in batches of at most 1,000: a batch's missing rows
    // come before the next batch's.
    sq2::CheckPaths smallBatches;
    smallBatches.lookupsPerBatch = 1000;
    settings.SetPaths(smallBatches);
    for (const sq2::FingerprintLimits &l : {defaults, sq2::FingerprintLimits{size_t(1) << 15, defaults.keptMisses}}) {
        settings.SetFingerprintLimits(l);
        EXPECT_EQ(CheckFile(dir.File("bad-row.db")), expected) << l.setSlots << " slots";
    }
}
