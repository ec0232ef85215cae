// The engine never changes anything: for files of every kind the folder
// holds the same names, sizes, bytes and modification times after
// open + check + close as before.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "support.h"

using namespace enginetest;
using sqlite2w::Database;
using sqlite2w::Image;

namespace fs = std::filesystem;

namespace {

Image sample() {
  Database db;
  db.create_table({"t", {{"id", "INTEGER", true}, {"a", "TEXT"}}});
  db.create_index({"ta", "t", {"a"}});
  db.create_table({"gone", {{"x"}}});
  for (int i = 1; i <= 120; ++i) db.insert("t", {i, "value " + std::to_string(i)}), db.insert("gone", {i});
  db.drop_table("gone");
  return db.build();
}

struct Scenario {
  std::string name;
  // Fills the folder; returns the path to check.
  std::function<std::string(const ScratchDir &)> make;
};

TEST(ReadOnly, FolderUnchangedAfterTheCheck) {
  const std::vector<Scenario> scenarios = {
      {"sound", [](const ScratchDir &d) { sample().save(d.file("a.db")); return d.file("a.db"); }},
      {"damaged",
       [](const ScratchDir &d) {
         Image img = sample();
         img.remove_index_entry("ta", 5);
         img.set_right_child(img.tree("t").root, 9999);
         img.append_page();
         img.save(d.file("a.db"));
         return d.file("a.db");
       }},
      {"journal restores",
       [](const ScratchDir &d) {
         Image sound = sample(), damaged = sample();
         damaged.put_bytes(sound.tree("t").leaf().pgno, 0, std::string(1024, '\0'));
         damaged.save(d.file("a.db"));
         sqlite2w::write_journal(d.file("a.db"), sqlite2w::Journal::restoring(sound.bytes, damaged.bytes).encode());
         return d.file("a.db");
       }},
      {"journal truncates",
       [](const ScratchDir &d) {
         sample().save(d.file("a.db"));
         sqlite2w::Journal j;
         j.db_pages = 3;
         sqlite2w::write_journal(d.file("a.db"), j.encode());
         return d.file("a.db");
       }},
      {"journal garbage",
       [](const ScratchDir &d) {
         sample().save(d.file("a.db"));
         sqlite2w::write_journal(d.file("a.db"), sqlite2w::pseudo_random_bytes(3000, 5));
         return d.file("a.db");
       }},
      {"empty journal",
       [](const ScratchDir &d) {
         sample().save(d.file("a.db"));
         sqlite2w::write_journal(d.file("a.db"), {});
         return d.file("a.db");
       }},
      {"old format",
       [](const ScratchDir &d) {
         Image img = sample();
         img.set_file_format(2);
         img.save(d.file("a.db"));
         return d.file("a.db");
       }},
      {"text file", [](const ScratchDir &d) { write_bytes(d.file("a.db"), std::string("not a database\r\n")); return d.file("a.db"); }},
      {"zero bytes", [](const ScratchDir &d) { write_bytes(d.file("a.db"), std::string()); return d.file("a.db"); }},
      {"missing file", [](const ScratchDir &d) { return d.file("absent.db"); }},
  };
  for (auto &s : scenarios) {
    SCOPED_TRACE(s.name);
    ScratchDir dir;
    const std::string path = s.make(dir);
    // Let the clock move on, so that any write would show in the times.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const auto before = snapshot(dir.path());
    const Outcome o = check_file(path);
    EXPECT_EQ(snapshot(dir.path()), before);
    (void)o;
  }
}

// A file whose permissions allow reading only is checked all the same.
TEST(ReadOnly, ReadOnlyFileIsChecked) {
  ScratchDir dir;
  Image img = sample();
  const auto extra = img.append_page();
  img.save(dir.file("r.db"));
  fs::permissions(dir.file("r.db"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  EXPECT_EQ(check_file(dir.file("r.db")),
            checked({part_a({"Page " + std::to_string(extra) + " is never used"})}));
}

}  // namespace
