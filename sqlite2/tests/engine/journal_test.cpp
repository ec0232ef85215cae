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

std::string num(long long v) { return std::to_string(v); }

// Two one-page tables (roots 3 and 4) and a table over several pages.
Image two_tables() {
  Database db;
  db.create_table({"a", {{"v"}}});
  db.create_table({"b", {{"v"}}});
  db.create_table({"c", {{"v", "TEXT"}}});
  for (int i = 0; i < 3; ++i) db.insert("a", {i}), db.insert("b", {i});
  for (int i = 0; i < 100; ++i) db.insert("c", {"row " + num(i) + " of table c"});
  return db.build();
}

struct JournalFixture : testing::Test {
  ScratchDir dir;
  std::string db = dir.file("j.db");

  Outcome check_unchanged() {
    const auto before = snapshot(dir.path());
    Outcome o = check_file(db);
    EXPECT_EQ(snapshot(dir.path()), before) << "the database folder changed";
    return o;
  }
};

TEST_F(JournalFixture, RecordsRestoreDamagedPagesAndTheSize) {
  Image sound = two_tables();
  Image damaged = sound;
  const auto leaf = sound.tree("c").leaf().pgno;
  damaged.put_bytes(leaf, 0, std::string(1024, '\0'));
  damaged.set_right_child(sound.tree("c").root, 9999);
  damaged.append_page();
  damaged.append_page();
  const Journal j = Journal::restoring(sound.bytes, damaged.bytes);
  ASSERT_EQ(j.records.size(), 2u);
  damaged.save(db);
  // Without the journal the damage shows ...
  EXPECT_NE(check_file(db), ok());
  // ... with it the restored image is sound.
  sqlite2w::write_journal(db, j.encode());
  EXPECT_EQ(check_unchanged(), ok());
}

TEST_F(JournalFixture, RecordCountFromTheJournalSize) {
  Image sound = two_tables();
  Image damaged = sound;
  damaged.put_bytes(sound.tree("a").root, 0, std::string(1024, '\x55'));
  damaged.save(db);
  Journal j = Journal::restoring(sound.bytes, damaged.bytes);
  j.nrec = 0xFFFFFFFFu;
  sqlite2w::write_journal(db, j.encode());
  EXPECT_EQ(check_unchanged(), ok());
}

TEST_F(JournalFixture, HeaderOnlyJournalTruncates) {
  Image sound = two_tables();
  sound.save(db);
  Journal j;
  j.db_pages = 3;  // pages 1-3: the header, the schema and table a's root
  j.nrec = 0;
  sqlite2w::write_journal(db, j.encode());
  std::vector<std::string> messages;
  const auto order = hash_order({"2", "3", "4", num(sound.tree("c").root)}, HashKind::binary);
  for (auto &root : order)
    if (root != "2" && root != "3") messages.push_back("List of tree roots: invalid page number " + root);
  EXPECT_EQ(check_unchanged(), checked({part_a(messages)}));
}

TEST_F(JournalFixture, HeaderOnlyJournalExtendsWithZeroPages) {
  Image sound = two_tables();
  sound.save(db);
  Journal j;
  j.db_pages = sound.page_count() + 2;
  sqlite2w::write_journal(db, j.encode());
  EXPECT_EQ(check_unchanged(), checked({part_a({"Page " + num(sound.page_count() + 1) + " is never used",
                                                "Page " + num(sound.page_count() + 2) + " is never used"})}));
}

TEST_F(JournalFixture, PlaybackStopsAtABadChecksumButKeepsTheSize) {
  Image sound = two_tables();
  Image damaged = sound;
  const auto leaf = sound.tree("c").leaf().pgno;
  damaged.put_bytes(leaf, 0, std::string(1024, '\0'));
  const auto extra = damaged.append_page();
  damaged.save(db);
  Journal j = Journal::restoring(sound.bytes, damaged.bytes);
  ASSERT_EQ(j.records.size(), 1u);
  j.records[0].checksum = j.seed + j.records[0].pgno + 1;
  sqlite2w::write_journal(db, j.encode());
  // The zeroed leaf stays (an empty page) and the appended page is cut off.
  (void)extra;
  EXPECT_EQ(check_unchanged(), checked({part_a({"Unused space at byte 8 of page " + num(leaf)})}));
}

TEST_F(JournalFixture, EmptyOrShortJournalChangesNothing) {
  for (std::size_t size : {0u, 10u, 19u}) {
    SCOPED_TRACE(size);
    Image img = two_tables();
    const auto extra = img.append_page();
    img.save(db);
    Bytes content(Journal{}.encode());
    content.resize(size);
    sqlite2w::write_journal(db, content);
    EXPECT_EQ(check_unchanged(), checked({part_a({"Page " + num(extra) + " is never used"})}));
  }
}

TEST_F(JournalFixture, JournalThatCannotBePlayedBackFailsTheOpen) {
  two_tables().save(db);
  // Random bytes: unknown magic.
  sqlite2w::write_journal(db, sqlite2w::pseudo_random_bytes(3000, 17));
  EXPECT_EQ(check_unchanged(), open_fails("database disk image is malformed"));
  // A well-formed header that promises a record the journal does not hold.
  Journal j;
  j.db_pages = 3;
  j.nrec = 2;
  Bytes cut = j.encode();
  sqlite2w::write_journal(db, cut);
  EXPECT_EQ(check_unchanged(), open_fails("database disk image is malformed"));
}

}  // namespace
