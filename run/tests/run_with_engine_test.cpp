// Whole runs with the real engine over sample installations: what the lists
// show, the log's bytes, and that no database is touched.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "recording_dialog.h"
#include "sample_installations.h"
#include "test_files.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

std::map<std::string, std::string> Snapshot(const std::string &dir) {
    std::map<std::string, std::string> files;
    for (const auto &entry : fs::recursive_directory_iterator(dir))
        if (entry.is_regular_file() && entry.path().filename() != "vorlan.log")
            files[entry.path().string()] = ReadBytes(entry.path().string());
    return files;
}

// Each test copies a sample installation from the corpus. Without the corpus the test is skipped,
// not failed.
class InstallationRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(CorpusDir())) GTEST_SKIP() << "sample installations not found at " << CorpusDir();
    }
    RecordingDialog dialog;
    ScratchDir dir;
};

// install-a has a _database folder, so only that folder is searched. orders.db's findings go to
// the log, while readme.db only gets an error line.
TEST_F(InstallationRunTest, DatabaseFolderOfAnInstallation) {
    CopyFromCorpus(CorpusDir() / "install-a", dir.Path());
    const auto before = Snapshot(dir.Path());
    ASSERT_TRUE(dialog.Run(dir.Path()));
    const RecordedDialog &r = dialog.Result();

    // Each damaged database is named in both lists: the findings by their
    // number (they stand in the log), the file that is no database by its name.
    const std::string findings = "orders.db - 3 findings written to " + dir.Path() + "//vorlan.log";
    const std::string notADatabase = "readme.db - file is encrypted or is not a database";
    EXPECT_EQ(r.progress, (Lines{"Test Starting", "Searching - " + (dir / "_database"), "testing 100% sales 2019.db",
                                 "testing catalog.db", "testing orders.db", findings, "testing readme.db", notADatabase,
                                 "testing stock.db", "Test Completed"}));
    EXPECT_EQ(r.errors, (Lines{findings, notADatabase}));
    EXPECT_EQ(r.rangeMax, 4);
    EXPECT_EQ(r.position, 4);
    // The log must match byte for byte: three records for orders.db, each with CR LF line ends.
    EXPECT_EQ(ReadBytes(dir / "vorlan.log"), InstallALog());
    // Nothing but the log was written, created or removed.
    EXPECT_EQ(Snapshot(dir.Path()), before);
}

// install-b has no _database folder, so the installation itself is searched. A file named in upper
// case, ARCHIVE.DB, is tested too.
TEST_F(InstallationRunTest, InstallationWithoutDatabaseFolder) {
    CopyFromCorpus(CorpusDir() / "install-b", dir.Path());
    // A stale log is planted. The log compared below holds only this run's ARCHIVE.DB records, so
    // the old line must be gone. The snapshot leaves vorlan.log out, so replacing it does not
    // break the comparison.
    WriteBytes(dir / "vorlan.log", "left from an earlier run\r\n");
    const auto before = Snapshot(dir.Path());
    ASSERT_TRUE(dialog.Run(dir.Path()));
    const RecordedDialog &r = dialog.Result();

    const std::string findings = "ARCHIVE.DB - 2 findings written to " + dir.Path() + "//vorlan.log";
    const std::string notADatabase = "junk.db - file is encrypted or is not a database";
    EXPECT_EQ(r.progress,
              (Lines{"Test Starting", "Searching - " + dir.Path(), "testing ARCHIVE.DB", findings, "testing junk.db",
                     notADatabase, "testing main.db", "testing new.db", "Test Completed"}));
    EXPECT_EQ(r.errors, (Lines{findings, notADatabase}));
    EXPECT_EQ(ReadBytes(dir / "vorlan.log"),
              LogRecord("ARCHIVE.DB", "*** in database main ***\nOn page 24 cell 2: Key is out of order") +
                  LogRecord("ARCHIVE.DB", "wrong # of entries in index t1_name"));
    EXPECT_EQ(Snapshot(dir.Path()), before);
}

// A directory whose name ends in .db is still tried as a database. Its failure to open is an error
// line naming its full path, listed ahead of the other two errors.
TEST_F(InstallationRunTest, DirectoryNamedLikeADatabase) {
    CopyFromCorpus(CorpusDir() / "install-a", dir.Path());
    MakeDir(dir / "_database" + kSep + "folder.db");
    ASSERT_TRUE(dialog.Run(dir.Path()));
    const std::string path = dir / "_database" + kSep + "folder.db";
    EXPECT_EQ(dialog.Result().errors, (Lines{"folder.db - unable to open database: " + path,
                                             "orders.db - 3 findings written to " + dir.Path() + "//vorlan.log",
                                             "readme.db - file is encrypted or is not a database"}));
}

// With vorlan.log a directory, the old-log line comes before the search starts. orders.db's
// findings are reported as not written instead of being dropped. The check still runs over every
// database.
TEST_F(InstallationRunTest, FindingsThatCannotBeLoggedAreReportedNotHidden) {
    CopyFromCorpus(CorpusDir() / "install-a", dir.Path());
    MakeDir(dir / "vorlan.log"); // neither deletable as a file nor writable
    const auto before = Snapshot(dir.Path());
    ASSERT_TRUE(dialog.Run(dir.Path()));
    const RecordedDialog &r = dialog.Result();

    const std::string log = dir.Path() + "//vorlan.log";
    const std::string oldLog = log + " - the previous check log could not be deleted; its old entries are still there";
    const std::string notADatabase = "readme.db - file is encrypted or is not a database";
    const std::string notWritten = "orders.db - findings not written to " + log;
    EXPECT_EQ(r.progress, (Lines{"Test Starting", oldLog, "Searching - " + (dir / "_database"),
                                 "testing 100% sales 2019.db", "testing catalog.db", "testing orders.db", notWritten,
                                 "testing readme.db", notADatabase, "testing stock.db", "Test Completed"}));
    EXPECT_EQ(r.errors, (Lines{oldLog, notWritten, notADatabase}));
    EXPECT_EQ(Snapshot(dir.Path()), before);
}

} // namespace
