// What one file yields: error lines, log entries, events and engine calls.
#include <gtest/gtest.h>

#include <cstring>

#include "check_run.h"
#include "dialog_events.h"
#include "recording_dialog.h"
#include "recording_events.h"
#include "scripted_engine.h"
#include "test_files.h"
#include "tester.h"

namespace {

using Lines = std::vector<std::string>;
using scripted::Row;
using scripted::Script;

// One parameter of OneFileTest: the engine's script for f.db and everything one check of it must
// leave behind. Script is built with designated initializers, so any field a case leaves out keeps
// Script's default.
struct FileCase {
    const char *title;
    Script script;
    // The marks are replaced only once each by Expand, so an expected line may use each of {path}
    // and {log} at most once.
    Lines errorLines;      // {path} stands for the full path, {log} for the log's path
    std::string log;       // bytes of the check log afterwards
    Lines calls;           // engine calls, {path} for the full path
    std::string done = ""; // the DatabaseDone event, "" for "DatabaseDone f.db ok 0"
    friend void PrintTo(const FileCase &c, std::ostream *os) { *os << c.title; }
};

// Each case gets a freshly reset scripted engine and its own scratch folder, so the calls, counts
// and log bytes compared belong to that case alone.
class OneFileTest : public ::testing::TestWithParam<FileCase> {
protected:
    void SetUp() override { scripted::Reset(); }
    RecordingDialog dialog;
    ScratchDir dir;
    // Members are initialized in declaration order: dir must stay above logPath, or GetLogPath
    // would read the path of a ScratchDir not yet constructed.
    const std::string logPath = GetLogPath(dir.Path());
};

// Only the first occurrence of each mark is replaced, {path} before {log}. For example, with log
// "/s//vorlan.log", "f.db - 1 finding written to {log}" becomes "f.db - 1 finding written to
// /s//vorlan.log". The default empty log turns a stray {log} into nothing, which suits the call
// lists.
std::string Expand(std::string text, const std::string &path, const std::string &log = "") {
    for (const auto &[mark, value] : {std::pair<std::string, std::string>{"{path}", path}, {"{log}", log}})
        if (auto at = text.find(mark); at != std::string::npos) text.replace(at, mark.size(), value);
    return text;
}

// CheckDatabase is driven directly rather than through dialog.Run, so no search or progress
// framing lines appear. DispatchPending runs before any Result() read, so the lines the check
// posted are compared only after they have been delivered.
TEST_P(OneFileTest, YieldsItsLinesLogEventsAndCalls) {
    const FileCase &c = GetParam();
    const std::string path = dir / "f.db";
    scripted::SetScript(path, c.script);
    RecordingEvents events;
    CheckDatabase(path, "f.db", logPath, events);
    dialog.DispatchPending();

    Lines errors, calls;
    // The expected log path is spelled out with a doubled separator, as the posted lines name it,
    // rather than taken from logPath.
    for (const std::string &e : c.errorLines) errors.push_back(Expand(e, path, dir.Path() + "//vorlan.log"));
    for (const std::string &call : c.calls) calls.push_back(Expand(call, path));
    // An error line stands in the progress list first, then in the error list.
    Lines posted;
    // The pairs interleave line by line: two errors a and b are expected as P a, E a, P b, E b.
    // Two P lines followed by two E lines would fail.
    for (const std::string &e : errors) {
        posted.push_back("P " + e);
        posted.push_back("E " + e);
    }
    EXPECT_EQ(dialog.Result().posted, posted);
    EXPECT_EQ(dialog.Result().errors, errors);
    EXPECT_EQ(ReadBytes(dir / "vorlan.log"), c.log);
    // An empty expected log means the file must not exist at all. A check with nothing to log may
    // not even create an empty log.
    EXPECT_EQ(Exists(dir / "vorlan.log"), !c.log.empty());
    EXPECT_EQ(scripted::Calls(), calls);
    // The assert stops the test before back() is called on an empty list.
    ASSERT_FALSE(events.events.empty());
    EXPECT_EQ(events.events.back(), c.done.empty() ? "DatabaseDone f.db ok 0" : c.done);

    // Each case must also balance the engine's resources. Every text handed out must be freed
    // exactly once, every handle opened must be closed, and no row callback may return non-zero.
    const scripted::Counts &n = scripted::GetCounts();
    EXPECT_EQ(n.textsFreed, n.textsHandedOut);
    EXPECT_EQ(scripted::OutstandingTexts(), 0);
    EXPECT_EQ(n.badFrees, 0);
    EXPECT_EQ(n.handlesClosed, n.handlesOpened);
    EXPECT_EQ(n.badCloses, 0);
    EXPECT_EQ(n.callbackResultsNonZero, 0);
}

// The header that starts each logged finding. Every finding's record is kRecord, then the row text
// with each line feed as CR LF, then a blank line. This is the same shape LogRecord builds for the
// whole-run tests.
const std::string kRecord = "Checking f.db\r\n------------------\r\n";

// Error text from the engine is freed, which is the extra "freemem" call. The "without_text" cases
// have nothing to free, so that call is absent. Rows that are exactly "ok" are skipped: {"first"},
// {"ok"}, {"second"} gives 2 findings. The last number of DatabaseDone is the count of findings
// logged.
INSTANTIATE_TEST_SUITE_P(
    WhatOneFileYields, OneFileTest,
    ::testing::Values(FileCase{"open_fails_with_text",
                               {.openOk = false, .openError = "file is encrypted or is not a database"},
                               {"f.db - file is encrypted or is not a database"},
                               "",
                               {"open {path}", "freemem"},
                               "DatabaseDone f.db error 0"},
                      FileCase{"open_fails_without_text",
                               {.openOk = false},
                               {"ERROR Opening {path}"},
                               "",
                               {"open {path}"},
                               "DatabaseDone f.db error 0"},
                      FileCase{"only_ok", {}, {}, "", {"open {path}", "exec f.db", "close"}},
                      FileCase{"one_finding",
                               {.rows = {{"Page 4 is never used"}}},
                               {"f.db - 1 finding written to {log}"},
                               kRecord + "Page 4 is never used\r\n\r\n",
                               {"open {path}", "exec f.db", "close"},
                               "DatabaseDone f.db findings 1"},
                      FileCase{"findings",
                               {.rows = {{"first"}, {"ok"}, {"second"}}},
                               {"f.db - 2 findings written to {log}"},
                               kRecord + "first\r\n\r\n" + kRecord + "second\r\n\r\n",
                               {"open {path}", "exec f.db", "close"},
                               "DatabaseDone f.db findings 2"},
                      // The findings line comes before the failed statement's line.
                      FileCase{"statement_fails_after_findings",
                               {.rows = {{"*** in database main ***\nPage 4 is never used"}},
                                .execError = "database disk image is malformed",
                                .execRc = 11},
                               {"f.db - 1 finding written to {log}", "f.db - database disk image is malformed"},
                               kRecord + "*** in database main ***\r\nPage 4 is never used\r\n\r\n" +
                                   "f.db - database disk image is malformed\r\n",
                               {"open {path}", "exec f.db", "freemem", "close"},
                               "DatabaseDone f.db error 1"},
                      FileCase{"statement_fails_without_findings",
                               {.rows = {}, .execError = "database disk image is malformed", .execRc = 11},
                               {"f.db - database disk image is malformed"},
                               "f.db - database disk image is malformed\r\n",
                               {"open {path}", "exec f.db", "freemem", "close"},
                               "DatabaseDone f.db error 0"},
                      // Not checked, so never taken for sound: said and logged like a failure with a message.
                      FileCase{"statement_fails_without_text",
                               {.rows = {}, .execRc = 11},
                               {"f.db - the check did not complete (the engine gave error code 11 and no message)"},
                               "f.db - the check did not complete (the engine gave error code 11 and no message)\r\n",
                               {"open {path}", "exec f.db", "close"},
                               "DatabaseDone f.db error 0"}),
    [](const auto &info) { return std::string(info.param.title); });

// The callback's judgement of single rows.
const Lines kOneFinding = {"f.db - 1 finding written to {log}"};
// The calls of a check that opens, runs and closes with no error text to free.
const Lines kChecked = {"open {path}", "exec f.db", "close"};
const std::string kOneFindingDone = "DatabaseDone f.db findings 1";

// Only a lone first column reading exactly "ok" counts as sound. "OK", "ok ", "ok\n", "" and NULL
// are each one finding. A value's own line feed becomes CR LF in the log, so "ok\n" ends in three
// CR LFs. Rows with two columns or none yield neither lines nor log.
INSTANTIATE_TEST_SUITE_P(
    RowJudgement, OneFileTest,
    ::testing::Values(
        FileCase{"upper_case_OK", {.rows = {{"OK"}}}, kOneFinding, kRecord + "OK\r\n\r\n", kChecked, kOneFindingDone},
        FileCase{"ok_and_blank", {.rows = {{"ok "}}}, kOneFinding, kRecord + "ok \r\n\r\n", kChecked, kOneFindingDone},
        FileCase{"ok_and_line_feed",
                 {.rows = {{"ok\n"}}},
                 kOneFinding,
                 kRecord + "ok\r\n\r\n\r\n",
                 kChecked,
                 kOneFindingDone},
        FileCase{"empty_text", {.rows = {{""}}}, kOneFinding, kRecord + "\r\n\r\n", kChecked, kOneFindingDone},
        // A row without a value is never taken for "ok": it is recorded as NULL.
        FileCase{"null_first_value",
                 {.rows = {Row{std::nullopt}}},
                 kOneFinding,
                 kRecord + "NULL\r\n\r\n",
                 kChecked,
                 kOneFindingDone},
        FileCase{"no_values_array",
                 {.rows = {{"bad"}}, .nullValuesArray = true},
                 kOneFinding,
                 kRecord + "NULL\r\n\r\n",
                 kChecked,
                 kOneFindingDone},
        FileCase{"two_columns_ignored", {.rows = {{"bad", "worse"}, {std::nullopt, "x"}}}, {}, "", kChecked},
        FileCase{"no_columns_ignored", {.rows = {Row{}}}, {}, "", kChecked}),
    [](const auto &info) { return std::string(info.param.title); });

// One parameter of LockedDatabaseTest: how often the engine is locked, how many runs the front end
// grants, and what must result.
struct LockCase {
    const char *title;
    Script script;
    int retriesAllowed; // 0: none, as in the dialog
    Lines errorLines;
    std::string log;
    Lines calls;
    std::size_t refusalsSeen; // RetryLocked calls
    Lines findingsSeen;
    std::string done;
    friend void PrintTo(const LockCase &c, std::ostream *os) { *os << c.title; }
};

// Joins call lists in order. It spells out the calls of repeated attempts, e.g. two refused
// attempts followed by a full check.
Lines Concat(std::initializer_list<Lines> parts) {
    Lines all;
    for (const Lines &part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}
// A refused attempt's calls: the lock message is freed and the handle closed before any retry.
const Lines kRefused = {"open {path}", "exec f.db", "freemem", "close"};
const std::string kLockedLine = "f.db - database is locked";

class LockedDatabaseTest : public ::testing::TestWithParam<LockCase> {
protected:
    void SetUp() override { scripted::Reset(); }
    RecordingDialog dialog;
    ScratchDir dir;
    const std::string logPath = GetLogPath(dir.Path());
};

// A check refused by another program's lock: the dialog reports it at once;
// a front end may have it run again, and a check that then gets through
// leaves exactly what an unrefused one would.
TEST_P(LockedDatabaseTest, IsReportedOrRunAgain) {
    const LockCase &c = GetParam();
    const std::string path = dir / "f.db";
    scripted::SetScript(path, c.script);
    // RetryLocked is asked on every refusal, including the last one it declines. With 2 retries
    // allowed and 9 locked opens there are 3 attempts and 3 waits. With 0 allowed there is 1
    // attempt and 1 wait.
    RecordingEvents events(c.retriesAllowed);
    CheckDatabase(path, "f.db", logPath, events);
    dialog.DispatchPending();

    Lines errors;
    for (const std::string &e : c.errorLines) errors.push_back(Expand(e, path, dir.Path() + "//vorlan.log"));
    EXPECT_EQ(dialog.Result().errors, errors);
    EXPECT_EQ(ReadBytes(dir / "vorlan.log"), c.log);
    Lines calls;
    for (const std::string &call : c.calls) calls.push_back(Expand(call, path));
    EXPECT_EQ(scripted::Calls(), calls);
    EXPECT_EQ(scripted::OutstandingTexts(), 0);
    EXPECT_EQ(scripted::GetCounts().handlesClosed, scripted::GetCounts().handlesOpened);
    EXPECT_EQ(events.waits.size(), c.refusalsSeen);
    // Counted from the first refusal of this database.
    for (std::size_t i = 0; i < events.waits.size(); ++i) {
        // The first refusal's elapsed time is exactly zero. Each later one may be no shorter than
        // the one before.
        if (i == 0) {
            EXPECT_EQ(events.waits[i].count(), 0);
        } else {
            EXPECT_GE(events.waits[i], events.waits[i - 1]);
        }
    }
    // The "Finding " prefix is 8 characters long. A check that got through after refusals must
    // report each finding once.
    Lines findings;
    for (const std::string &e : events.events)
        if (e.rfind("Finding ", 0) == 0) findings.push_back(e.substr(8));
    EXPECT_EQ(findings, c.findingsSeen);
    // However many attempts were made, exactly one result is reported for the database.
    ASSERT_EQ(events.results.size(), 1u);
    EXPECT_EQ(events.results[0].fullPath, path);
    EXPECT_EQ(events.events.back(), c.done);
}

// In refused_after_a_row the lock comes from the statement after a row was logged. Though 5
// retries are allowed, RetryLocked is never asked, the check runs once, and it ends as "error 1"
// rather than "locked".
INSTANTIATE_TEST_SUITE_P(Cases, LockedDatabaseTest,
                         ::testing::Values(LockCase{"dialog_reports_the_lock",
                                                    {.lockedOpens = 1},
                                                    0,
                                                    {kLockedLine},
                                                    kLockedLine + "\r\n",
                                                    kRefused,
                                                    1,
                                                    {},
                                                    "DatabaseDone f.db locked 0"},
                                           LockCase{"free_after_two_refusals",
                                                    {.rows = {{"first"}, {"ok"}}, .lockedOpens = 2},
                                                    5,
                                                    {"f.db - 1 finding written to {log}"},
                                                    kRecord + "first\r\n\r\n",
                                                    Concat({kRefused, kRefused, kChecked}),
                                                    2,
                                                    {"first"},
                                                    "DatabaseDone f.db findings 1"},
                                           LockCase{"still_held_when_the_front_end_gives_up",
                                                    {.rows = {{"first"}}, .lockedOpens = 9},
                                                    2,
                                                    {kLockedLine},
                                                    kLockedLine + "\r\n",
                                                    Concat({kRefused, kRefused, kRefused}),
                                                    3,
                                                    {},
                                                    "DatabaseDone f.db locked 0"},
                                           // The engine refuses before the first row; a refusal after rows is
                                           // never run again, lest its findings be written twice.
                                           LockCase{
                                               "refused_after_a_row",
                                               {.rows = {{"first"}}, .execError = "database is locked", .execRc = 5},
                                               5,
                                               {"f.db - 1 finding written to {log}", kLockedLine},
                                               kRecord + "first\r\n\r\n" + kLockedLine + "\r\n",
                                               kRefused,
                                               0,
                                               {"first"},
                                               "DatabaseDone f.db error 1"}),
                         [](const auto &info) { return std::string(info.param.title); });

// Uses the real DialogEvents with no live dialog. The failing open hands out one error text, and
// it must still be freed exactly once.
TEST(StatusLines, AreReleasedWhenThePostFails) {
    // A closed window takes no posts; the sanitizer build's leak check shows
    // a line that was not released.
    RecordingDialog dialog;
    ScratchDir dir;
    { RecordingDialog closed; } // g_dialog now null: every post fails
    scripted::Reset();
    scripted::SetScript(dir / "f.db", {.openOk = false, .openError = "gone"});
    DialogEvents events;
    CheckDatabase(dir / "f.db", "f.db", GetLogPath(dir.Path()), events);
    PostProgressLine("lost");
    EXPECT_EQ(scripted::GetCounts().textsFreed, 1);
}

} // namespace
