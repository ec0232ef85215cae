// Inputs that once made the engine crash, hang, leak or run out of memory
// (most found by the fuzz targets in fuzz/), kept in regressions/: a database
// file and, when the input had one, its "-journal" beside it. Each is checked
// from a private copy on the plain, the usual and the forced paths
// (src/check/fast/check_paths.h) and must give the answer listed here on each, leave
// the copy unchanged, and every stored input must be listed.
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

// Answers with many rows are pinned by the row count and the first and last
// rows (`rows` of `expected` holds those two, or nothing).
struct Case {
    const char *file;
    Outcome expected;
    size_t rowCount;
};

const std::vector<Case> &Cases() {
    static const std::vector<Case> kAll = {
        // A journal whose original size is 2^31-1 pages: every page past the
        // file is "never used", far more text than the report may hold.
        {"journal-huge-size.db", Checked({}, 7, "out of memory"), 0},
        // Page 7 has two parents; while the table cursor walks it a second
        // time it still carries the first parent link, so going up leads back
        // to a page already passed and the walk went round for ever (one row
        // "missing" after another). The walk's page budget ends it.
        {"index-pass-walks-round.db",
         Checked(
             {TreeReport({"On page 22 cell 1: 2nd reference to page 7", "Unused space at byte 8 of page 58",
                          "On tree page 70: initPage() returns error code 11",
                          "On tree page 71: initPage() returns error code 11", "Unused space at byte 8 of page 59"}),
              "rowid -480152477 missing from index deep_k"},
             11, "database disk image is malformed"),
         2107},
    };
    return kAll;
}

// The outcome in the shape of a Case: rows cut down to first and last.
Outcome Pinned(Outcome o, size_t &count) {
    count = o.rows.size();
    if (o.rows.size() > 2) o.rows = {o.rows.front(), o.rows.back()};
    return o;
}

TEST(Regressions, EveryStoredInputGivesItsAnswer) {
    const struct {
        const char *name;
        sq2::CheckPaths paths;
    } choices[] = {{"plain paths", sq2::CheckPaths::Plain()},
                   {"usual paths", sq2::CheckPaths{}},
                   {"forced paths", sq2::CheckPaths::Forced()}};
    EngineSettingsGuard settings;
    for (const auto &choice : choices) {
        for (const Case &c : Cases()) {
            SCOPED_TRACE(std::string(c.file) + " on the " + choice.name);
            settings.SetPaths(choice.paths);
            ScratchDir dir;
            for (const std::string suffix : {"", "-journal"}) {
                fs::path from = kDir / (std::string(c.file) + suffix);
                if (fs::exists(from)) fs::copy_file(from, dir.Path() / from.filename());
            }
            ASSERT_TRUE(fs::exists(dir.Path() / c.file));
            const auto before = Snapshot(dir.Path());
            size_t count = 0;
            Outcome got = Pinned(CheckFile(dir.File(c.file)), count);
            Outcome want = c.expected;
            if (!want.rows.empty()) { // the b-tree row is pinned by its first lines
                ASSERT_FALSE(got.rows.empty());
                EXPECT_TRUE(got.rows[0].starts_with(want.rows[0] + "\n")) << got.rows[0];
                got.rows[0] = want.rows[0];
            }
            EXPECT_EQ(got, want);
            EXPECT_EQ(count, c.rowCount);
            EXPECT_EQ(Snapshot(dir.Path()), before);
        }
    }
}

TEST(Regressions, EveryStoredInputIsListed) {
    for (const auto &e : fs::directory_iterator(kDir)) {
        std::string name = e.path().filename().string();
        if (name.ends_with("-journal")) name.resize(name.size() - 8);
        bool listed = std::any_of(Cases().begin(), Cases().end(), [&](const Case &c) { return name == c.file; });
        EXPECT_TRUE(listed) << name << " has no expected answer";
    }
}

} // namespace
