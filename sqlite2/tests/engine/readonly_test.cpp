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
    // Fills the folder; returns the path to check.
    std::function<std::string(const ScratchDir &)> make;
};

TEST(ReadOnly, FolderUnchangedAfterTheCheck) {
    const std::vector<Scenario> scenarios = {
        {"sound",
         [](const ScratchDir &d) {
             Sample().Save(d.File("a.db"));
             return d.File("a.db");
         }},
        {"damaged",
         [](const ScratchDir &d) {
             Image img = Sample();
             img.RemoveIndexEntry("ta", 5);
             img.SetRightChild(img.Tree("t").root, 9999);
             img.AppendPage();
             img.Save(d.File("a.db"));
             return d.File("a.db");
         }},
        {"journal restores",
         [](const ScratchDir &d) {
             Image sound = Sample(), damaged = Sample();
             damaged.PutBytes(sound.Tree("t").Leaf().pgno, 0, std::string(1024, '\0'));
             damaged.Save(d.File("a.db"));
             sqlite2w::WriteJournal(d.File("a.db"), sqlite2w::Journal::Restoring(sound.bytes, damaged.bytes).Encode());
             return d.File("a.db");
         }},
        {"journal truncates",
         [](const ScratchDir &d) {
             Sample().Save(d.File("a.db"));
             sqlite2w::Journal j;
             j.dbPages = 3;
             sqlite2w::WriteJournal(d.File("a.db"), j.Encode());
             return d.File("a.db");
         }},
        {"journal garbage",
         [](const ScratchDir &d) {
             Sample().Save(d.File("a.db"));
             sqlite2w::WriteJournal(d.File("a.db"), sqlite2w::PseudoRandomBytes(3000, 5));
             return d.File("a.db");
         }},
        {"empty journal",
         [](const ScratchDir &d) {
             Sample().Save(d.File("a.db"));
             sqlite2w::WriteJournal(d.File("a.db"), {});
             return d.File("a.db");
         }},
        {"old format",
         [](const ScratchDir &d) {
             Image img = Sample();
             img.SetFileFormat(2);
             img.Save(d.File("a.db"));
             return d.File("a.db");
         }},
        {"text file",
         [](const ScratchDir &d) {
             WriteBytes(d.File("a.db"), std::string("not a database\r\n"));
             return d.File("a.db");
         }},
        {"zero bytes",
         [](const ScratchDir &d) {
             WriteBytes(d.File("a.db"), std::string());
             return d.File("a.db");
         }},
        {"missing file", [](const ScratchDir &d) { return d.File("absent.db"); }},
    };
    for (auto &s : scenarios) {
        SCOPED_TRACE(s.name);
        ScratchDir dir;
        const std::string path = s.make(dir);
        // Let the clock move on, so that any write would show in the times.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const auto before = Snapshot(dir.Path());
        const Outcome o = CheckFile(path);
        EXPECT_EQ(Snapshot(dir.Path()), before);
        (void)o;
    }
}

// A file whose permissions allow reading only is checked all the same.
TEST(ReadOnly, ReadOnlyFileIsChecked) {
    ScratchDir dir;
    Image img = Sample();
    const auto extra = img.AppendPage();
    img.Save(dir.File("r.db"));
    fs::permissions(dir.File("r.db"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_EQ(CheckFile(dir.File("r.db")), Checked({PartA({"Page " + std::to_string(extra) + " is never used"})}));
}

} // namespace
