// Outcomes of opening a file: every failure the open can report, the odd
// sizes and headers, schema rows that make the open fail or that are
// skipped, and the file-format byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "support.h"

#ifndef _WIN32
#include <unistd.h>
#endif

using namespace enginetest;
using sqlite2w::Bytes;
using sqlite2w::Database;
using sqlite2w::Image;

namespace fs = std::filesystem;

namespace {

const char kNotADb[] = "file is encrypted or is not a database";
const char kMalformed[] = "database disk image is malformed";

Image small_image(sqlite2w::Options o = {}) {
  Database db(o);
  db.create_table({"t", {{"a", "TEXT"}, {"b"}}});
  db.create_index({"ta", "t", {"a"}});
  for (int i = 0; i < 5; ++i) db.insert("t", {"v" + std::to_string(i), i});
  return db.build();
}

// A schema of many tables, so that sqlite_master has pages below page 2.
Image many_tables_image() {
  Database db;
  for (int i = 0; i < 40; ++i)
    db.create_table({"table_with_a_long_name_" + std::to_string(i), {{"column_one", "TEXT"}, {"column_two"}}});
  return db.build();
}

struct FileCase {
  std::string name;
  // Writes the file at `path` (may leave it absent); returns the expected outcome.
  std::function<Outcome(const std::string &path)> make;
};


const std::vector<FileCase> &file_cases() {
  static const std::vector<FileCase> all = {
      // Sizes.
      {"ZeroBytes", [](const std::string &p) { write_bytes(p, std::string()); return ok(); }},
      {"SixBytesOfText", [](const std::string &p) { write_bytes(p, std::string("hello\n")); return open_fails(kNotADb); }},
      {"OneByteShortOfAPage",
       [](const std::string &p) { write_bytes(p, sqlite2w::pseudo_random_bytes(1023, 7)); return open_fails(kNotADb); }},
      {"ValidHeaderShortOfAPage",
       [](const std::string &p) {
         auto b = small_image().bytes;
         b.resize(1023);
         write_bytes(p, b);
         return open_fails(kNotADb);
       }},
      {"PageOfZeros", [](const std::string &p) { write_bytes(p, std::string(1024, '\0')); return open_fails(kNotADb); }},
      {"RandomPages",
       [](const std::string &p) { write_bytes(p, sqlite2w::pseudo_random_bytes(4096, 9)); return open_fails(kNotADb); }},
      {"HeaderPageOnly",
       [](const std::string &p) {
         auto b = small_image().bytes;
         b.resize(1024);
         write_bytes(p, b);
         return checked({part_a({"List of tree roots: invalid page number 2"})});
       }},
      {"TrailingPartialPageIgnored",
       [](const std::string &p) {
         auto b = small_image().bytes;
         b.push_back(0x55), b.push_back(0x66), b.push_back(0x77);
         write_bytes(p, b);
         return ok();
       }},
      {"CutInsideLastPage",
       [](const std::string &p) {
         // The last page (the index root) is partial, so it reads as zeros: an empty index.
         Image img = small_image();
         const auto root = img.tree("ta").root;
         EXPECT_EQ(root, img.page_count());
         auto b = img.bytes;
         b.resize(b.size() - 500);
         write_bytes(p, b);
         std::vector<std::string> rows{part_a({"List of tree roots: invalid page number " + std::to_string(root)})};
         for (int id = 1; id <= 5; ++id) rows.push_back("rowid " + std::to_string(id) + " missing from index ta");
         rows.push_back("wrong # of entries in index ta");
         return checked(rows);
       }},

      // Header.
      {"MagicTextTypo",
       [](const std::string &p) {
         auto b = small_image().bytes;
         b[3] = 't';
         write_bytes(p, b);
         return open_fails(kNotADb);
       }},
      {"MagicTextNotTerminated",
       [](const std::string &p) {
         auto b = small_image().bytes;
         b[47] = 'X';
         write_bytes(p, b);
         return open_fails(kNotADb);
       }},
      {"MagicNumberWrong",
       [](const std::string &p) {
         auto b = small_image().bytes;
         b[49] ^= 0x01;
         write_bytes(p, b);
         return open_fails(kNotADb);
       }},
      {"MagicNumberInTheOtherByteOrder",
       [](const std::string &p) {
         auto b = small_image().bytes;
         std::swap(b[48], b[51]);
         std::swap(b[49], b[50]);
         write_bytes(p, b);
         return open_fails(kMalformed);
       }},
      {"VersionThreeHeader",
       [](const std::string &p) {
         std::string b(2048, '\0');
         b.replace(0, 16, std::string("SQLite format 3\0", 16));
         b[16] = 4;  // page size 1024, big-endian
         write_bytes(p, b);
         return open_fails(kNotADb);
       }},
      {"SchemaRootFailsToParse",
       [](const std::string &p) {
         Image img = small_image();
         img.put_u16(2, 4, 6);  // first cell misaligned
         write_bytes(p, img.bytes);
         return open_fails(kMalformed);
       }},
      {"SchemaPageBelowRootFailsToParse",
       [](const std::string &p) {
         Image img = many_tables_image();
         const auto &master = img.tree("sqlite_master");
         EXPECT_GT(master.pages.size(), 1u);
         img.put_u16(master.page(2).cells.at(0).left_child, 4, 6);
         write_bytes(p, img.bytes);
         return open_fails(std::nullopt);
       }},
      {"SchemaChildPageEmpty",
       [](const std::string &p) {
         Image img = many_tables_image();
         const auto child = img.tree("sqlite_master").page(2).right_child;
         img.put_bytes(child, 0, std::string(1024, '\0'));
         write_bytes(p, img.bytes);
         return open_fails(std::nullopt);
       }},

      // File format byte (only the low 8 bits count; 0 means 4).
      {"Format0", [](const std::string &p) { sqlite2w::Options o; o.file_format = 0; write_bytes(p, small_image(o).bytes); return ok(); }},
      {"Format3", [](const std::string &p) { sqlite2w::Options o; o.file_format = 3; write_bytes(p, small_image(o).bytes); return ok(); }},
      {"Format0x104", [](const std::string &p) { sqlite2w::Options o; o.file_format = 0x104; write_bytes(p, small_image(o).bytes); return ok(); }},
      {"Format5",
       [](const std::string &p) {
         Image img = small_image();
         img.set_file_format(5);
         write_bytes(p, img.bytes);
         return open_fails("unsupported file format");
       }},
      {"FormatAllOnes",
       [](const std::string &p) {
         Image img = small_image();
         img.set_file_format(0xFFFFFFFFu);
         write_bytes(p, img.bytes);
         return open_fails("unsupported file format");
       }},
      {"Format1",
       [](const std::string &p) {
         Image img = small_image();
         img.set_file_format(1);
         write_bytes(p, img.bytes);
         return open_fails("unable to upgrade database to the version 2.6 format: attempt to write a readonly database");
       }},
      {"Format2",
       [](const std::string &p) {
         Image img = small_image();
         img.set_file_format(2);
         write_bytes(p, img.bytes);
         return open_fails("unable to upgrade database to the version 2.6 format: attempt to write a readonly database");
       }},
  };
  return all;
}

class OpenFile : public testing::TestWithParam<std::size_t> {};

TEST_P(OpenFile, GivesTheExpectedOutcome) {
  ScratchDir dir;
  const std::string path = dir.file("x.db");
  const Outcome expected = file_cases()[GetParam()].make(path);
  if (HasFatalFailure()) return;
  EXPECT_EQ(check_file(path), expected);
}

INSTANTIATE_TEST_SUITE_P(Files, OpenFile, testing::Range<std::size_t>(0, file_cases().size()),
                         [](const testing::TestParamInfo<std::size_t> &i) { return file_cases()[i.param].name; });

// Paths that do not lead to a readable file.
TEST(OpenPath, DirectoryMissingFileAndMissingFolderGiveThePathBack) {
  ScratchDir dir;
  fs::create_directory(dir.path() / "folder.db");
  for (const std::string &p : {dir.file("folder.db"), dir.file("absent.db"), dir.file("no-such-dir/absent.db")}) {
    SCOPED_TRACE(p);
    EXPECT_EQ(check_file(p), open_fails("unable to open database: " + p));
  }
  EXPECT_FALSE(fs::exists(dir.path() / "absent.db"));
  EXPECT_FALSE(fs::exists(dir.path() / "no-such-dir"));
}

#ifndef _WIN32
TEST(OpenPath, UnreadableFile) {
  ScratchDir dir;
  const std::string p = dir.file("locked.db");
  small_image().save(p);
  fs::permissions(p, fs::perms::none);
  if (access(p.c_str(), R_OK) == 0) GTEST_SKIP() << "running with rights that read any file";
  EXPECT_EQ(check_file(p), open_fails("unable to open database: " + p));
}
#endif

// Schema rows that make the open fail, and rows that are skipped.
struct SchemaCase {
  std::string name;
  std::function<void(Database &)> describe;
  Outcome expected;
};

Database schema_base() {
  Database db;
  db.create_table({"t", {{"a", "TEXT"}}});
  db.insert("t", {"x"});
  return db;
}

TEST(OpenSchema, RowsThatFailTheOpenOrAreSkipped) {
  const std::vector<SchemaCase> cases = {
      {"TypeNull", [](Database &db) { db.add_master_row({std::nullopt, "u", "u", "0", "create table u(a)"}); },
       open_fails("malformed database schema")},
      {"RootpageNull", [](Database &db) { db.add_master_row({"table", "u", "u", std::nullopt, "create table u(a)"}); },
       open_fails("malformed database schema")},
      {"TypeUpperCase", [](Database &db) { db.add_master_row({"Table", "u", "u", "0", "create table u(a)"}); },
       open_fails(std::nullopt)},
      {"TypeEmpty", [](Database &db) { db.add_master_row({"", "u", "u", "0", "create table u(a)"}); },
       open_fails(std::nullopt)},
      {"EarlierParseErrorCarriedIntoFailure",
       [](Database &db) {
         db.add_master_row({"table", "u", "u", "0", "create tablx u(a)"});
         db.add_master_row({"xndex", "v", "v", "0", "create table v(a)"});
       },
       open_fails("malformed database schema - near \"tablx\": syntax error")},
      {"BadSqlIsSkipped", [](Database &db) { db.add_master_row({"table", "u", "u", "0", "create tablx u(a)"}); },
       ok()},
      {"IndexOnMissingTableIsSkipped",
       [](Database &db) { db.add_master_row({"index", "ui", "nosuch", "0", "create index ui on nosuch(a)"}); }, ok()},
      {"ReservedWordAsColumnNameIsSkipped",
       [](Database &db) { db.add_master_row({"table", "u", "u", "0", "create table u(a, exit)"}); }, ok()},
      {"ViewAndTriggerLoad",
       [](Database &db) {
         db.create_view("tv", "CREATE VIEW tv AS SELECT a FROM t WHERE a > 'm'");
         db.create_trigger("tt", "t", "CREATE TRIGGER tt AFTER INSERT ON t BEGIN UPDATE t SET a = a || '!'; END");
       },
       ok()},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.name);
    Database db = schema_base();
    c.describe(db);
    ScratchDir dir;
    db.build().save(dir.file("s.db"));
    EXPECT_EQ(check_file(dir.file("s.db")), c.expected);
  }
}

// The rows reach the callback in the documented shape: one column named
// integrity_check, no second value.
TEST(OpenSchema, RowsHaveOneColumnNamedIntegrityCheck) {
  ScratchDir dir;
  Image img = small_image();
  const auto extra = img.append_page();
  img.save(dir.file("r.db"));
  Outcome o = check_file(dir.file("r.db"));
  ASSERT_TRUE(o.open_ok);
  EXPECT_TRUE(o.row_shape_ok);
  EXPECT_EQ(o.rows, std::vector<std::string>{part_a({"Page " + std::to_string(extra) + " is never used"})});
}

}  // namespace
