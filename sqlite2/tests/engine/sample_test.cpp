// The sample installation maker: what it writes, that the engine finds
// exactly the planted findings, that a second run gives the same bytes, and
// that it leaves foreign folders alone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support.h"

using namespace enginetest;
namespace fs = std::filesystem;

namespace {

int MakeSample(const fs::path &dir) {
    const std::string exe = fs::path(TARNO_MAKE_SAMPLE).make_preferred().string();
#ifdef _WIN32
    // cmd.exe drops the outer pair of quotes of a command line that starts with one.
    const std::string cmd = "\"\"" + exe + "\" \"" + dir.string() + "\" > NUL\"";
#else
    const std::string cmd = "\"" + exe + "\" \"" + dir.string() + "\" > /dev/null";
#endif
    return std::system(cmd.c_str());
}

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
              Checked({PartA({"Page " + std::to_string(lastPage) + " is never used"}),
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

TEST(SampleInstallation, RefusesAForeignFolderAndTouchesNothing) {
    ScratchDir dir;
    WriteBytes(dir.File("precious.txt"), std::string("keep me"));
    const auto before = Snapshot(dir.Path());
    EXPECT_NE(MakeSample(dir.Path()), 0);
    EXPECT_EQ(Snapshot(dir.Path()), before);
}

} // namespace
