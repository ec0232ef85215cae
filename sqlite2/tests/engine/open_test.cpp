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

// Expected open errors. kNotADb is what the size and magic-text cases report; kMalformed is for a
// header or schema page that passes that first test but then cannot be read.
const char kNotADb[] = "file is encrypted or is not a database";
const char kMalformed[] = "database disk image is malformed";

// Builds table t with index ta on column a and five rows, v0 to v4. The options let the format
// cases choose the file format.
Image SmallImage(sqlite2w::Options o = {}) {
    Database db(o);
    db.CreateTable({"t", {{"a", "TEXT"}, {"b"}}});
    db.CreateIndex({"ta", "t", {"a"}});
    for (int i = 0; i < 5; ++i) db.Insert("t", {"v" + std::to_string(i), i});
    return db.Build();
}

// A schema of many tables, so that sqlite_master has pages below page 2.
Image ManyTablesImage() {
    Database db;
    // Forty rows with long names and two columns each make the schema tree grow past one page. The
    // cases that use this image check that with EXPECT_GT before they change a child page.
    for (int i = 0; i < 40; ++i)
        db.CreateTable({"table_with_a_long_name_" + std::to_string(i), {{"column_one", "TEXT"}, {"column_two"}}});
    return db.Build();
}

// name becomes the gtest parameter name, so it must be unique and usable as a test name. make runs
// inside the test body with a fresh scratch path.
struct FileCase {
    std::string name;
    // Writes the file at `path` (may leave it absent); returns the expected outcome.
    std::function<Outcome(const std::string &path)> make;
};

