// The engine never changes anything: for files of every kind the folder
// holds the same names, sizes, bytes and modification times after
// open + check + close as before.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "support.h"

using namespace enginetest;
using sqlite2w::Database;
using sqlite2w::Image;

namespace fs = std::filesystem;

namespace {

Image Sample() {
    Database db;
    db.CreateTable({"t", {{"id", "INTEGER", true}, {"a", "TEXT"}}});
    db.CreateIndex({"ta", "t", {"a"}});
    db.CreateTable({"gone", {{"x"}}});
    for (int i = 1; i <= 120; ++i) db.Insert("t", {i, "value " + std::to_string(i)}), db.Insert("gone", {i});
    db.DropTable("gone");
    return db.Build();
}

struct Scenario {
    std::string name;
    // Fills the folder around the database at `db` (may leave it absent).
    std::function<void(const std::string &db)> make;
};

TEST(ReadOnly, FolderUnchangedAfterTheCheck) {
    const std::vector<Scenario> scenarios = {
        {"sound", [](const std::string &db) { Sample().Save(db); }},
        {"damaged",
         [](const std::string &db) {
             Image img = Sample();
             img.RemoveIndexEntry("ta", 5);
             img.SetRightChild(img.Tree("t").root, 9999);
             img.AppendPage();
             img.Save(db);
         }},
        {"journal restores",
         [](const std::string &db) {
             Image sound = Sample(), damaged = Sample();
             damaged.PutBytes(sound.Tree("t").Leaf().pgno, 0, std::string(1024, '\0'));
             damaged.Save(db);
             sqlite2w::WriteJournal(db, sqlite2w::Journal::Restoring(sound.bytes, damaged.bytes).Encode());
         }},
        {"journal truncates",
         [](const std::string &db) {
             Sample().Save(db);
             sqlite2w::Journal j;
             j.dbPages = 3;
             sqlite2w::WriteJournal(db, j.Encode());
         }},
        {"journal garbage",
         [](const std::string &db) {
             Sample().Save(db);
             sqlite2w::WriteJournal(db, sqlite2w::PseudoRandomBytes(3000, 5));
         }},
        {"empty journal",
         [](const std::string &db) {
             Sample().Save(db);
             sqlite2w::WriteJournal(db, {});
         }},
        {"old format",
         [](const std::string &db) {
             Image img = Sample();
             img.SetFileFormat(2);
             img.Save(db);
         }},
        {"text file", [](const std::string &db) { WriteBytes(db, std::string("not a database\r\n")); }},
        {"zero bytes", [](const std::string &db) { WriteBytes(db, std::string()); }},
        {"missing file", [](const std::string &) {}},
    };
    for (auto &s : scenarios) {
        SCOPED_TRACE(s.name);
        ScratchDir dir;
        const std::string db = dir.File("a.db");
        s.make(db);
        // Let the clock move on, so that any write would show in the times.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const auto before = Snapshot(dir.Path());
        CheckFile(db);
        EXPECT_EQ(Snapshot(dir.Path()), before);
    }
}

// A file whose permissions allow reading only is checked all the same.
TEST(ReadOnly, ReadOnlyFileIsChecked) {
    ScratchDir dir;
    Image img = Sample();
    const auto extra = img.AppendPage();
    img.Save(dir.File("r.db"));
    fs::permissions(dir.File("r.db"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_EQ(CheckFile(dir.File("r.db")), Checked({TreeReport({"Page " + std::to_string(extra) + " is never used"})}));
}

} // namespace
