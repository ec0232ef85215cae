// The salvage as a call: a cancel flag set while the copy is being written
// stops the run with no TARGET, no SQL text and no temporary file; the
// failure kinds the dialog words its lines by.
#include <gtest/gtest.h>

#include <atomic>

#include "file_bytes.h"
#include "salvage_job.h"
#include "salvage_test_support.h"
#include "sqlite2_writer.h"

using namespace salvagetest;
using salvage::SalvageFailure;

namespace {

// Enough rows that the copy reports its progress many times.
std::string LargeSource(const ScratchDir &dir) {
    sqlite2w::Database db;
    db.CreateTable({"t", {{"id", "INTEGER", true}, {"v", "TEXT"}}});
    db.CreateIndex({"t_v", "t", {"v"}});
    for (int i = 1; i <= 20000; ++i) db.Insert("t", {i, std::to_string(i) + std::string(100, 'v')});
    const std::string source = dir.File("large.db");
    db.Build().Save(source);
    return source;
}

TEST(SalvageJob, CancelDuringTheCopyLeavesOnlyTheSource) {
    ScratchDir dir;
    const std::string source = LargeSource(dir);
    const auto before = testkit::FolderFiles(dir.Path());
    std::atomic<bool> cancel{false};
    int shown = 0;
    salvage::SalvageJob job;
    job.source = source;
    job.target = dir.File("copy.db");
    job.sql = dir.File("copy.sql");
    job.cancel = &cancel;
    // Set once the copy is under way: its pages are going to the file.
    job.progress = [&](double share) {
        if (share > 0.6) cancel = true;
        ++shown;
    };
    const salvage::SalvageResult result = salvage::RunSalvageJob(job);
    EXPECT_EQ(result.failure, SalvageFailure::Cancelled);
    EXPECT_EQ(result.exitStatus, salvage::kExitNotWritten);
    EXPECT_FALSE(result.report.written);
    EXPECT_GT(shown, 2);
    EXPECT_EQ(testkit::FolderFiles(dir.Path()), before);
}

TEST(SalvageJob, FailureKinds) {
    ScratchDir dir;
    WriteFile(dir.File("text.db"), std::string(2048, 'x'));
    sqlite2w::Database db;
    db.CreateTable({"t", {{"v", "TEXT"}}});
    db.Build().Save(dir.File("sound.db"));
    struct Case {
        const char *source, *target;
        SalvageFailure failure;
        int exitStatus;
    } cases[] = {
        {"sound.db", "copy.db", SalvageFailure::None, salvage::kExitSound},
        {"text.db", "t.db", SalvageFailure::SourceUnreadable, salvage::kExitNotWritten},
        {"sound.db", "sound.db", SalvageFailure::Refused, salvage::kExitUsage},
    };
    for (const Case &c : cases) {
        salvage::SalvageJob job;
        job.source = dir.File(c.source);
        job.target = dir.File(c.target);
        const salvage::SalvageResult result = salvage::RunSalvageJob(job);
        EXPECT_EQ(result.failure, c.failure) << c.source;
        EXPECT_EQ(result.exitStatus, c.exitStatus) << c.source;
    }
}

} // namespace
