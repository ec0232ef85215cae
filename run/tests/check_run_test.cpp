// The run's sequence of status lines and direct control calls, and its
// choice of the database directory, with the scripted engine.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "check_run.h"
#include "recording_dialog.h"
#include "recording_events.h"
#include "scripted_engine.h"
#include "tester.h"
#include "test_files.h"
#include "timeline.h"

namespace {

using Lines = std::vector<std::string>;

// Both the scripted engine and the timeline are cleared before each test. The recorded
// interleaving of control calls and engine calls then holds only this test's run.
class CheckRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        scripted::Reset();
        TimelineClear();
    }
    // Returns the dialog's record of the last run. The test that runs twice reads only the second
    // run's record through it.
    const RecordedDialog &RunOn(const std::string &directory) {
        EXPECT_TRUE(dialog.Run(directory));
        return dialog.Result();
    }
    RecordingDialog dialog;
    ScratchDir dir;
};

// Recorded control calls are written as the control's number, the message's name and its
// arguments. The two resets are named after the list each empties.
const std::string kResetErrors = "1005 LB_RESETCONTENT 0 0";
const std::string kResetProgress = "1001 LB_RESETCONTENT 0 0";
std::string SetPos(int i) { return "1008 PBM_SETPOS " + std::to_string(i) + " 0"; }
// The range's minimum is always 0 and its maximum is the last entry's index.
std::string SetRange(int max) { return "1008 PBM_SETRANGE 0 0 " + std::to_string(max); }

// The files are created in the order b, a, C and checked as a, b, C. In plain byte order "C.db"
// would come first, so the expected order is not byte order.
TEST_F(CheckRunTest, SeveralEntriesAreAnnouncedCheckedAndCountedInSearchOrder) {
    for (const char *name : {"b.db", "a.db", "C.db"}) WriteBytes(dir / name, "");
    const RecordedDialog &r = RunOn(dir.Path());

    EXPECT_EQ(r.posted, (Lines{"P Test Starting", "P Searching - " + dir.Path(), "P testing a.db", "P testing b.db",
                               "P testing C.db", "P Test Completed", "DONE"}));
    EXPECT_EQ(r.progress, (Lines{"Test Starting", "Searching - " + dir.Path(), "testing a.db", "testing b.db",
                                 "testing C.db", "Test Completed"}));
    EXPECT_TRUE(r.errors.empty());
    // Direct calls and engine calls in the order the run made them: each
    // position follows its file's examination.
    EXPECT_EQ(Timeline(), (Lines{kResetErrors, kResetProgress, SetPos(0), SetRange(2), "open " + (dir / "a.db"),
                                 "exec a.db", "close", SetPos(0), "open " + (dir / "b.db"), "exec b.db", "close",
                                 SetPos(1), "open " + (dir / "C.db"), "exec C.db", "close", SetPos(2)}));
    // Three entries give a maximum of 2, so the last position, index 2, fills the bar.
    EXPECT_EQ(r.rangeMax, 2);
    EXPECT_EQ(r.position, 2);
    // Every control call was carried out on the dialog's own thread.
    EXPECT_FALSE(r.handledOffThread);
}

TEST_F(CheckRunTest, OneEntryGivesTheRangeZeroToZero) {
    WriteBytes(dir / "only.db", "");
    const RecordedDialog &r = RunOn(dir.Path());
    EXPECT_EQ(r.progress, (Lines{"Test Starting", "Searching - " + dir.Path(), "testing only.db", "Test Completed"}));
    // With a single entry the range is 0 to 0 and the only position after the reset is 0.
    EXPECT_EQ(r.controlCalls, (Lines{kResetErrors, kResetProgress, SetPos(0), SetRange(0), SetPos(0)}));
}

// Neither "notes.txt" nor "x.dbx" ends in ".db". Without a DatabasesFound event the range is never
// set and no position follows the reset, and the engine is never called.
TEST_F(CheckRunTest, NothingToExamineGivesNoRangeAndNoFurtherPosition) {
    WriteBytes(dir / "notes.txt", "");
    WriteBytes(dir / "x.dbx", "");
    const RecordedDialog &r = RunOn(dir.Path());
    EXPECT_EQ(r.posted, (Lines{"P Test Starting", "P Searching - " + dir.Path(), "P Test Completed", "DONE"}));
    EXPECT_EQ(r.controlCalls, (Lines{kResetErrors, kResetProgress, SetPos(0)}));
    EXPECT_TRUE(scripted::Calls().empty());
}

