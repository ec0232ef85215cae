// A database directory that cannot be searched: one error line with the
// system's reason, then "Test Completed"; nothing logged. A directory that
// holds no match stays silent.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "check_run.h"
#include "recording_dialog.h"
#include "recording_events.h"
#include "scripted_engine.h"
#include "system_error.h"
#include "test_files.h"

#ifndef _WIN32
#include <dirent.h>

// The directory whose reads fail, and how: opendir refuses it with
// g_openError, or readdir breaks off with EIO after g_entriesBeforeFailure
// entries. The platform layer's calls come here first (the link wraps them).
std::string g_failingDirectory;
int g_openError = 0;
int g_entriesBeforeFailure = -1;
DIR *g_failingStream = nullptr;

extern "C" DIR *__real_opendir(const char *name);
extern "C" struct dirent *__real_readdir(DIR *stream);

extern "C" DIR *__wrap_opendir(const char *name) {
    std::string path(name);
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (path != g_failingDirectory) return __real_opendir(name);
    if (g_openError != 0) {
        errno = g_openError;
        return nullptr;
    }
    return g_failingStream = __real_opendir(name);
}

extern "C" struct dirent *__wrap_readdir(DIR *stream) {
    if (stream != g_failingStream || g_entriesBeforeFailure < 0) return __real_readdir(stream);
    for (;;) {
        if (g_entriesBeforeFailure == 0) {
            errno = EIO;
            return nullptr;
        }
        struct dirent *entry = __real_readdir(stream);
        if (entry == nullptr) return nullptr;
        // Only the entries that match count, so the cut is where the test wants it.
        if (std::strstr(entry->d_name, ".db") == nullptr) continue;
        --g_entriesBeforeFailure;
        return entry;
    }
}
#endif

namespace {

using Lines = std::vector<std::string>;

class DirectorySearchTest : public ::testing::Test {
protected:
    void SetUp() override { scripted::Reset(); }
    void TearDown() override {
#ifndef _WIN32
        g_failingDirectory.clear();
        g_openError = 0;
        g_entriesBeforeFailure = -1;
        g_failingStream = nullptr;
#endif
    }
    // The lines of a run over `typed` whose database directory `searched`
    // cannot be searched for `reason`.
    void ExpectNotSearchable(const std::string &typed, const std::string &searched, const std::string &reason) {
        ASSERT_TRUE(dialog.Run(typed));
        const std::string line = searched + " - cannot be searched: " + reason;
        EXPECT_EQ(dialog.Result().progress,
                  (Lines{"Test Starting", "Searching - " + searched, line, "Test Completed"}));
        EXPECT_EQ(dialog.Result().errors, (Lines{line}));
        EXPECT_FALSE(Exists(typed + kSep + "vorlan.log"));
        EXPECT_TRUE(scripted::Calls().empty());
    }
    RecordingDialog dialog;
    ScratchDir dir;
};

// The system's text, as the platform gives it; on Linux that is strerror's.
std::string Reason(DWORD code, const char *linuxText) {
#ifdef _WIN32
    (void)linuxText;
    return SystemErrorText(code);
#else
    (void)code;
    return linuxText;
#endif
}

TEST_F(DirectorySearchTest, AMissingDirectory) {
    const std::string missing = dir / "no such folder";
    ExpectNotSearchable(missing, missing, Reason(ERROR_PATH_NOT_FOUND, "No such file or directory"));
}

TEST_F(DirectorySearchTest, ADatabaseFolderThatIsAPlainFile) {
    WriteBytes(dir / "_database", "");
    WriteBytes(dir / "own.db", ""); // beside it: not searched
    ASSERT_TRUE(dialog.Run(dir.Path()));
    const Lines &progress = dialog.Result().progress;
    ASSERT_EQ(progress.size(), 4u);
    const std::string prefix = (dir / "_database") + " - cannot be searched: ";
    EXPECT_EQ(progress[2].substr(0, prefix.size()), prefix);
    EXPECT_GT(progress[2].size(), prefix.size());
#ifndef _WIN32
    EXPECT_EQ(progress[2], prefix + "Not a directory");
#endif
    EXPECT_EQ(progress[3], "Test Completed");
}

TEST_F(DirectorySearchTest, AnExistingDirectoryWithoutAMatchIsNoError) {
    MakeDir(dir / "_database");
    ASSERT_TRUE(dialog.Run(dir.Path()));
    EXPECT_EQ(dialog.Result().progress,
              (Lines{"Test Starting", "Searching - " + (dir / "_database"), "Test Completed"}));
    EXPECT_TRUE(dialog.Result().errors.empty());
}

#ifndef _WIN32
TEST_F(DirectorySearchTest, ADirectoryThatMayNotBeRead) {
    g_failingDirectory = dir.Path();
    g_openError = EACCES;
    ExpectNotSearchable(dir.Path(), dir.Path(), "Permission denied");
}

TEST_F(DirectorySearchTest, AnErrorWithoutAWin32CodeKeepsItsOwnText) {
    g_failingDirectory = dir.Path();
    g_openError = ELOOP;
    ExpectNotSearchable(dir.Path(), dir.Path(), std::strerror(ELOOP));
}

// A listing that breaks off: said before the databases it gave are checked.
TEST_F(DirectorySearchTest, AListingThatBreaksOffIsReportedAndWhatItGaveIsChecked) {
    for (const char *name : {"a.db", "b.db", "c.db"}) WriteBytes(dir / name, "");
    g_failingDirectory = dir.Path();
    g_entriesBeforeFailure = 2;
    RecordingEvents events;
    ASSERT_TRUE(dialog.Run(dir.Path(), events));
    const Lines &progress = dialog.Result().progress;
    ASSERT_EQ(progress.size(), 6u);
    EXPECT_EQ(progress[2], dir.Path() + " - cannot be searched: Input/output error");
    EXPECT_EQ(progress[3].substr(0, 8), "testing ");
    EXPECT_EQ(progress[4].substr(0, 8), "testing ");
    EXPECT_EQ(progress[5], "Test Completed");
    EXPECT_EQ(events.results.size(), 2u);
}
#endif

} // namespace