// A function-local static, so the list is built once, on first call. The lambdas capture nothing,
// so every make call builds its image again.
const std::vector<FileCase> &FileCases() {
    static const std::vector<FileCase> kAll = {
        // Sizes.
        {"ZeroBytes",
         [](const std::string &p) {
             // An empty file is expected to open and check with no rows. This differs from every
             // nonempty file shorter than a page below.
             WriteBytes(p, std::string());
             return Ok();
         }},
        {"SixBytesOfText",
         [](const std::string &p) {
             WriteBytes(p, std::string("hello\n"));
             return OpenFails(kNotADb);
         }},
        {"OneByteShortOfAPage",
         [](const std::string &p) {
             // 1023 bytes is one short of the 1024-byte page that the other cases resize to.
             WriteBytes(p, sqlite2w::PseudoRandomBytes(1023, 7));
             return OpenFails(kNotADb);
         }},
        {"ValidHeaderShortOfAPage",
         [](const std::string &p) {
             // A valid header alone is not enough: a file under one full page fails the same way
             // random bytes do.
             auto b = SmallImage().bytes;
             b.resize(1023);
             WriteBytes(p, b);
             return OpenFails(kNotADb);
         }},
        {"PageOfZeros",
         [](const std::string &p) {
             WriteBytes(p, std::string(1024, '\0'));
             return OpenFails(kNotADb);
         }},
        {"RandomPages",
         [](const std::string &p) {
             WriteBytes(p, sqlite2w::PseudoRandomBytes(4096, 9));
             return OpenFails(kNotADb);
         }},
        {"HeaderPageOnly",
         [](const std::string &p) {
             // Keeping exactly page 1 lets the open succeed. The check then finds root page 2
             // beyond the end of the file.
             auto b = SmallImage().bytes;
             b.resize(1024);
             WriteBytes(p, b);
             return Checked({TreeReport({"List of tree roots: invalid page number 2"})});
         }},
        {"TrailingPartialPageIgnored",
         [](const std::string &p) {
             auto b = SmallImage().bytes;
             // Three extra bytes after the last full page: the partial page is dropped, so the
             // check finds nothing.
             b.push_back(0x55), b.push_back(0x66), b.push_back(0x77);
             WriteBytes(p, b);
             return Ok();
         }},
        {"CutInsideLastPage",
         [](const std::string &p) {
             // The last page (the index root) is partial, so it reads as zeros: an empty index.
             Image img = SmallImage();
             const auto root = img.Tree("ta").root;
             // The cut relies on ta's root being the last page. This EXPECT is non-fatal, so the
             // case still writes the file if the layout changes.
             EXPECT_EQ(root, img.PageCount());
             auto b = img.bytes;
             // Removing 500 bytes leaves 524 bytes of the last page.
             b.resize(b.size() - 500);
             WriteBytes(p, b);
             std::vector<std::string> rows{
                 TreeReport({"List of tree roots: invalid page number " + std::to_string(root)})};
             // With the index empty, each of t's five rows (ids 1 to 5) is reported missing, in
             // rowid order, followed by the entry-count row.
             for (int id = 1; id <= 5; ++id) rows.push_back("rowid " + std::to_string(id) + " missing from index ta");
             rows.push_back("wrong # of entries in index ta");
             return Checked(rows);
         }},

        // Header.
        {"MagicTextTypo",
         [](const std::string &p) {
             auto b = SmallImage().bytes;
             b[3] = 't';
             WriteBytes(p, b);
             return OpenFails(kNotADb);
         }},
        {"MagicTextNotTerminated",
         [](const std::string &p) {
             auto b = SmallImage().bytes;
             b[47] = 'X';
             WriteBytes(p, b);
             return OpenFails(kNotADb);
         }},
        {"MagicNumberWrong",
         [](const std::string &p) {
             auto b = SmallImage().bytes;
             b[49] ^= 0x01;
             WriteBytes(p, b);
             return OpenFails(kNotADb);
         }},
        {"MagicNumberInTheOtherByteOrder",
         [](const std::string &p) {
             auto b = SmallImage().bytes;
             // Reversing bytes 48 to 51 gives kMalformed rather than kNotADb, unlike the
             // single-bit flip above.
             std::swap(b[48], b[51]);
             std::swap(b[49], b[50]);
             WriteBytes(p, b);
             return OpenFails(kMalformed);
         }},
        {"VersionThreeHeader",
         [](const std::string &p) {
             std::string b(2048, '\0');
             // The explicit length 16 keeps the literal's trailing NUL, which the const char*
             // constructor alone would stop at.
             b.replace(0, 16, std::string("SQLite format 3\0", 16));
             b[16] = 4; // page size 1024, big-endian
             WriteBytes(p, b);
             return OpenFails(kNotADb);
         }},
        {"SchemaRootFailsToParse",
         [](const std::string &p) {
             Image img = SmallImage();
             // Page 2 is the schema root here, so a bad value there fails the open as malformed.
             img.PutU16(2, 4, 6); // first cell misaligned
             WriteBytes(p, img.bytes);
             return OpenFails(kMalformed);
         }},
        {"SchemaPageBelowRootFailsToParse",
         [](const std::string &p) {
             Image img = ManyTablesImage();
             const auto &master = img.Tree("sqlite_master");
             EXPECT_GT(master.pages.size(), 1u);
             // Takes the left child of page 2's first cell, a page below the schema root, and
             // writes the same value there. at(0) throws if that page has no cells.
             img.PutU16(master.Page(2).cells.at(0).leftChild, 4, 6);
             WriteBytes(p, img.bytes);
             return OpenFails(std::nullopt);
         }},
        {"SchemaChildPageEmpty",
         [](const std::string &p) {
             Image img = ManyTablesImage();
             const auto child = img.Tree("sqlite_master").Page(2).rightChild;
             // Overwrites the whole rightmost child of the schema root with zeros.
             img.PutBytes(child, 0, std::string(1024, '\0'));
             WriteBytes(p, img.bytes);
             return OpenFails(std::nullopt);
         }},

    };
    return kAll;
}

// The file-format field (page 1, offset 64): only its low 8 bits count, and 0
// means 4. A file built with a format has its index keys made for it; the
// others are written into a file built as format 4.
struct FormatCase {
    std::string name;
    std::uint32_t value;
    bool builtWith;
    Outcome expected;
};

