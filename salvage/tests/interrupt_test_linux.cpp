// What a full disk, an interrupt and a source another program writes leave
// behind on Linux: no TARGET, no temporary file, the source as it was.
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "child_process.h"
#include "interrupt.h"
#include "salvage_test_support.h"
#include "sqlite2_writer.h"

using namespace salvagetest;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> Names(const fs::path &dir) {
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The file-size limit makes the system refuse writes past 200 KiB, as a
// full disk refuses them: the run fails with exit status 4 and leaves no
// file of its own.
TEST(FullDisk, LeavesNoTargetAndNoTemporaryFile) {
    ScratchDir dir;
    sqlite2w::Database db;
    db.CreateTable({"t", {{"v", "TEXT"}}});
    db.CreateIndex({"tv", "t", {"v"}});
    for (int i = 0; i < 4000; ++i) db.Insert("t", {std::to_string(i) + std::string(150, 'v')});
    const std::string source = dir.File("s.db");
    db.Build().Save(source);
    const std::string before = ReadFile(source);
    ASSERT_GT(before.size(), size_t(1) << 20);

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 200 * 1024;
    void (*oldHandler)(int) = std::signal(SIGXFSZ, SIG_IGN); // writes fail with EFBIG instead
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const ChildResult r = RunChild(TARNO_DBSALVAGE_EXE, {source, dir.File("t.db")});
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(r.exitStatus, 4);
    EXPECT_NE(r.err.find("TARGET cannot be written: File too large"), std::string::npos) << r.err;
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"s.db"});
    EXPECT_EQ(ReadFile(source), before);
}

// On SIGINT the registered files are removed and the program ends by the
// signal.
TEST(Interrupt, RemovesTheUnfinishedFilesAndEndsByTheSignal) {
    ScratchDir dir;
    const std::string unfinished = dir.File(".t.db.salvage-1"), kept = dir.File("t.db");
    WriteFile(unfinished, "half");
    WriteFile(kept, "whole");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        salvage::InstallInterruptCleanup();
        salvage::RemoveOnInterrupt(unfinished);
        salvage::RemoveOnInterrupt(kept);
        salvage::KeepOnInterrupt(kept);
        raise(SIGINT);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT);
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"t.db"});
}

} // namespace

namespace {

// Another program writing the source (its write lock over the whole file):
// nothing is read, no TARGET is made, and the report says why.
TEST(LockedSource, LeavesNoTarget) {
    ScratchDir dir;
    sqlite2w::Database db;
    db.CreateTable({"t", {{"v", "TEXT"}}});
    db.Insert("t", {"row"});
    const std::string source = dir.File("s.db");
    db.Build().Save(source);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        const int fd = open(source.c_str(), O_RDWR);
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        if (fd < 0 || fcntl(fd, F_SETLK, &lock) != 0) _exit(1);
        if (write(ready[1], "x", 1) != 1) _exit(1);
        pause();
        _exit(0);
    }
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    const ChildResult r = RunChild(TARNO_DBSALVAGE_EXE, {source, dir.File("t.db")});
    kill(writer, SIGKILL);
    waitpid(writer, nullptr, 0);
    close(ready[0]);
    close(ready[1]);
    EXPECT_EQ(r.exitStatus, 4);
    EXPECT_NE(r.err.find("SOURCE cannot be read: database is locked"), std::string::npos) << r.err;
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"s.db"});
}

} // namespace
