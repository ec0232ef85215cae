// tarno-dbcheck on a terminal: a pseudo-terminal of 60 columns, the way an
// interactive shell runs it.
#include <gtest/gtest.h>

#include <cerrno>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include "child_process.h"
#include "console_test_support.h"
#include "test_files.h"

namespace {

constexpr int kColumns = 60;

struct TerminalRun {
    int exitStatus = -1;
    std::string bytes; // all the terminal received
};

TerminalRun RunOnTerminal(const std::vector<std::string> &arguments) {
    TerminalRun run;
    winsize size{};
    size.ws_row = 24;
    size.ws_col = kColumns;
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid < 0) return run;
    if (pid == 0) {
        const std::string program = DbcheckProgram();
        std::vector<char *> argv{const_cast<char *>(program.c_str())};
        for (const std::string &argument : arguments) argv.push_back(const_cast<char *>(argument.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n > 0) run.bytes.append(buffer, std::size_t(n));
        else if (n < 0 && errno == EINTR) continue;
        else break; // EIO once the child has gone
    }
    close(master);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

// What the screen shows at the end: carriage returns go back to the start of
// the line and the text after them overwrites it. Trailing blanks dropped,
// blank lines left out.
Lines Screen(const std::string &bytes) {
    Lines screen;
    std::string line;
    std::size_t column = 0;
    auto endLine = [&] {
        while (!line.empty() && line.back() == ' ') line.pop_back();
        if (!line.empty()) screen.push_back(line);
        line.clear();
        column = 0;
    };
    for (char c : bytes) {
        if (c == '\r') {
            column = 0;
        } else if (c == '\n') {
            endLine();
        } else {
            if (column < line.size()) line[column] = c;
            else line += c;
            ++column;
        }
    }
    endLine();
    return screen;
}

// Every drawing of the bar: the text after a carriage return that starts with '['.
Lines BarDrawings(const std::string &bytes) {
    Lines drawings;
    for (std::size_t at = bytes.find("\r["); at != std::string::npos; at = bytes.find("\r[", at + 1)) {
        const std::size_t end = bytes.find_first_of("\r\n", at + 1);
        drawings.push_back(bytes.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1));
    }
    return drawings;
}

// A bar of cells all `cell`, followed by the percentage `percent`.
bool IsBar(const std::string &drawing, char cell, const std::string &percent) {
    const std::size_t close = drawing.find(']');
    if (drawing.empty() || drawing[0] != '[' || close == std::string::npos || close < 2) return false;
    for (std::size_t i = 1; i < close; ++i)
        if (drawing[i] != cell) return false;
    return drawing.compare(close + 1, percent.size(), percent) == 0;
}

class TerminalTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char *name : {"a.db", "b.db", "c.db", "d.db", "e.db"}) WriteBytes(dir / name, "");
        WriteBytes(dir / "very-long-name-of-a-database-that-does-not-fit-beside-the-bar.db", std::string(2000, 'x'));
    }
    ScratchDir dir;
};

TEST_F(TerminalTest, BarFollowsTheRunAndGivesWayToEachLine) {
    const TerminalRun terminal = RunOnTerminal({dir.Path()});
    const ChildResult piped = RunChild(DbcheckProgram(), {dir.Path()});
    ASSERT_TRUE(piped.started);
    EXPECT_EQ(terminal.exitStatus, piped.exitStatus);

    const Lines drawings = BarDrawings(terminal.bytes);
    ASSERT_FALSE(drawings.empty()) << terminal.bytes;
    for (const std::string &drawing : drawings) {
        EXPECT_LT(drawing.size(), std::size_t(kColumns)) << drawing; // never wraps
        EXPECT_EQ(drawing.find('\x1b'), std::string::npos);
    }
    // It starts empty and reaches the end of the run's range (0 .. 5).
    EXPECT_TRUE(IsBar(drawings.front(), '-', "   0%")) << drawings.front();
    bool full = false;
    for (const std::string &drawing : drawings) full = full || IsBar(drawing, '#', " 100%");
    EXPECT_TRUE(full);
    // The line being worked on shows beside the bar.
    bool showsFile = false;
    for (const std::string &drawing : drawings)
        showsFile = showsFile || drawing.find("% testing c.db") != std::string::npos;
    EXPECT_TRUE(showsFile);

    // Cleared before each line and at the end: the screen holds exactly the
    // lines a pipe gets.
    EXPECT_EQ(Screen(terminal.bytes), SplitLines(piped.out + piped.err));
}

TEST_F(TerminalTest, NoProgressOptionDrawsNothing) {
    const TerminalRun terminal = RunOnTerminal({"--no-progress", dir.Path()});
    const ChildResult piped = RunChild(DbcheckProgram(), {dir.Path()});
    std::string expected;
    for (char c : piped.out)
        expected += c == '\n' ? std::string("\r\n") : std::string(1, c); // the terminal's line ends
    EXPECT_EQ(terminal.bytes, expected);
}

} // namespace
