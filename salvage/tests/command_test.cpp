// The program tarno-dbsalvage run as a user runs it: what it refuses (and
// that it then touches nothing), its exit statuses, its report, and that
// the source is never written.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>

#include "child_process.h"
#include "file_bytes.h"
#include "held_database.h"
#include "json_reader.h"
#include "salvage_test_support.h"
#include "sqlite2_writer.h"

using namespace salvagetest;
namespace fs = std::filesystem;

namespace {

// Runs the built program as a child process with these arguments, giving its exit status, standard
// output and standard error.
ChildResult Salvage(const std::vector<std::string> &arguments) { return RunChild(TARNO_DBSALVAGE_EXE, arguments); }

using testkit::FolderFiles;

// Table t has integer key id, a text name and index t_name, with 50 rows. When damaged, row 7's
// entry is left out of t_name. The check of the source reports this, while the copy still has all
// 50 rows because its index is rebuilt.
sqlite2w::Image Sample(bool damaged) {
    sqlite2w::Database db;
    db.CreateTable({"t", {{"id", "INTEGER", true}, {"name", "TEXT"}}});
    db.CreateIndex({"t_name", "t", {"name"}});
    for (int i = 1; i <= 50; ++i) db.Insert("t", {i, "name " + std::to_string(i)});
    if (damaged) db.OmitIndexEntry("t_name", 7);
    return db.Build();
}

// Each case must exit with status 2, name its reason on standard error, print nothing on standard
// output, and leave the folder's files as they were.
TEST(Command, RefusesAndTouchesNothing) {
    ScratchDir dir;
    const std::string source = dir.File("source.db"), target = dir.File("target.db");
    Sample(false).Save(source);
    fs::create_directory(dir.Path() / "folder");
    WriteFile(dir.File("taken.db"), "x");
    // The journal beside stale.db is what makes stale.db unusable as a TARGET.
    WriteFile(dir.File("stale.db-journal"), "journal");
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    } cases[] = {
        {{source, dir.File("taken.db")}, "exists; it is never replaced"},
        {{source, source}, "exists; it is never replaced"},
        {{source, source + "-journal"}, "names the journal of SOURCE"},
        {{source, dir.File("stale.db")}, "lies beside TARGET"},
        {{dir.File("missing.db"), target}, "does not exist"},
        {{dir.File("folder"), target}, "is not a file"},
        {{source, dir.File("no/such/folder.db")}, "does not exist"},
        {{"--sql", dir.File("taken.db"), source, target}, "FILE"},
        {{"--sql", target, source, target}, "names TARGET"},
        {{"--frobnicate", source, target}, "unknown option"},
        {{source}, "SOURCE and TARGET are needed"},
        {{"--sql"}, "--sql needs a FILE"},
        {{"--wait", "soon", source, target}, "--wait needs a number of seconds from 0 to 86400, not 'soon'"},
        {{source, target, "--wait"}, "--wait needs a number of seconds"},
    };
    // Taken once, after the setup. So a file left by any case also fails every later case.
    const auto before = FolderFiles(dir.Path());
    for (const Case &c : cases) {
        const ChildResult r = Salvage(c.arguments);
        EXPECT_EQ(r.exitStatus, 2) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(FolderFiles(dir.Path()), before) << c.message;
    }
}

