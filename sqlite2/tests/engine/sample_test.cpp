// The sample installation maker: what it writes, that the engine finds
// exactly the planted findings, that a second run gives the same bytes, and
// that it leaves foreign folders alone.
#include <gtest/gtest.h>

#include <cstdlib>
#ifndef _WIN32
#include <sys/wait.h>
#endif
#include <filesystem>
#include <fstream>
#include <string>

#include "support.h"

using namespace enginetest;
namespace fs = std::filesystem;

namespace {

// Runs the maker with `argument`, its output into `output`; its exit status.
int RunMaker(const std::string &argument, const fs::path &output) {
    const std::string exe = fs::path(TARNO_MAKE_SAMPLE).make_preferred().string();
    const std::string call = "\"" + exe + "\" \"" + argument + "\" > \"" + output.string() + "\"";
#ifdef _WIN32
    // cmd.exe drops the outer pair of quotes of a command line that starts with one.
    const int status = std::system(("\"" + call + "\"").c_str());
    return status;
#else
    const int status = std::system(call.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
}

int MakeSample(const fs::path &dir) { return RunMaker(dir.string(), dir.parent_path() / "maker-output.txt"); }

TEST(SampleInstallation, DatabasesGiveThePlantedFindings) {
    ScratchDir dir;
    const fs::path inst = dir.Path() / "inst";
    ASSERT_EQ(MakeSample(inst), 0);
    const fs::path db = inst / "_database";
    for (const char *name : {"stock.db", "customers.db", "orders.db"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(CheckFile((db / name).string()), Ok());
    }
    const auto invoices = (db / "invoices.db").string();
    const auto lastPage = fs::file_size(invoices) / 1024;
    EXPECT_EQ(CheckFile(invoices),
              Checked({TreeReport({"Page " + std::to_string(lastPage) + " is never used"}),
                       "rowid 7 missing from index invoices_order", "rowid 64 missing from index invoices_order",
                       "wrong # of entries in index invoices_order"}));
    EXPECT_EQ(CheckFile((db / "readme.db").string()), OpenFails("file is encrypted or is not a database"));
    EXPECT_TRUE(fs::is_regular_file(db / "notes.txt"));
}

TEST(SampleInstallation, SecondRunGivesTheSameBytes) {
    ScratchDir dir;
    ASSERT_EQ(MakeSample(dir.Path() / "one"), 0);
    ASSERT_EQ(MakeSample(dir.Path() / "two"), 0);
    auto stripTimes = [](std::map<std::string, FolderEntry> m) {
        for (auto &[name, e] : m) e.mtime = {};
        return m;
    };
    EXPECT_EQ(stripTimes(Snapshot(dir.Path() / "one" / "_database")),
              stripTimes(Snapshot(dir.Path() / "two" / "_database")));
    // Running again over its own output is allowed and changes no byte.
    const auto before = stripTimes(Snapshot(dir.Path() / "one" / "_database"));
    ASSERT_EQ(MakeSample(dir.Path() / "one"), 0);
    EXPECT_EQ(stripTimes(Snapshot(dir.Path() / "one" / "_database")), before);
}

TEST(SampleInstallation, HelpPrintsTheUsageAndMakesNothing) {
    ScratchDir dir;
    const fs::path output = dir.Path() / "help.txt";
    ASSERT_EQ(RunMaker("--help", output), 0);
    std::ifstream help(output);
    std::string first;
    std::getline(help, first);
    EXPECT_EQ(first, "usage: tarno-make-sample DIR");
    EXPECT_FALSE(fs::exists("--help"));
    EXPECT_EQ(RunMaker("--verbose", output), 2);
    EXPECT_FALSE(fs::exists("--verbose"));
}

TEST(SampleInstallation, RefusesAForeignFolderAndTouchesNothing) {
    ScratchDir dir;
    WriteBytes(dir.File("precious.txt"), std::string("keep me"));
    const auto before = Snapshot(dir.Path());
    EXPECT_NE(MakeSample(dir.Path()), 0);
    EXPECT_EQ(Snapshot(dir.Path()), before);
}

} // namespace