// Returned by value, so AllFileCases can move the cases out.
std::vector<FileCase> FormatCases() {
    const std::string upgrade =
        "unable to upgrade database to the version 2.6 format: attempt to write a readonly database";
    // Worked values: 0x104 has low byte 4, so it opens like format 4. 0xFFFFFFFF has low byte 0xFF
    // and is rejected like 5. Formats 1 and 2 ask for an upgrade, which the read-only open cannot
    // write.
    const FormatCase cases[] = {
        {"Format0", 0, true, Ok()},
        {"Format3", 3, true, Ok()},
        {"Format0x104", 0x104, true, Ok()},
        {"Format5", 5, false, OpenFails("unsupported file format")},
        {"FormatAllOnes", 0xFFFFFFFFu, false, OpenFails("unsupported file format")},
        {"Format1", 1, false, OpenFails(upgrade)},
        {"Format2", 2, false, OpenFails(upgrade)},
    };
    std::vector<FileCase> out;
    for (const FormatCase &c : cases)
        out.push_back({c.name, [c](const std::string &p) {
                           sqlite2w::Options o;
                           // Built-with formats go through Options so the index keys match; the
                           // others are patched in after a format-4 build.
                           if (c.builtWith) o.fileFormat = c.value;
                           Image img = SmallImage(o);
                           if (!c.builtWith) img.SetFileFormat(c.value);
                           WriteBytes(p, img.bytes);
                           return c.expected;
                       }});
    return out;
}

const std::vector<FileCase> &AllFileCases() {
    // The plain file cases come first, then the format cases. Test parameters are indices into
    // this combined order.
    static const std::vector<FileCase> kAll = [] {
        std::vector<FileCase> all = FileCases();
        // The temporary vector from FormatCases lives for the whole loop, so its elements can be
        // moved.
        for (FileCase &c : FormatCases()) all.push_back(std::move(c));
        return all;
    }();
    return kAll;
}

// The parameter is an index; both the test body and the name generator look the case up in
// AllFileCases.
class OpenFile : public testing::TestWithParam<std::size_t> {};

TEST_P(OpenFile, GivesTheExpectedOutcome) {
    ScratchDir dir;
    const std::string path = dir.File("x.db");
    const Outcome expected = AllFileCases()[GetParam()].make(path);
    // Fatal failures inside make skip the check. EXPECT failures inside make do not.
    if (HasFatalFailure()) return;
    EXPECT_EQ(CheckFile(path), expected);
}

// Range is half-open, so there is one test per case, each named after its case.
INSTANTIATE_TEST_SUITE_P(Files, OpenFile, testing::Range<std::size_t>(0, AllFileCases().size()),
                         [](const testing::TestParamInfo<std::size_t> &i) { return AllFileCases()[i.param].name; });

// Paths that do not lead to a readable file.
TEST(OpenPath, DirectoryMissingFileAndMissingFolderGiveThePathBack) {
    ScratchDir dir;
    // A directory with a database-like name, a missing file, and a file in a missing folder must
    // all report the same message with the path appended.
    fs::create_directory(dir.Path() / "folder.db");
    for (const std::string &p : {dir.File("folder.db"), dir.File("absent.db"), dir.File("no-such-dir/absent.db")}) {
        SCOPED_TRACE(p);
        EXPECT_EQ(CheckFile(p), OpenFails("unable to open database: " + p));
    }
    // The failed open must have created neither the file nor the folder.
    EXPECT_FALSE(fs::exists(dir.Path() / "absent.db"));
    EXPECT_FALSE(fs::exists(dir.Path() / "no-such-dir"));
}

#ifndef _WIN32
TEST(OpenPath, UnreadableFile) {
    ScratchDir dir;
    const std::string p = dir.File("locked.db");
    SmallImage().Save(p);
    // With every permission bit cleared the open must fail. The access check skips the test where
    // reads still succeed anyway.
    fs::permissions(p, fs::perms::none);
    if (access(p.c_str(), R_OK) == 0) GTEST_SKIP() << "running with rights that read any file";
    EXPECT_EQ(CheckFile(p), OpenFails("unable to open database: " + p));
}
#endif

