// A journal beside the database ("<path>-journal") is played back in memory:
// the check sees the file as the journal would restore it, while the file
// and the journal stay exactly as they are.
#include <gtest/gtest.h>

#include <string>

#include "support.h"

using namespace enginetest;
using sqlite2w::Bytes;
using sqlite2w::Database;
using sqlite2w::Image;
using sqlite2w::Journal;

namespace {

// Two one-page tables (roots 3 and 4) and a table over several pages.
Image TwoTables() {
    Database db;
    db.CreateTable({"a", {{"v"}}});
    db.CreateTable({"b", {{"v"}}});
    db.CreateTable({"c", {{"v", "TEXT"}}});
    for (int i = 0; i < 3; ++i) db.Insert("a", {i}), db.Insert("b", {i});
    for (int i = 0; i < 100; ++i) db.Insert("c", {"row " + Num(i) + " of table c"});
    return db.Build();
}

struct JournalFixture : testing::Test {
    ScratchDir dir;
    std::string db = dir.File("j.db");

    Outcome CheckUnchanged() {
        const auto before = Snapshot(dir.Path());
        Outcome o = CheckFile(db);
        EXPECT_EQ(Snapshot(dir.Path()), before) << "the database folder changed";
        return o;
    }
};

TEST_F(JournalFixture, RecordsRestoreDamagedPagesAndTheSize) {
    Image sound = TwoTables();
    Image damaged = sound;
    const auto leaf = sound.Tree("c").Leaf().pgno;
    damaged.PutBytes(leaf, 0, std::string(1024, '\0'));
    damaged.SetRightChild(sound.Tree("c").root, 9999);
    damaged.AppendPage();
    damaged.AppendPage();
    const Journal j = Journal::Restoring(sound.bytes, damaged.bytes);
    ASSERT_EQ(j.records.size(), 2u);
    damaged.Save(db);
    // Without the journal the damage shows ...
    EXPECT_NE(CheckFile(db), Ok());
    // ... with it the restored image is sound.
    sqlite2w::WriteJournal(db, j.Encode());
    EXPECT_EQ(CheckUnchanged(), Ok());
}

TEST_F(JournalFixture, RecordCountFromTheJournalSize) {
    Image sound = TwoTables();
    Image damaged = sound;
    damaged.PutBytes(sound.Tree("a").root, 0, std::string(1024, '\x55'));
    damaged.Save(db);
    Journal j = Journal::Restoring(sound.bytes, damaged.bytes);
    j.nrec = 0xFFFFFFFFu;
    sqlite2w::WriteJournal(db, j.Encode());
    EXPECT_EQ(CheckUnchanged(), Ok());
}

TEST_F(JournalFixture, HeaderOnlyJournalTruncates) {
    Image sound = TwoTables();
    sound.Save(db);
    Journal j;
    j.dbPages = 3; // pages 1-3: the header, the schema and table a's root
    j.nrec = 0;
    sqlite2w::WriteJournal(db, j.Encode());
    std::vector<std::string> messages;
    const auto order = HashOrder({"2", "3", "4", Num(sound.Tree("c").root)}, HashKind::Binary);
    for (auto &root : order)
        if (root != "2" && root != "3") messages.push_back("List of tree roots: invalid page number " + root);
    EXPECT_EQ(CheckUnchanged(), Checked({TreeReport(messages)}));
}

TEST_F(JournalFixture, HeaderOnlyJournalExtendsWithZeroPages) {
    Image sound = TwoTables();
    sound.Save(db);
    Journal j;
    j.dbPages = sound.PageCount() + 2;
    sqlite2w::WriteJournal(db, j.Encode());
    EXPECT_EQ(CheckUnchanged(), Checked({TreeReport({"Page " + Num(sound.PageCount() + 1) + " is never used",
                                                     "Page " + Num(sound.PageCount() + 2) + " is never used"})}));
}

TEST_F(JournalFixture, PlaybackStopsAtABadChecksumButKeepsTheSize) {
    Image sound = TwoTables();
    Image damaged = sound;
    const auto leaf = sound.Tree("c").Leaf().pgno;
    damaged.PutBytes(leaf, 0, std::string(1024, '\0'));
    const auto extra = damaged.AppendPage();
    damaged.Save(db);
    Journal j = Journal::Restoring(sound.bytes, damaged.bytes);
    ASSERT_EQ(j.records.size(), 1u);
    j.records[0].checksum = j.seed + j.records[0].pgno + 1;
    sqlite2w::WriteJournal(db, j.Encode());
    // The zeroed leaf stays (an empty page) and the appended page is cut off.
    (void)extra;
    EXPECT_EQ(CheckUnchanged(), Checked({TreeReport({"Unused space at byte 8 of page " + Num(leaf)})}));
}

TEST_F(JournalFixture, EmptyOrShortJournalChangesNothing) {
    for (std::size_t size : {0u, 10u, 19u}) {
        SCOPED_TRACE(size);
        Image img = TwoTables();
        const auto extra = img.AppendPage();
        img.Save(db);
        Bytes content(Journal{}.Encode());
        content.resize(size);
        sqlite2w::WriteJournal(db, content);
        EXPECT_EQ(CheckUnchanged(), Checked({TreeReport({"Page " + Num(extra) + " is never used"})}));
    }
}

TEST_F(JournalFixture, JournalThatCannotBePlayedBackFailsTheOpen) {
    TwoTables().Save(db);
    // Random bytes: unknown magic.
    sqlite2w::WriteJournal(db, sqlite2w::PseudoRandomBytes(3000, 17));
    EXPECT_EQ(CheckUnchanged(), OpenFails("database disk image is malformed"));
    // A well-formed header that promises a record the journal does not hold.
    Journal j;
    j.dbPages = 3;
    j.nrec = 2;
    Bytes cut = j.Encode();
    sqlite2w::WriteJournal(db, cut);
    EXPECT_EQ(CheckUnchanged(), OpenFails("database disk image is malformed"));
}

} // namespace
