// What one file yields: error lines, log entries and engine calls.
#include <gtest/gtest.h>

#include <cstring>

#include "check_run.h"
#include "recording_dialog.h"
#include "scripted_engine.h"
#include "test_files.h"
#include "tester.h"

namespace {

using Lines = std::vector<std::string>;
using scripted::Row;
using scripted::Script;

struct FileCase {
    const char *title;
    Script script;
    Lines errorLines; // {path} stands for the full path
    std::string log;  // bytes of the check log afterwards
    Lines calls;      // engine calls, {path} for the full path
    friend void PrintTo(const FileCase &c, std::ostream *os) { *os << c.title; }
};

class OneFileTest : public ::testing::TestWithParam<FileCase> {
protected:
    void SetUp() override {
        scripted::Reset();
        std::strcpy(g_directory, dir.Path().c_str());
    }
    void TearDown() override { g_directory[0] = '\0'; }
    RecordingDialog dialog;
    ScratchDir dir;
};

std::string Expand(std::string text, const std::string &path) {
    const std::string mark = "{path}";
    if (auto at = text.find(mark); at != std::string::npos) text.replace(at, mark.size(), path);
    return text;
}

TEST_P(OneFileTest, YieldsItsLinesLogAndCalls) {
    const FileCase &c = GetParam();
    const std::string path = dir / "f.db";
    scripted::SetScript(path, c.script);
    CheckDatabase(path, "f.db");
    dialog.DispatchPending();

    Lines errors, calls;
    for (const std::string &e : c.errorLines) errors.push_back(Expand(e, path));
    for (const std::string &call : c.calls) calls.push_back(Expand(call, path));
    // An error line stands in the progress list first, then in the error list.
    Lines posted;
    for (const std::string &e : errors) posted.push_back("P " + e);
    for (const std::string &e : errors) posted.push_back("E " + e);
    EXPECT_EQ(dialog.Result().posted, posted);
    EXPECT_EQ(dialog.Result().errors, errors);
    EXPECT_EQ(ReadBytes(dir / "vorlan.log"), c.log);
    EXPECT_EQ(Exists(dir / "vorlan.log"), !c.log.empty());
    EXPECT_EQ(scripted::Calls(), calls);

    const scripted::Counts &n = scripted::GetCounts();
    EXPECT_EQ(n.textsFreed, n.textsHandedOut);
    EXPECT_EQ(scripted::OutstandingTexts(), 0);
    EXPECT_EQ(n.badFrees, 0);
    EXPECT_EQ(n.handlesClosed, n.handlesOpened);
    EXPECT_EQ(n.badCloses, 0);
    EXPECT_EQ(n.callbackResultsNonZero, 0);
}

const std::string kRecord = "Checking f.db\r\n------------------\r\n";

INSTANTIATE_TEST_SUITE_P(
    WhatOneFileYields, OneFileTest,
    ::testing::Values(
        FileCase{"open_fails_with_text",
                 {.openOk = false, .openError = "file is encrypted or is not a database"},
                 {"file is encrypted or is not a database"},
                 "",
                 {"open {path}", "freemem"}},
        FileCase{"open_fails_without_text", {.openOk = false}, {"ERROR Opening {path}"}, "", {"open {path}"}},
        FileCase{"only_ok", {}, {}, "", {"open {path}", "exec f.db", "close"}},
        FileCase{"findings",
                 {.rows = {{"first"}, {"second"}}},
                 {},
                 kRecord + "first\r\n\r\n" + kRecord + "second\r\n\r\n",
                 {"open {path}", "exec f.db", "close"}},
        FileCase{"statement_fails_after_findings",
                 {.rows = {{"*** in database main ***\nPage 4 is never used"}},
                  .execError = "database disk image is malformed",
                  .execRc = 11},
                 {"f.db - database disk image is malformed"},
                 kRecord + "*** in database main ***\r\nPage 4 is never used\r\n\r\n" +
                     "f.db - database disk image is malformed\r\n",
                 {"open {path}", "exec f.db", "freemem", "close"}},
        FileCase{
            "statement_fails_without_text", {.rows = {}, .execRc = 11}, {}, "", {"open {path}", "exec f.db", "close"}}),
    [](const auto &info) { return std::string(info.param.title); });

// The callback's judgement of single rows.
INSTANTIATE_TEST_SUITE_P(
    RowJudgement, OneFileTest,
    ::testing::Values(
        FileCase{
            "upper_case_OK", {.rows = {{"OK"}}}, {}, kRecord + "OK\r\n\r\n", {"open {path}", "exec f.db", "close"}},
        FileCase{
            "ok_and_blank", {.rows = {{"ok "}}}, {}, kRecord + "ok \r\n\r\n", {"open {path}", "exec f.db", "close"}},
        FileCase{"ok_and_line_feed",
                 {.rows = {{"ok\n"}}},
                 {},
                 kRecord + "ok\r\n\r\n\r\n",
                 {"open {path}", "exec f.db", "close"}},
        FileCase{"empty_text", {.rows = {{""}}}, {}, kRecord + "\r\n\r\n", {"open {path}", "exec f.db", "close"}},
        // A row without a value is never taken for "ok": it is recorded as NULL.
        FileCase{"null_first_value",
                 {.rows = {Row{std::nullopt}}},
                 {},
                 kRecord + "NULL\r\n\r\n",
                 {"open {path}", "exec f.db", "close"}},
        FileCase{"no_values_array",
                 {.rows = {{"bad"}}, .nullValuesArray = true},
                 {},
                 kRecord + "NULL\r\n\r\n",
                 {"open {path}", "exec f.db", "close"}},
        FileCase{"two_columns_ignored",
                 {.rows = {{"bad", "worse"}, {std::nullopt, "x"}}},
                 {},
                 "",
                 {"open {path}", "exec f.db", "close"}},
        FileCase{"no_columns_ignored", {.rows = {Row{}}}, {}, "", {"open {path}", "exec f.db", "close"}}),
    [](const auto &info) { return std::string(info.param.title); });

// An observer that records what it is told and allows a number of retries.
class RecordingObserver : public CheckObserver {
public:
    explicit RecordingObserver(int retriesAllowed) : retriesAllowed_(retriesAllowed) {}
    void Finding(const char *value) override { findings.emplace_back(value); }
    bool RetryLocked(std::chrono::steady_clock::duration waited) override {
        waits.push_back(waited);
        return int(waits.size()) <= retriesAllowed_;
    }
    void Checked(const std::string &fullPath, std::chrono::steady_clock::duration) override {
        checked.push_back(fullPath);
    }
    Lines findings, checked;
    std::vector<std::chrono::steady_clock::duration> waits;

private:
    int retriesAllowed_;
};

struct LockCase {
    const char *title;
    Script script;
    int retriesAllowed; // -1: no observer, as in the dialog
    Lines errorLines;
    std::string log;
    Lines calls;
    std::size_t refusalsSeen; // RetryLocked calls
    Lines findingsSeen;
    friend void PrintTo(const LockCase &c, std::ostream *os) { *os << c.title; }
};

Lines Concat(std::initializer_list<Lines> parts) {
    Lines all;
    for (const Lines &part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}
const Lines kRefused = {"open {path}", "exec f.db", "freemem", "close"};
const Lines kChecked = {"open {path}", "exec f.db", "close"};
const std::string kLockedLine = "f.db - database is locked";

class LockedDatabaseTest : public ::testing::TestWithParam<LockCase> {
protected:
    void SetUp() override {
        scripted::Reset();
        std::strcpy(g_directory, dir.Path().c_str());
    }
    void TearDown() override {
        g_directory[0] = '\0';
        g_checkObserver = nullptr;
    }
    RecordingDialog dialog;
    ScratchDir dir;
};

// A check refused by another program's lock: the dialog reports it at once;
// an observer may have it run again, and a check that then gets through
// leaves exactly what an unrefused one would.
TEST_P(LockedDatabaseTest, IsReportedOrRunAgain) {
    const LockCase &c = GetParam();
    const std::string path = dir / "f.db";
    scripted::SetScript(path, c.script);
    RecordingObserver observer(c.retriesAllowed);
    if (c.retriesAllowed >= 0) g_checkObserver = &observer;
    CheckDatabase(path, "f.db");
    dialog.DispatchPending();

    EXPECT_EQ(dialog.Result().errors, c.errorLines);
    EXPECT_EQ(ReadBytes(dir / "vorlan.log"), c.log);
    Lines calls;
    for (const std::string &call : c.calls) calls.push_back(Expand(call, path));
    EXPECT_EQ(scripted::Calls(), calls);
    EXPECT_EQ(scripted::OutstandingTexts(), 0);
    EXPECT_EQ(scripted::GetCounts().handlesClosed, scripted::GetCounts().handlesOpened);
    if (c.retriesAllowed < 0) return;
    EXPECT_EQ(observer.waits.size(), c.refusalsSeen);
    // Counted from the first refusal of this database.
    for (std::size_t i = 0; i < observer.waits.size(); ++i) {
        if (i == 0) {
            EXPECT_EQ(observer.waits[i].count(), 0);
        } else {
            EXPECT_GE(observer.waits[i], observer.waits[i - 1]);
        }
    }
    EXPECT_EQ(observer.findings, c.findingsSeen);
    EXPECT_EQ(observer.checked, Lines{path});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LockedDatabaseTest,
    ::testing::Values(
        LockCase{
            "dialog_reports_the_lock", {.lockedOpens = 1}, -1, {kLockedLine}, kLockedLine + "\r\n", kRefused, 0, {}},
        LockCase{"observer_declines", {.lockedOpens = 1}, 0, {kLockedLine}, kLockedLine + "\r\n", kRefused, 1, {}},
        LockCase{"free_after_two_refusals",
                 {.rows = {{"first"}, {"ok"}}, .lockedOpens = 2},
                 5,
                 {},
                 kRecord + "first\r\n\r\n",
                 Concat({kRefused, kRefused, kChecked}),
                 2,
                 {"first"}},
        LockCase{"still_held_when_the_observer_gives_up",
                 {.rows = {{"first"}}, .lockedOpens = 9},
                 2,
                 {kLockedLine},
                 kLockedLine + "\r\n",
                 Concat({kRefused, kRefused, kRefused}),
                 3,
                 {}},
        // The engine refuses before the first row; a refusal after rows is
        // never run again, lest its findings be written twice.
        LockCase{"refused_after_a_row",
                 {.rows = {{"first"}}, .execError = "database is locked", .execRc = 5},
                 5,
                 {kLockedLine},
                 kRecord + "first\r\n\r\n" + kLockedLine + "\r\n",
                 kRefused,
                 0,
                 {"first"}}),
    [](const auto &info) { return std::string(info.param.title); });

TEST(StatusLines, AreReleasedWhenThePostFails) {
    // A closed window takes no posts; the sanitizer build's leak check shows
    // a line that was not released.
    RecordingDialog dialog;
    ScratchDir dir;
    std::strcpy(g_directory, dir.Path().c_str());
    { RecordingDialog closed; } // g_dialog now null: every post fails
    scripted::Reset();
    scripted::SetScript(dir / "f.db", {.openOk = false, .openError = "gone"});
    CheckDatabase(dir / "f.db", "f.db");
    PostProgressLine("lost");
    EXPECT_EQ(scripted::GetCounts().textsFreed, 1);
    g_directory[0] = '\0';
}

} // namespace
