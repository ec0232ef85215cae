// The check log on disk, byte for byte.
#include <gtest/gtest.h>

#include <cstring>

#include "check_run.h"
#include "recording_events.h"
#include "recording_dialog.h"
#include "scripted_engine.h"
#include "test_files.h"
#include "tester.h"

namespace {

using Lines = std::vector<std::string>;
using scripted::Script;

// Each test gets a fresh scratch directory, typed into the dialog as the database directory, and a
// reset scripted engine, so scripts of one test never carry into the next.
class CheckLogTest : public ::testing::Test {
protected:
    void SetUp() override { scripted::Reset(); }
    std::string Log() const { return ReadBytes(dir / "vorlan.log"); }
    // The log's path spelled as the run spells it in its lines: the typed text, then two slashes
    // and the file name.
    std::string LogPathOnDisk() const { return dir.Path() + "//vorlan.log"; }
    void Run() { ASSERT_TRUE(dialog.Run(dir.Path())); }
    RecordingDialog dialog;
    ScratchDir dir;
};

// The exact bytes one finding adds, all with CR LF ends: a header naming the database, a dash
// rule, the finding and a blank line. For example, Record("alpha.db", "R") is "Checking
// alpha.db\r\n------------------\r\nR\r\n\r\n".
std::string Record(const std::string &name, const std::string &finding) {
    return "Checking " + name + "\r\n------------------\r\n" + finding + "\r\n\r\n";
}

// Scripted databases, checked in name order, and the log they leave.
struct LogCase {
    // Names the instantiation. PrintTo prints only this, so failure output stays short.
    const char *title;
    std::vector<std::pair<std::string, Script>> databases;
    std::string log;
    // Expected error-list lines; "{log}" stands for the log's path, which is known only once the
    // scratch directory exists.
    Lines errors;
    friend void PrintTo(const LogCase &c, std::ostream *os) { *os << c.title; }
};

class LogOfARun : public ::testing::TestWithParam<LogCase> {
protected:
    void SetUp() override { scripted::Reset(); }
    RecordingDialog dialog;
    ScratchDir dir;
};

TEST_P(LogOfARun, HoldsEachEntryInOrderOnLinesOfItsOwn) {
    const LogCase &c = GetParam();
    // Each database is created as an empty file and scripted. The run, not the vector, decides the
    // order, and it checks in name order.
    for (const auto &[name, script] : c.databases) {
        WriteBytes(dir / name, "");
        scripted::SetScript(dir / name, script);
    }
    ASSERT_TRUE(dialog.Run(dir.Path()));
    EXPECT_EQ(ReadBytes(dir / "vorlan.log"), c.log);
    Lines errors;
    for (std::string e : c.errors) {
        // Only the first "{log}" of a line is replaced; 5 is the length of "{log}".
        if (auto at = e.find("{log}"); at != std::string::npos) e.replace(at, 5, dir.Path() + "//vorlan.log");
        errors.push_back(e);
    }
    EXPECT_EQ(dialog.Result().errors, errors);
}

// A failed statement leaves a single "name - message" line in the log, while each finding leaves a
// full record. In the third case, three findings of one database give three records but only one
// summary line, with the plural count 3.
INSTANTIATE_TEST_SUITE_P(
    Entries, LogOfARun,
    ::testing::Values(LogCase{"a_finding_then_a_failed_statement",
                              {{"alpha.db", {.rows = {{"R"}}}},
                               {"beta.db", {.rows = {}, .execError = "M", .execRc = 1}}},
                              Record("alpha.db", "R") + "beta.db - M\r\n",
                              {"alpha.db - 1 finding written to {log}", "beta.db - M"}},
                      LogCase{"error_entries_then_a_record",
                              {{"a.db", {.rows = {}, .execError = "first"}},
                               {"b.db", {.rows = {}, .execError = "second"}},
                               {"c.db", {.rows = {{"x"}}}}},
                              "a.db - first\r\nb.db - second\r\n" + Record("c.db", "x"),
                              {"a.db - first", "b.db - second", "c.db - 1 finding written to {log}"}},
                      LogCase{"each_finding_a_record_of_its_own_in_row_order",
                              {{"orders.db", {.rows = {{"one"}, {"two"}, {"three"}}}}},
                              Record("orders.db", "one") + Record("orders.db", "two") + Record("orders.db", "three"),
                              {"orders.db - 3 findings written to {log}"}}),
    [](const auto &info) { return std::string(info.param.title); });

// Finding texts reach the log unchanged apart from line ends. A bare LF becomes CR LF, while an
// existing CR LF gains a CR ("\r\r\n"). The percent signs in the name and in "100%s %d %n" stay
// literal, so no text is used as a format string.
TEST_F(CheckLogTest, TextsAreWrittenByteForByte) {
    const std::string name = "100% s\xe9.db";
    WriteBytes(dir / name, "");
    scripted::SetScript(
        dir / name,
        {.rows = {{"*** in database main ***\nPage 5 is never used"}, {"cr lf\r\ninside"}, {"100%s %d %n"}}});
    Run();
    EXPECT_EQ(Log(), "Checking " + name +
                         "\r\n------------------\r\n*** in database main ***\r\nPage 5 is never used\r\n\r\n" +
                         "Checking " + name + "\r\n------------------\r\ncr lf\r\r\ninside\r\n\r\n" + "Checking " +
                         name + "\r\n------------------\r\n100%s %d %n\r\n\r\n");
}

TEST_F(CheckLogTest, GoesToTheTypedDirectoryNotTheDatabaseFolder) {
    MakeDir(dir / "_database");
    WriteBytes(dir / "_database" + kSep + "a.db", "");
    scripted::SetScript(dir / "_database" + kSep + "a.db", {.rows = {{"bad"}}});
    Run();
    // The record names the database by its bare name, without the _database folder.
    EXPECT_EQ(Log(), "Checking a.db\r\n------------------\r\nbad\r\n\r\n");
    EXPECT_FALSE(Exists(dir / "_database" + kSep + "vorlan.log"));
}

// The earlier log is deleted at the start even though this run then writes nothing. An open
// failure is an error line but no log entry, so no file remains.
TEST_F(CheckLogTest, ARunThatLogsNothingLeavesNoLog) {
    WriteBytes(dir / "vorlan.log", "from an earlier run\r\n");
    WriteBytes(dir / "sound.db", "");
    WriteBytes(dir / "unopenable.db", "");
    scripted::SetScript(dir / "unopenable.db", {.openOk = false});
    Run();
    EXPECT_FALSE(Exists(dir / "vorlan.log"));
    EXPECT_EQ(dialog.Result().errors, (Lines{"ERROR Opening " + (dir / "unopenable.db")}));
}

// A folder in the log's place makes both the delete and every append fail. Each database then gets
// at most one "findings not written" line: b.db has three findings and one line. c.db has no rows,
// but its failed statement's entry fails too, which sets the same flag. sound.db writes nothing
// and gets no line.
TEST_F(CheckLogTest, ALogThatCannotBeDeletedOrWrittenIsReportedOncePerDatabase) {
    // A folder in the log's place can be neither deleted as a file nor
    // opened for appending, whoever runs the test.
    MakeDir(dir / "vorlan.log");
    WriteBytes(dir / "vorlan.log" + kSep + "keep", "old");
    for (const char *name : {"a.db", "b.db", "c.db", "sound.db"}) WriteBytes(dir / name, "");
    scripted::SetScript(dir / "a.db", {.rows = {{"finding"}}, .execError = "failed"});
    scripted::SetScript(dir / "b.db", {.rows = {{"one"}, {"two"}, {"three"}}});
    scripted::SetScript(dir / "c.db", {.rows = {}, .execError = "locked"});
    Run();
    const std::string log = LogPathOnDisk();
    const std::string oldLog = log + " - the previous check log could not be deleted; its old entries are still there";
    // The folder's contents survive: the run removes no directory standing in the log's place.
    EXPECT_EQ(ReadBytes(dir / "vorlan.log" + kSep + "keep"), "old");
    // Each database's line about its findings comes before its failed statement's.
    EXPECT_EQ(dialog.Result().progress,
              (Lines{"Test Starting", oldLog, "Searching - " + dir.Path(), "testing a.db",
                     "a.db - findings not written to " + log, "a.db - failed", "testing b.db",
                     "b.db - findings not written to " + log, "testing c.db", "c.db - findings not written to " + log,
                     "c.db - locked", "testing sound.db", "Test Completed"}));
    EXPECT_EQ(dialog.Result().errors, (Lines{oldLog, "a.db - findings not written to " + log, "a.db - failed",
                                             "b.db - findings not written to " + log,
                                             "c.db - findings not written to " + log, "c.db - locked"}));
}

// The first run, with no log present, gives no deletion error. Before the second run an old log is
// planted; it is deleted before the first entry, so only the new record remains.
TEST_F(CheckLogTest, AMissingLogIsNoErrorAndADeletedOneIsGoneBeforeTheFirstEntry) {
    WriteBytes(dir / "a.db", "");
    scripted::SetScript(dir / "a.db", {.rows = {{"new"}}});
    const Lines findingsLine{"a.db - 1 finding written to " + LogPathOnDisk()};
    Run(); // no log yet
    EXPECT_EQ(dialog.Result().errors, findingsLine);
    WriteBytes(dir / "vorlan.log", "Checking old.db\r\n------------------\r\nold\r\n\r\n");
    Run();
    EXPECT_EQ(dialog.Result().errors, findingsLine);
    EXPECT_EQ(Log(), "Checking a.db\r\n------------------\r\nnew\r\n\r\n");
}

// GetLogPath appends "//vorlan.log" to the typed text as it stands. It does not look for a
// trailing separator, so "d:\\tarno\\" gets both slashes after its backslash and an empty text
// gives "//vorlan.log".
TEST(LogPath, IsTheTypedTextAndTwoSlashes) {
    const struct {
        const char *typed;
        const char *path;
    } cases[] = {{"d:\\tarno", "d:\\tarno//vorlan.log"},
                 {"d:\\tarno\\", "d:\\tarno\\//vorlan.log"},
                 {"", "//vorlan.log"},
                 {"/srv/tarno", "/srv/tarno//vorlan.log"}};
    for (const auto &c : cases) EXPECT_EQ(GetLogPath(c.typed), c.path);
}

TEST_F(CheckLogTest, AppendsBehindWhatIsAlreadyThere) {
    WriteBytes(dir / "vorlan.log", "kept\r\n");
    const std::string logPath = GetLogPath(dir.Path());
    // An error entry is one line ended by CR LF; both writers append after the existing
    // "kept\r\n".
    EXPECT_TRUE(AppendToLog(logPath, "x - y"));
    EXPECT_TRUE(AppendCheckRecord(logPath, "f.db", "z"));
    EXPECT_EQ(Log(), "kept\r\nx - y\r\nChecking f.db\r\n------------------\r\nz\r\n\r\n");
    RecordingEvents events;
    // Deleting an existing log reports no event at all; only a log that cannot be deleted is an
    // error.
    DeleteLog(logPath, events);
    EXPECT_TRUE(events.events.empty());
    EXPECT_FALSE(Exists(dir / "vorlan.log"));
}

// Log targets that take no entry: a folder in the log's place cannot be
// opened for appending; on a full disk the open succeeds and the entry is
// lost when it goes out.
TEST_F(CheckLogTest, AnEntryThatDoesNotReachTheFileIsNotWritten) {
    // The full_disk target exists only on Linux. There, /dev/full accepts the open but fails every
    // write with a no-space error, so the entry is lost only when the data goes out.
    const struct {
        const char *title;
        void (*make)(const std::string &logPath);
    } targets[] = {
        {"folder", [](const std::string &logPath) { MakeDir(logPath); }},
#ifdef __linux__
        {"full_disk", [](const std::string &logPath) { std::filesystem::create_symlink("/dev/full", logPath); }},
#endif
    };
    for (const auto &target : targets) {
        // SCOPED_TRACE labels each failure with its target. Each target also gets its own scratch
        // directory, so the two do not meet.
        SCOPED_TRACE(target.title);
        ScratchDir typed;
        target.make(typed / "vorlan.log");
        // Both writers must report false on a failure, not take a successful open for a written
        // entry.
        EXPECT_FALSE(AppendToLog(GetLogPath(typed.Path()), "x - y"));
        EXPECT_FALSE(AppendCheckRecord(GetLogPath(typed.Path()), "f.db", "z"));
    }
}

} // namespace
