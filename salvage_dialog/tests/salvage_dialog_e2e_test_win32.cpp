// The Windows salvage program end to end: tarno-dbsalvage-dialog.exe is
// started as its own process with a database on its command line (as a
// file dropped on its icon arrives) and driven through the window manager;
// the report is read back from the real list box, the files from disk and
// the copy is checked by the engine.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "child_process.h"
#include "dialog_program_win32.h"
#include "engine_answer.h"
#include "file_bytes.h"
#include "salvage_ids.h"
#include "scratch_folder.h"
#include "sqlite.h"
#include "sqlite2_writer.h"
#include "test_files.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// The salvage program started with `path` on its command line.
class SalvageProgram : public DialogProgram {
public:
    explicit SalvageProgram(const std::string &path)
        : DialogProgram("\"" + WinePath(TARNO_SALVAGE_DIALOG_EXE) + "\" \"" + path + "\"", "TARNO Database salvage") {}
};

std::vector<std::string> Names(const fs::path &dir) {
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    return names;
}

TEST(SalvageDialogEndToEnd, SalvagesTheSampleInvoicesDroppedOnTheProgram) {
    testkit::ScratchFolder sample, dir;
    ASSERT_EQ(RunChild(TARNO_MAKE_SAMPLE, {sample.File("tarno")}).exitStatus, 0);
    const std::string source = dir.File("invoices.db"), target = dir.File("invoices-salvaged.db");
    fs::copy_file(sample.Path() / "tarno" / "_database" / "invoices.db", source);
    const std::string bytes = testkit::ReadFileBytes(source).value_or("");

    SalvageProgram program(source);
    ASSERT_NE(program.Dialog(), nullptr) << "the dialog did not appear";
    EXPECT_EQ(WindowText(program.Item(IDC_SOURCE)), source);
    EXPECT_EQ(WindowText(program.Item(IDC_TARGET)), target);
    program.Click(IDC_SALVAGE);
    const std::string advice =
        "invoices-salvaged.db holds every readable row. Stop TARNO, keep invoices.db, and put the copy in its place.";
    ASSERT_TRUE(WaitFor([&] {
        const Lines lines = ListLines(program.Item(IDC_REPORT_LIST));
        return IsWindowEnabled(program.Item(IDC_SALVAGE)) && !lines.empty() && lines.back() == advice;
    })) << "the salvage did not end";
    EXPECT_EQ(
        ListLines(program.Item(IDC_REPORT_LIST)),
        (Lines{"table invoices: 108 rows salvaged, 0 pages unreadable, 0 rows to lost_and_found, 1 index rebuilt",
               "Findings of the engine on invoices.db:", "    *** in database main ***", "    Page 15 is never used",
               "    rowid 7 missing from index invoices_order", "    rowid 64 missing from index invoices_order",
               "    wrong # of entries in index invoices_order", advice}));
    program.Click(IDCLOSE);
    EXPECT_EQ(program.ExitCode(20000), 0);
    EXPECT_TRUE(testkit::CheckSaysOk(target));
    EXPECT_EQ(testkit::FolderFiles(dir.Path()),
              (std::map<std::string, std::string>{{"invoices.db", bytes},
                                                  {"invoices-salvaged.db", *testkit::ReadFileBytes(target)}}));
}

TEST(SalvageDialogEndToEnd, CloseDuringALargeSalvageLeavesNoTargetAndNoTemporaryFile) {
    testkit::ScratchFolder dir;
    const std::string source = dir.File("large.db");
    sqlite2w::Database db;
    db.CreateTable({"t", {{"id", "INTEGER", true}, {"v", "TEXT"}}});
    db.CreateIndex({"t_v", "t", {"v"}});
    for (int i = 1; i <= 200000; ++i) db.Insert("t", {i, std::to_string(i) + std::string(200, 'v')});
    db.Build().Save(source);
    const std::string bytes = testkit::ReadFileBytes(source).value_or("");

    SalvageProgram program(source);
    ASSERT_NE(program.Dialog(), nullptr) << "the dialog did not appear";
    program.Click(IDC_SALVAGE);
    // The run is under way once its temporary file stands beside the source
    // (only names are looked at: reading the files would slow the test).
    ASSERT_TRUE(WaitFor([&] { return Names(dir.Path()).size() == 2; }, 30000));
    EXPECT_TRUE(ListLines(program.Item(IDC_REPORT_LIST)).empty()) << "the salvage had ended";
    program.Click(IDCLOSE);
    EXPECT_EQ(program.ExitCode(120000), 0);
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"large.db"});
    EXPECT_TRUE(testkit::ReadFileBytes(source) == bytes) << "the source changed";
}

} // namespace