// The run's events in order: what the dialog's lines and calls are made of.
TEST_F(CheckRunTest, ReportsEachStepAsAnEventInTheRunsOrder) {
    for (const char *name : {"a.db", "b.db", "c.db"}) WriteBytes(dir / name, "");
    scripted::SetScript(dir / "b.db", {.rows = {{"first"}, {"ok"}, {"second"}}});
    scripted::SetScript(dir / "c.db", {.openOk = false, .openError = "file is encrypted or is not a database"});
    RecordingEvents events;
    ASSERT_TRUE(dialog.Run(dir.Path(), events));
    const std::string log = dir.Path() + "//vorlan.log";
    EXPECT_EQ(events.events,
              (Lines{"RunStarting", "Searching " + dir.Path(), "DatabasesFound 3", "DatabaseStarted 0 a.db",
                     "DatabaseDone a.db ok 0", "Progress 0", "DatabaseStarted 1 b.db", "Finding first",
                     "LogEntry written", "Finding second", "LogEntry written",
                     "Error b.db - 2 findings written to " + log, "DatabaseDone b.db findings 2", "Progress 1",
                     "DatabaseStarted 2 c.db", "Error c.db - file is encrypted or is not a database",
                     "DatabaseDone c.db error 0", "Progress 2", "RunDone"}));
    ASSERT_EQ(events.results.size(), 3u);
    EXPECT_EQ(events.results[1].fullPath, dir / "b.db");
    EXPECT_EQ(dialog.Result().errors,
              (Lines{"b.db - 2 findings written to " + log, "c.db - file is encrypted or is not a database"}));
}

// The second run's lists hold only its own lines, because both lists are emptied when a run
// starts.
TEST_F(CheckRunTest, TheListsOfAnEarlierRunAreEmptiedBeforeTheNextBegins) {
    WriteBytes(dir / "a.db", "");
    scripted::SetScript(dir / "a.db", {.openOk = false, .openError = "broken"});
    RunOn(dir.Path());
    const RecordedDialog &r = RunOn(dir.Path());
    EXPECT_EQ(r.progress,
              (Lines{"Test Starting", "Searching - " + dir.Path(), "testing a.db", "a.db - broken", "Test Completed"}));
    EXPECT_EQ(r.errors, (Lines{"a.db - broken"}));
}

// Where the databases are looked for, and the paths the engine is given.
struct DirectoryCase {
    const char *title;
    std::vector<std::string> dirs;  // made below the scratch folder
    std::vector<std::string> files; // made below the scratch folder
    std::string typedSuffix;        // appended to the scratch folder's path
    std::string searched;           // expected database directory, relative
    Lines opened;                   // expected opened paths, relative
    friend void PrintTo(const DirectoryCase &c, std::ostream *os) { *os << c.title; }
};

class DirectoryChoiceTest : public CheckRunTest, public ::testing::WithParamInterface<DirectoryCase> {};

TEST_P(DirectoryChoiceTest, ChoosesAndSearchesAsExpected) {
    const DirectoryCase &c = GetParam();
    // Replaces each '/' with the native separator and prefixes the scratch path. An empty `rel`
    // gives the scratch folder itself.
    auto native = [&](std::string rel) {
        for (char &ch : rel)
            if (ch == '/') ch = kSep[0];
        return dir.Path() + rel;
    };
    for (const std::string &d : c.dirs) MakeDir(native("/" + d));
    for (const std::string &f : c.files) WriteBytes(native("/" + f), "");
    const std::string typed = native(c.typedSuffix);
    const RecordedDialog &r = RunOn(typed);

    ASSERT_GE(r.progress.size(), 2u);
    EXPECT_EQ(r.progress[1], "Searching - " + native(c.searched));
    Lines opened;
    // Only engine calls beginning "open " are kept; substr(5) strips that prefix, leaving the
    // path.
    for (const std::string &call : scripted::Calls())
        if (call.rfind("open ", 0) == 0) opened.push_back(call.substr(5));
    Lines expected;
    for (const std::string &o : c.opened) expected.push_back(native(o));
    EXPECT_EQ(opened, expected);
}

