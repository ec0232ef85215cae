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

int make_sample(const fs::path &dir) {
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
  const fs::path inst = dir.path() / "inst";
  ASSERT_EQ(make_sample(inst), 0);
  const fs::path db = inst / "_database";
  for (const char *name : {"stock.db", "customers.db", "orders.db"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(check_file((db / name).string()), ok());
  }
  const auto invoices = (db / "invoices.db").string();
  const auto last_page = fs::file_size(invoices) / 1024;
  EXPECT_EQ(check_file(invoices),
            checked({part_a({"Page " + std::to_string(last_page) + " is never used"}),
                     "rowid 7 missing from index invoices_order", "rowid 64 missing from index invoices_order",
                     "wrong # of entries in index invoices_order"}));
  EXPECT_EQ(check_file((db / "readme.db").string()), open_fails("file is encrypted or is not a database"));
  EXPECT_TRUE(fs::is_regular_file(db / "notes.txt"));
}

TEST(SampleInstallation, SecondRunGivesTheSameBytes) {
  ScratchDir dir;
  ASSERT_EQ(make_sample(dir.path() / "one"), 0);
  ASSERT_EQ(make_sample(dir.path() / "two"), 0);
  auto strip_times = [](std::map<std::string, FolderEntry> m) {
    for (auto &[name, e] : m) e.mtime = {};
    return m;
  };
  EXPECT_EQ(strip_times(snapshot(dir.path() / "one" / "_database")),
            strip_times(snapshot(dir.path() / "two" / "_database")));
  // Running again over its own output is allowed and changes no byte.
  const auto before = strip_times(snapshot(dir.path() / "one" / "_database"));
  ASSERT_EQ(make_sample(dir.path() / "one"), 0);
  EXPECT_EQ(strip_times(snapshot(dir.path() / "one" / "_database")), before);
}

TEST(SampleInstallation, RefusesAForeignFolderAndTouchesNothing) {
  ScratchDir dir;
  write_bytes(dir.file("precious.txt"), std::string("keep me"));
  const auto before = snapshot(dir.path());
  EXPECT_NE(make_sample(dir.path()), 0);
  EXPECT_EQ(snapshot(dir.path()), before);
}

}  // namespace