// Schema rows that make the open fail, and rows that are skipped.
struct SchemaCase {
    std::string name;
    std::function<void(Database &)> describe;
    Outcome expected;
};

// One real table with one row; each schema case adds its own sqlite_master rows on top.
Database SchemaBase() {
    Database db;
    db.CreateTable({"t", {{"a", "TEXT"}}});
    db.Insert("t", {"x"});
    return db;
}

TEST(OpenSchema, RowsThatFailTheOpenOrAreSkipped) {
    const std::vector<SchemaCase> cases = {
        {"TypeNull",
         [](Database &db) {
             // Row fields follow sqlite_master's column order: type, name, tbl_name, rootpage,
             // sql.
             db.AddMasterRow({std::nullopt, "u", "u", "0", "create table u(a)"});
         },
         OpenFails("malformed database schema")},
        {"RootpageNull",
         [](Database &db) {
             db.AddMasterRow({"table", "u", "u", std::nullopt, "create table u(a)"});
         },
         OpenFails("malformed database schema")},
        {"TypeUpperCase",
         [](Database &db) {
             db.AddMasterRow({"Table", "u", "u", "0", "create table u(a)"});
         },
         OpenFails(std::nullopt)},
        {"TypeEmpty",
         [](Database &db) {
             db.AddMasterRow({"", "u", "u", "0", "create table u(a)"});
         },
         OpenFails(std::nullopt)},
        {"EarlierParseErrorCarriedIntoFailure",
         [](Database &db) {
             // The syntax error in the first row alone is skipped, as BadSqlIsSkipped shows. Its
             // message is kept, though, and reappears in the failure caused by the unknown type in
             // the next row.
             db.AddMasterRow({"table", "u", "u", "0", "create tablx u(a)"});
             db.AddMasterRow({"xndex", "v", "v", "0", "create table v(a)"});
         },
         OpenFails("malformed database schema - near \"tablx\": syntax error")},
        {"BadSqlIsSkipped",
         [](Database &db) {
             db.AddMasterRow({"table", "u", "u", "0", "create tablx u(a)"});
         },
         Ok()},
        {"IndexOnMissingTableIsSkipped",
         [](Database &db) {
             db.AddMasterRow({"index", "ui", "nosuch", "0", "create index ui on nosuch(a)"});
         },
         Ok()},
        {"ReservedWordAsColumnNameIsSkipped",
         [](Database &db) {
             db.AddMasterRow({"table", "u", "u", "0", "create table u(a, exit)"});
         },
         Ok()},
        {"ViewAndTriggerLoad",
         [](Database &db) {
             db.CreateView("tv", "CREATE VIEW tv AS SELECT a FROM t WHERE a > 'm'");
             db.CreateTrigger("tt", "t", "CREATE TRIGGER tt AFTER INSERT ON t BEGIN UPDATE t SET a = a || '!'; END");
         },
         Ok()},
    };
    // Each case gets its own database and scratch directory, so no file is shared between cases.
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        Database db = SchemaBase();
        c.describe(db);
        ScratchDir dir;
        db.Build().Save(dir.File("s.db"));
        EXPECT_EQ(CheckFile(dir.File("s.db")), c.expected);
    }
}

// The rows reach the callback in the documented shape: one column named
// integrity_check, no second value.
TEST(OpenSchema, RowsHaveOneColumnNamedIntegrityCheck) {
    ScratchDir dir;
    Image img = SmallImage();
    // The appended page is not referenced by any tree, so the check yields exactly one row naming
    // it.
    const auto extra = img.AppendPage();
    img.Save(dir.File("r.db"));
    Outcome o = CheckFile(dir.File("r.db"));
    // Stops the test before the row fields are compared when the open failed.
    ASSERT_TRUE(o.openOk);
    EXPECT_TRUE(o.rowShapeOk);
    EXPECT_EQ(o.rows, std::vector<std::string>{TreeReport({"Page " + std::to_string(extra) + " is never used"})});
}

} // namespace