// Three sources give the three exit statuses: 0 for a sound source, 1 when the check of the source
// has findings, and 4 when the source is not a database.
TEST(Command, ExitStatusesAndTheReport) {
    ScratchDir dir;
    const std::string sound = dir.File("sound.db"), damaged = dir.File("damaged.db"), text = dir.File("text.db");
    Sample(false).Save(sound);
    Sample(true).Save(damaged);
    // 2048 bytes of 'x': a file that cannot be read as a database.
    WriteFile(text, std::string(2048, 'x'));

    ChildResult r = Salvage({sound, dir.File("a.db")});
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(r.err, "tarno-dbsalvage: " + sound + " -> " + dir.File("a.db") +
                         "\n  table t: 50 rows salvaged, 0 pages unreadable, 0 rows unreadable, 0 rows to "
                         "lost_and_found, 1 index rebuilt\ncheck of " +
                         sound + ": ok\n");
    EXPECT_EQ(CheckRows(dir.File("a.db")), std::vector<std::string>{"ok"});

    r = Salvage({damaged, dir.File("b.db")});
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_NE(r.err.find("check of " + damaged +
                         ": findings\n    rowid 7 missing from index t_name\n    "
                         "wrong # of entries in index t_name\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(CheckRows(dir.File("b.db")), std::vector<std::string>{"ok"});
    // Row 7 is still in the copy, although the source's index lacked it.
    EXPECT_EQ(ReadThroughEngine(dir.File("b.db")).tables.at("t").size(), 50u);

    r = Salvage({text, dir.File("c.db")});
    EXPECT_EQ(r.exitStatus, 4);
    EXPECT_NE(r.err.find("SOURCE cannot be read: file is encrypted or is not a database"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir.File("c.db")));
    // sound.db, damaged.db, text.db, a.db and b.db: no c.db and no leftover scratch file.
    EXPECT_EQ(FolderFiles(dir.Path()).size(), 5u); // the three sources, a.db, b.db: nothing half made
}

// With --json, the report goes to standard output as one JSON object and a newline, and standard
// error stays empty. The check holds the two findings of the damaged index. The lost_and_found
// table is null because no row was lost.
TEST(Command, JsonReportOnStandardOutput) {
    ScratchDir dir;
    Sample(true).Save(dir.File("s.db"));
    const ChildResult r = Salvage({"--json", dir.File("s.db"), dir.File("t.db")});
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_EQ(r.err, "");
    ASSERT_FALSE(r.out.empty());
    EXPECT_EQ(r.out.back(), '\n');
    std::string error;
    const std::optional<JsonValue> v = ParseJson(r.out.substr(0, r.out.size() - 1), error);
    ASSERT_TRUE(v) << error;
    EXPECT_EQ((*v)["target"].Bytes(), dir.File("t.db"));
    EXPECT_TRUE((*v)["written"].boolean);
    EXPECT_EQ((*v)["tables"].items.at(0)["name"].Bytes(), "t");
    EXPECT_EQ((*v)["tables"].items.at(0)["rows_salvaged"].Integer(), 50);
    EXPECT_EQ((*v)["tables"].items.at(0)["indices_rebuilt"].Integer(), 1);
    EXPECT_EQ((*v)["lost_and_found"]["table"].kind, JsonValue::Kind::Null);
    EXPECT_EQ((*v)["check"]["status"].Bytes(), "findings");
    EXPECT_EQ((*v)["check"]["rows"].items.size(), 2u);
    EXPECT_EQ((*v)["exit"].Integer(), 1);
}

// A source that another program holds: without --wait, or when the holder
// keeps it past the wait, nothing is written and the exit status is 4; with
// a wait that outlasts the holder, the copy is the one a free source gives.
TEST(Command, HeldSourceIsTriedAgainForTheWait) {
    ScratchDir dir;
    const std::string source = dir.File("s.db");
    Sample(true).Save(source);
    const std::string bytes = ReadFile(source);
    {
        HeldDatabase held(source, 600000);
        ASSERT_TRUE(held.Held());
        // One run without --wait and one with a half-second wait; both must fail the same way.
        const ChildResult now = Salvage({"--no-progress", source, dir.File("t.db")});
        const auto started = std::chrono::steady_clock::now();
        const ChildResult waited = Salvage({"--wait", "0.5", source, dir.File("t.db")});
        // The waiting run takes at least the half second it was given.
        EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(500));
        for (const ChildResult &r : {now, waited}) {
            EXPECT_EQ(r.exitStatus, 4);
            EXPECT_EQ(r.err, "tarno-dbsalvage: " + source + " -> " + dir.File("t.db") +
                                 " (not written)\n  SOURCE cannot be read: database is locked\ncheck of " + source +
                                 ": findings\n  the check stopped: database is locked\n");
        }
        // Only the source is left in the folder, with its bytes unchanged.
        EXPECT_EQ(FolderFiles(dir.Path()), (std::map<std::string, std::string>{{"s.db", bytes}}));
    }
    // A run on the free source, kept for comparison with the run that waited.
    const ChildResult free = Salvage({source, dir.File("free.db")});
    HeldDatabase held(source, 1000);
    ASSERT_TRUE(held.Held());
    // The wait of 60 seconds outlasts this holder, so the run goes ahead once the hold ends.
    const ChildResult waited = Salvage({"--wait", "60", source, dir.File("t.db")});
    EXPECT_EQ(held.WaitReleased(), 0);
    EXPECT_EQ(waited.exitStatus, 1) << waited.err;
    // The first line of the report names the target, which differs between the runs, so only the
    // lines after it are compared.
    EXPECT_EQ(waited.err.substr(waited.err.find('\n')), free.err.substr(free.err.find('\n')));
    EXPECT_EQ(ReadFile(dir.File("t.db")), ReadFile(dir.File("free.db")));
    EXPECT_EQ(ReadFile(source), bytes);
}

// A source with a hot journal beside it: the copy holds the rolled-back
// content; neither file changes, no file is added beside them.
TEST(Command, SourceAndItsJournalAreNeverWritten) {
    // The source holds one row "after". Its journal restores the 40 "before" rows, so a copy of
    // the rolled-back content has 40 rows.
    ScratchDir dir;
    sqlite2w::Database db;
    db.CreateTable({"t", {{"v", "TEXT"}}});
    for (int i = 0; i < 40; ++i) db.Insert("t", {"before " + std::to_string(i)});
    const sqlite2w::Image original = db.Build();
    for (int i = 1; i <= 40; ++i) db.DeleteRow("t", i);
    db.Insert("t", {"after"});
    const sqlite2w::Image changed = db.Build();
    fs::create_directory(dir.Path() / "src");
    const std::string source = (dir.Path() / "src" / "s.db").string();
    changed.Save(source);
    sqlite2w::WriteJournal(source, sqlite2w::Journal::Restoring(original.bytes, changed.bytes).Encode());
    const auto before = FolderFiles(dir.Path() / "src");
    const ChildResult r = Salvage({source, dir.File("t.db")});
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    // The folder of the source keeps the same files and bytes: the journal is neither played into
    // the source nor removed, and nothing is added beside them.
    EXPECT_EQ(FolderFiles(dir.Path() / "src"), before);
    EXPECT_EQ(ReadThroughEngine(dir.File("t.db")).tables.at("t").size(), 40u);
}

} // namespace
