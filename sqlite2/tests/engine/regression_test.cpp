// Inputs that once made the engine crash, hang, leak or run out of memory
// (most found by the fuzz targets in fuzz/), kept in regressions/: a database
// file and, when the input had one, its "-journal" beside it. Each is checked
// from a private copy and must give the answer listed here, leave the copy
// unchanged, and every stored input must be listed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>

#include "support.h"

using namespace enginetest;
namespace fs = std::filesystem;

namespace {

const fs::path kDir = fs::path(TARNO_ENGINE_REGRESSIONS);

struct Case {
  const char *file;
  Outcome expected;
};

const std::vector<Case> &cases() {
  static const std::vector<Case> all = {
      // A journal whose original size is 2^31-1 pages: every page past the
      // file is "never used", far more text than the report may hold.
      {"journal-huge-size.db", checked({}, 7, "out of memory")},
  };
  return all;
}

TEST(Regressions, EveryStoredInputGivesItsAnswer) {
  for (const Case &c : cases()) {
    SCOPED_TRACE(c.file);
    ScratchDir dir;
    for (const std::string suffix : {"", "-journal"}) {
      fs::path from = kDir / (std::string(c.file) + suffix);
      if (fs::exists(from)) fs::copy_file(from, dir.path() / from.filename());
    }
    ASSERT_TRUE(fs::exists(dir.path() / c.file));
    const auto before = snapshot(dir.path());
    EXPECT_EQ(check_file(dir.file(c.file)), c.expected);
    EXPECT_EQ(snapshot(dir.path()), before);
  }
}

TEST(Regressions, EveryStoredInputIsListed) {
  for (const auto &e : fs::directory_iterator(kDir)) {
    std::string name = e.path().filename().string();
    if (name.ends_with("-journal")) name.resize(name.size() - 8);
    bool listed = std::any_of(cases().begin(), cases().end(),
                              [&](const Case &c) { return name == c.file; });
    EXPECT_TRUE(listed) << name << " has no expected answer";
  }
}

}  // namespace
