// tarno-dbcheck on a database that another process holds the way the
// format's writers do (fcntl on Linux, the lock bytes on Windows): locked
// and exit status 5, or, with --wait, checked once it is free.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#ifndef _WIN32
#include <poll.h>
#include <sys/wait.h>
#endif

#include "child_process.h"
#include "console_test_support.h"
#include "json_reader.h"
#include "test_files.h"

namespace {

const std::string kLockedLine = "held.db - database is locked";

// The one database line and the summary of a --json run on one database.
struct JsonRun {
    ChildResult run;
    JsonValue database, summary;
};

JsonRun RunJson(const std::vector<std::string> &arguments) {
    JsonRun result;
    result.run = RunChild(DbcheckProgram(), arguments);
    const Lines lines = SplitLines(result.run.out);
    EXPECT_EQ(lines.size(), 2u) << result.run.out;
    if (lines.size() != 2) return result;
    std::string error;
    std::optional<JsonValue> database = ParseJson(lines[0], error), summary = ParseJson(lines[1], error);
    EXPECT_TRUE(database && summary) << error;
    if (database) result.database = *database;
    if (summary) result.summary = *summary;
    return result;
}

TEST(HeldDatabase, IsLockedWithExitStatusFive) {
    ScratchDir dir;
    WriteBytes(dir / "held.db", WriterDatabase(false));
    WriteBytes(dir / "sound.db", WriterDatabase(false));
    HeldDatabase held(dir / "held.db", 600000);
    ASSERT_TRUE(held.Held());

    const ChildResult text = RunChild(DbcheckProgram(), {dir.Path()});
    EXPECT_EQ(text.out,
              "Test Starting\n"
              "Searching - " +
                  dir.Path() +
                  "\n"
                  "testing held.db\n"
                  "error: " +
                  kLockedLine +
                  "\n"
                  "testing sound.db\n"
                  "Test Completed\n" +
                  SummaryLine(2, 1, 1) + "\n");
    EXPECT_EQ(text.exitStatus, 5);
    const std::string log = ReadBytes(dir / "vorlan.log");
    EXPECT_EQ(log, kLockedLine + "\r\n");

    const ChildResult json = RunChild(DbcheckProgram(), {"--json", dir.Path()});
    EXPECT_EQ(json.exitStatus, 5);
    EXPECT_EQ(ReadBytes(dir / "vorlan.log"), log);
    const Lines lines = SplitLines(json.out);
    ASSERT_EQ(lines.size(), 3u) << json.out;
    std::string error;
    const std::optional<JsonValue> first = ParseJson(lines[0], error), summary = ParseJson(lines[2], error);
    ASSERT_TRUE(first && summary) << error;
    EXPECT_EQ((*first)["status"].Bytes(), "locked");
    EXPECT_EQ((*first)["errors"].items.size(), 1u);
    EXPECT_EQ((*summary)["locked"].Integer(), 1);
    EXPECT_EQ((*summary)["ok"].Integer(), 1);
    EXPECT_EQ((*summary)["log_entries"].Integer(), 1);
    EXPECT_EQ((*summary)["exit"].Integer(), 5);
}

// A holder that lets go a second after it took the lock: the check waits
// for it and then runs as on a free database.
struct WaitCase {
    const char *name;
    bool damaged;
    bool json;
    int exitStatus;
    friend void PrintTo(const WaitCase &c, std::ostream *os) { *os << c.name; }
};

class WaitTest : public ::testing::TestWithParam<WaitCase> {};

TEST_P(WaitTest, ChecksTheDatabaseOnceItsHolderLetsGo) {
    const WaitCase &c = GetParam();
    ScratchDir dir;
    WriteBytes(dir / "held.db", WriterDatabase(c.damaged));
    std::vector<std::string> arguments = {"--wait", "60", dir.Path()};
    if (c.json) arguments.insert(arguments.begin(), "--json");

    HeldDatabase held(dir / "held.db", 1000);
    ASSERT_TRUE(held.Held());
    const ChildResult waited = RunChild(DbcheckProgram(), arguments);
    ASSERT_EQ(held.WaitReleased(), 0);
    const bool waitedLog = Exists(dir / "vorlan.log");
    const std::string log = ReadBytes(dir / "vorlan.log");

    // The same database, free from the start.
    const ChildResult free = RunChild(DbcheckProgram(), arguments);
    EXPECT_EQ(waited.exitStatus, c.exitStatus);
    EXPECT_EQ(free.exitStatus, c.exitStatus);
    EXPECT_EQ(Exists(dir / "vorlan.log"), waitedLog);
    EXPECT_EQ(ReadBytes(dir / "vorlan.log"), log);
    EXPECT_EQ(log.find("locked"), std::string::npos) << log;
    EXPECT_EQ(waited.err, "");
    if (!c.json) {
        EXPECT_EQ(waited.out, free.out);
        return;
    }
    // Lines equal but for the time taken, which shows the wait.
    std::string error;
    const Lines waitedLines = SplitLines(waited.out), freeLines = SplitLines(free.out);
    ASSERT_EQ(waitedLines.size(), 2u) << waited.out;
    ASSERT_EQ(freeLines.size(), 2u) << free.out;
    EXPECT_EQ(waitedLines[1], freeLines[1]); // the summaries
    const std::optional<JsonValue> database = ParseJson(waitedLines[0], error);
    ASSERT_TRUE(database) << error;
    EXPECT_EQ((*database)["status"].Bytes(), c.damaged ? "findings" : "ok");
    EXPECT_TRUE((*database)["errors"].items.empty());
    EXPECT_GE((*database)["ms"].Integer(), 100) << "no wait: the holder let go before the check began";
    std::string withoutTime = waitedLines[0];
    withoutTime.replace(withoutTime.rfind("\"ms\":"), std::string::npos, "");
    EXPECT_EQ(freeLines[0].substr(0, withoutTime.size()), withoutTime);
}

INSTANTIATE_TEST_SUITE_P(Cases, WaitTest,
                         ::testing::Values(WaitCase{"SoundInJson", false, true, 0},
                                           WaitCase{"DamagedInText", true, false, 1}),
                         [](const auto &info) { return std::string(info.param.name); });

// A holder that does not let go: the wait ends after its seconds and the
// database is reported as without --wait.
TEST(HeldDatabase, WaitEndsAfterItsSeconds) {
    ScratchDir dir;
    WriteBytes(dir / "held.db", WriterDatabase(false));
    HeldDatabase held(dir / "held.db", 600000);
    ASSERT_TRUE(held.Held());
    const JsonRun json = RunJson({"--json", "--wait", "0.5", dir.Path()});
    EXPECT_EQ(json.run.exitStatus, 5);
    EXPECT_EQ(json.database["status"].Bytes(), "locked");
    EXPECT_GE(json.database["ms"].Integer(), 500);
    EXPECT_EQ(json.summary["exit"].Integer(), 5);
    EXPECT_EQ(ReadBytes(dir / "vorlan.log"), kLockedLine + "\r\n");
}

#ifndef _WIN32
// A line that has no further line waiting behind it reaches the reader at
// once: here sound.db's line comes while the run still waits for held.db.
TEST(HeldDatabase, JsonLinesArriveWhileTheRunGoesOn) {
    ScratchDir dir;
    WriteBytes(dir / "a-sound.db", WriterDatabase(false));
    WriteBytes(dir / "held.db", WriterDatabase(false));
    std::optional<HeldDatabase> held(std::in_place, dir / "held.db", 600000);
    ASSERT_TRUE(held->Held());

    const std::string command = "'" + DbcheckProgram() + "' --json --wait 60 '" + dir.Path() + "'";
    FILE *out = popen(command.c_str(), "r");
    ASSERT_NE(out, nullptr);
    pollfd ready{fileno(out), POLLIN, 0};
    const bool arrived = poll(&ready, 1, 20000) == 1;
    EXPECT_TRUE(arrived) << "no line within 20 s while held.db was held";
    char line[4096] = "";
    if (arrived && std::fgets(line, sizeof line, out) != nullptr) {
        EXPECT_NE(std::string(line).find("\"file\":\"a-sound.db\",\"path\""), std::string::npos) << line;
    }

    held.reset(); // the holder ends: held.db is checked, and the run ends
    std::string rest;
    while (std::fgets(line, sizeof line, out) != nullptr) rest += line;
    const int status = pclose(out);
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
    EXPECT_EQ(SplitLines(rest).size(), 2u) << rest;
    EXPECT_NE(rest.find("\"file\":\"held.db\",\"path\""), std::string::npos) << rest;
}
#endif

} // namespace