// An existing _database is chosen by name alone. As a plain file or as an empty folder it is still
// searched, opens nothing, and the run does not fall back to the typed folder. A trailing
// separator gives a doubled one in every path. A folder named "folder.db" is opened like a
// database. ".DB" matches, while ".dbx" and ".db.bak" do not.
INSTANTIATE_TEST_SUITE_P(
    Cases, DirectoryChoiceTest,
    ::testing::Values(
        DirectoryCase{
            "subdirectory", {"_database"}, {"_database/a.db", "outside.db"}, "", "/_database", {"/_database/a.db"}},
        DirectoryCase{"plain_file", {}, {"_database", "own.db"}, "", "/_database", {}},
        DirectoryCase{"empty_subdirectory", {"_database"}, {"own.db"}, "", "/_database", {}},
        DirectoryCase{"absent", {}, {"own.db", "_database.txt"}, "", "", {"/own.db"}},
        DirectoryCase{
            "trailing_separator", {"_database"}, {"_database/a.db"}, "/", "//_database", {"//_database/a.db"}},
        DirectoryCase{
            "directory_named_db", {"_database", "_database/folder.db"}, {}, "", "/_database", {"/_database/folder.db"}},
        DirectoryCase{"case_of_extension", {}, {"ARCHIVE.DB", "x.dbx", "y.db.bak"}, "", "", {"/ARCHIVE.DB"}},
        DirectoryCase{"odd_names",
                      {},
                      {"100% sales 2019.db", "caf\xe9 \xfc.db"},
                      "",
                      "",
                      {"/100% sales 2019.db", "/caf\xe9 \xfc.db"}}),
    [](const auto &info) { return std::string(info.param.title); });

// With an empty typed text the Searching line ends after the dash, and the run still completes.
TEST_F(CheckRunTest, EmptyDirectoryTextSearchesTheRootAndNamesNoDirectory) {
    const RecordedDialog &r = RunOn("");
    ASSERT_GE(r.progress.size(), 3u);
    EXPECT_EQ(r.progress[0], "Test Starting");
    EXPECT_EQ(r.progress[1], "Searching - ");
    EXPECT_EQ(r.progress.back(), "Test Completed");
    EXPECT_EQ(GetLogPath(""), "//vorlan.log");
}

} // namespace

namespace {

// The bar's range for a count of entries: the 16-bit message carries a
// maximum up to 65,535, the 32-bit one beyond; positions go on in full.
TEST(ProgressRange, BeyondSixteenBitsTakesTheWideMessage) {
    const struct {
        std::size_t count;
        std::string call;
    } cases[] = {{1, SetRange(0)}, {65536, SetRange(65535)}, {65537, "1008 PBM_SETRANGE32 0 65536"}};
    for (const auto &c : cases) {
        RecordingDialog dialog; // on this thread: the calls are carried out at once
        DialogEvents events;
        events.DatabasesFound(c.count);
        // The last index, count − 1, is the final position, sent in full even beyond 16 bits.
        events.Progress(c.count - 1);
        EXPECT_EQ(dialog.Result().controlCalls, (Lines{c.call, SetPos(int(c.count - 1))}));
        EXPECT_EQ(dialog.Result().rangeMax, long(c.count - 1));
        EXPECT_EQ(dialog.Result().position, long(c.count - 1));
    }
}

// Windows keeps at most 10,000 posted messages waiting for a thread. A
// status line posted while the dialog's queue is full waits until the dialog
// has taken messages, and then arrives after those queued before it.
TEST_F(CheckRunTest, AStatusLineWaitsForRoomInAFullQueueAndArrivesInOrder) {
    // Each line is a separate heap buffer whose address travels as the message's LPARAM. When the
    // post fails, the message never carries it, so the test deletes it itself.
    auto heapLine = [](const std::string &text) {
        char *line = new char[text.size() + 1];
        std::memcpy(line, text.c_str(), text.size() + 1);
        return reinterpret_cast<LPARAM>(line);
    };
    Lines expected;
    // Posts until the queue refuses with ERROR_NOT_ENOUGH_QUOTA. Only the lines actually posted
    // are expected, in order.
    for (int i = 0; i < 20000; ++i) {
        const std::string text = "queued " + std::to_string(i);
        const LPARAM line = heapLine(text);
        if (!PostMessageA(g_dialog, WM_ADD_PROGRESS, 0, line)) {
            delete[] reinterpret_cast<char *>(line);
            ASSERT_EQ(GetLastError(), DWORD(ERROR_NOT_ENOUGH_QUOTA));
            break;
        }
        expected.push_back("P " + text);
    }
    if (expected.size() == 20000) GTEST_SKIP() << "this system's message queue took 20,000 posts without a limit";

    std::atomic<bool> posted{false};
    // PostErrorLine on another thread must block while the queue is full. After a 200 ms pause it
    // must not yet have returned.
    std::thread run([&] {
        PostErrorLine("late");
        posted = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(posted) << "the line was posted although the queue was full";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Pumping the dialog's messages makes room in the queue. The loop gives the blocked post up to
    // 30 seconds to get through.
    while (!posted && std::chrono::steady_clock::now() < deadline) {
        dialog.DispatchPending();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    run.join();
    dialog.DispatchPending();
    // One error line shows twice, first in the progress list ("P") and then in the error list
    // ("E"), after everything queued before it.
    expected.push_back("P late");
    expected.push_back("E late");
    EXPECT_EQ(dialog.Result().posted, expected);
}

} // namespace
