// The SQL text: its pieces (UTF-8, quoting, plain numbers, statements as
// SQLite 3 takes them), and the dumps of the corpus's copies imported by
// SQLite 3's own program with the same rows and values.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "child_process.h"
#include "salvage_command.h"
#include "salvage_test_support.h"
#include "sql_statements.h"
#include "sql_text.h"

using namespace salvagetest;
namespace fs = std::filesystem;

namespace {

// These cases show what counts as plain. Leading zeros, a plus sign, "-0", exponents, a bare dot
// on either side, trailing zeros after the first fraction digit and stray characters all fail.
// Integers pass up to 18 digits ("123456789012345678") but 19 digits fail, and "100.0" and "1.0"
// pass while "2.50" fails.
TEST(SqlText, PlainNumbersStandUnquoted) {
    const struct {
        const char *text;
        bool plain;
    } cases[] = {{"0", true},
                 {"7", true},
                 {"-12", true},
                 {"123456789012345678", true},
                 {"2.5", true},
                 {"-0.5", true},
                 {"100.0", true},
                 {"3.14159265358979", true},
                 {"007", false},
                 {"+7", false},
                 {"-0", false},
                 {"1234567890123456789", false},
                 {"2.50", false},
                 {"1e5", false},
                 {".5", false},
                 {"5.", false},
                 {"0.1000", false},
                 {"12abc", false},
                 {"", false},
                 {" 1", false},
                 {"0.30000000000000004", false},
                 {"100", true},
                 {"1.0", true},
                 {"-", false}};
    for (const auto &c : cases) EXPECT_EQ(salvage::IsPlainNumber(c.text), c.plain) << c.text;
}

// AppendUtf8 returns false when its input is already valid UTF-8 and is copied unchanged. It
// returns true when it had to reread bytes as Windows-1252: 0x80 becomes the euro sign, 0x9F
// becomes Ÿ, the undefined 0x81 becomes U+0081, and a lone trailing 0xC3 becomes Ã.
TEST(SqlText, BytesThatAreNotUtf8AreReadAsWindows1252) {
    std::string out;
    EXPECT_FALSE(salvage::AppendUtf8(out, "caf\xc3\xa9 \xe2\x82\xac"));
    EXPECT_EQ(out, "caf\xc3\xa9 \xe2\x82\xac");
    out.clear();
    EXPECT_TRUE(salvage::AppendUtf8(out, "caf\xe9 \x80 \x9f \x81 \xff \xc3"));
    EXPECT_EQ(out, "caf\xc3\xa9 \xe2\x82\xac \xc5\xb8 \xc2\x81 \xc3\xbf \xc3\x83");
    out.clear();
    // The single quote is doubled and the Windows-1252 bytes are converted inside the quotes.
    EXPECT_TRUE(salvage::AppendQuotedText(out, "it's \xe9t\xe9"));
    EXPECT_EQ(out, "'it''s \xc3\xa9t\xc3\xa9'");
    EXPECT_EQ(salvage::QuotedName("a\"b"), "\"a\"\"b\"");
}

// Names are quoted, keywords used as names are accepted, a "main." prefix is dropped and a name
// starting with sqlite_ gains "salvaged_". "collate text" is removed while NoCase stays. A
// trailing line comment gets a newline, an open block comment is closed, and view and trigger
// bodies keep their text.
TEST(SqlStatements, WrittenAsSqlite3TakesThem) {
    const struct {
        const char *stored, *sqlite3;
    } cases[] = {
        {"CREATE TABLE t(a, b)", "CREATE TABLE \"t\"(\"a\", \"b\")"},
        {"create table exists(add integer primary key, key text collate text, x collate NoCase)",
         "create table \"exists\"(\"add\" integer primary key, \"key\" text , \"x\" collate NoCase)"},
        {"CREATE UNIQUE INDEX i ON main.t(a, b)", "CREATE UNIQUE INDEX \"i\" ON \"t\"(\"a\", \"b\")"},
        {"CREATE TABLE sqlite_x(a)", "CREATE TABLE \"salvaged_sqlite_x\"(\"a\")"},
        {"CREATE TABLE [odd name](\"quoted \"\" col\" TEXT, 'single' INTEGER)",
         "CREATE TABLE \"odd name\"(\"quoted \"\" col\" TEXT, \"single\" INTEGER)"},
        {"CREATE TABLE t(a) -- a note", "CREATE TABLE \"t\"(\"a\") -- a note\n"},
        {"CREATE TABLE t(a) /* open", "CREATE TABLE \"t\"(\"a\") /* open*/"},
        {"CREATE TABLE na\xefve(x)", "CREATE TABLE \"na\xc3\xafve\"(\"x\")"},
        {"CREATE TABLE c(p REFERENCES par(id) ON INSERT RESTRICT, CONSTRAINT k UNIQUE(p))",
         "CREATE TABLE \"c\"(\"p\" REFERENCES \"par\"(\"id\") ON INSERT RESTRICT, CONSTRAINT \"k\" UNIQUE(\"p\"))"},
        {"CREATE VIEW v AS SELECT a FROM t WHERE a > 1", "CREATE VIEW \"v\" AS SELECT a FROM t WHERE a > 1"},
        {"CREATE TRIGGER tr AFTER INSERT ON main.t BEGIN DELETE FROM t; END",
         "CREATE TRIGGER \"tr\" AFTER INSERT ON \"t\" BEGIN DELETE FROM t; END"},
    };
    for (const auto &c : cases) {
        std::string why;
        EXPECT_EQ(salvage::StatementForSqlite3(c.stored, why), c.sqlite3) << why;
    }
    // A statement with no sqlite3 form gives an empty result and must always say why.
    for (const char *none : {"CREATE TRIGGER tr BEFORE DELETE ON t FOR EACH STATEMENT BEGIN SELECT 1; END",
                             "CREATE PROCEDURE p AS BEGIN END", "CREATE TABLE t(a"}) {
        std::string why;
        EXPECT_EQ(salvage::StatementForSqlite3(none, why), "") << none;
        EXPECT_FALSE(why.empty()) << none;
    }
}

// What sqlite3 holds of a table: for each row its row id, then each
// column's type and the hex of its text.
std::vector<std::vector<std::string>> Sqlite3Rows(const std::string &db, const std::string &table,
                                                  const std::vector<std::string> &columns) {
    std::string query = "SELECT rowid";
    // Column and table names go into the query as given, so callers pass them already quoted for
    // sqlite3.
    for (const std::string &c : columns) query += ", typeof(" + c + "), hex(" + c + ")";
    query += " FROM " + table + " ORDER BY rowid;";
    // sqlite3's default list output is one line per row with fields separated by '|'. Hex and type
    // names never contain '|', so the split below is exact.
    const ChildResult r = RunChild(TARNO_SQLITE3, {"-batch", db, query});
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        size_t start = 0;
        for (size_t end; (end = line.find('|', start)) != std::string::npos; start = end + 1)
            fields.push_back(line.substr(start, end - start));
        // The text after the last separator is the final field, so a row gives 1 + 2 × columns
        // fields.
        fields.push_back(line.substr(start));
        rows.push_back(fields);
    }
    return rows;
}

std::string Unhex(const std::string &hex) {
    std::string bytes;
    // Each pair of hex digits becomes one byte; an odd trailing digit is ignored.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

// One value as sqlite3 holds it against the copy's value: text as UTF-8
// exactly; a number (SQLite 3 turns a quoted number into one in a column
// whose type asks for numbers) equal as a number.
void ExpectSameValue(const Value &copy, const std::string &type, const std::string &hex, const std::string &where) {
    if (!copy) {
        EXPECT_EQ(type, "null") << where;
        return;
    }
    // The copy's value is compared only up to its first NUL byte.
    const std::string text = copy->substr(0, copy->find('\0'));
    std::string utf8;
    // The value is converted to UTF-8 as the dump writes text, so a non-UTF-8 stored value still
    // matches sqlite3's text.
    salvage::AppendUtf8(utf8, text);
    if (type == "text") {
        EXPECT_EQ(Unhex(hex), utf8) << where;
    } else if (type == "integer" || type == "real") {
        // A stored text that sqlite3 turned into a number must have the same numeric value; for
        // example, "2.5" and sqlite3's 2.5 both parse to 2.5.
        EXPECT_EQ(std::strtod(Unhex(hex).c_str(), nullptr), std::strtod(text.c_str(), nullptr)) << where << " " << text;
    } else {
        // Any other type, such as a blob, fails the comparison.
        ADD_FAILURE() << where << ": " << type;
    }
}

void ExpectSameTables(const std::string &copy, const std::string &sqlite3Db) {
    const EngineTables tables = ReadThroughEngine(copy);
    for (const auto &[name, rows] : tables.tables) {
        // ReadThroughEngine creates a shape for every table it lists, so at() finds one.
        const TableShape &shape = tables.shapes.at(name);
        std::vector<std::string> columns;
        for (const std::string &c : shape.columns) columns.push_back(salvage::NameForSqlite3(c));
        const auto got = Sqlite3Rows(sqlite3Db, salvage::NameForSqlite3(name), columns);
        ASSERT_EQ(got.size(), rows.size()) << name;
        for (size_t i = 0; i < rows.size(); ++i) {
            ASSERT_EQ(got[i].size(), 1 + 2 * columns.size());
            EXPECT_EQ(got[i][0], std::to_string(rows[i].rowId)) << name;
            for (size_t c = 0; c < columns.size(); ++c) {
                const std::string where = name + " row " + got[i][0] + " column " + shape.columns[c];
                // The INTEGER PRIMARY KEY column is the row id in sqlite3, so its text must equal
                // the row id: row 7 gives hex "37", which decodes to "7".
                if (int(c) == shape.integerKey) {
                    EXPECT_EQ(Unhex(got[i][2 + 2 * c]), got[i][0]) << where;
                    continue;
                }
                ExpectSameValue(rows[i].values[c], got[i][1 + 2 * c], got[i][2 + 2 * c], where);
            }
        }
    }
}

TEST(SqlDump, CorpusCopiesImportIntoSqlite3WithTheSameRows) {
    if (std::string(TARNO_SQLITE3).empty()) GTEST_SKIP() << "no sqlite3 program";
    // Only corpus files of categories 2 to 5 are run.
    const std::vector<std::string> files = CorpusFiles({2, 3, 4, 5});
    if (files.empty()) GTEST_SKIP() << "no corpus";
    ScratchDir dir;
    int imported = 0;
    for (const std::string &file : files) {
        SCOPED_TRACE(file);
        // Files left by the last corpus file are removed, so a run that writes nothing cannot be
        // compared with stale copies.
        for (const char *name : {"copy.db", "dump.sql", "sqlite3.db"}) fs::remove(dir.File(name));
        std::FILE *devnull = std::fopen("/dev/null", "w");
        const int status = salvage::SalvageCommand(
            {"--no-progress", "--sql", dir.File("dump.sql"), CorpusDir() + "/" + file, dir.File("copy.db")}, devnull,
            devnull);
        std::fclose(devnull);
        // A file for which the command writes no copy is skipped; otherwise only exit statuses 0
        // and 1 are accepted.
        if (status == salvage::kExitNotWritten) continue;
        ASSERT_TRUE(status == 0 || status == 1) << status;
        // The shell feeds the dump to sqlite3 through a redirect. The two paths arrive as $0 and
        // $1, so they are never spliced into the command text.
        const ChildResult r = RunChild("/bin/sh", {"-c", std::string(TARNO_SQLITE3) + " \"$0\" < \"$1\"",
                                                   dir.File("sqlite3.db"), dir.File("dump.sql")});
        EXPECT_EQ(r.exitStatus, 0);
        // Any error text from sqlite3 fails the file, even when its exit status is 0.
        EXPECT_EQ(r.err, "");
        ExpectSameTables(dir.File("copy.db"), dir.File("sqlite3.db"));
        ++imported;
    }
    // More than 200 corpus files must have gone through the whole import.
    EXPECT_GT(imported, 200);
}

} // namespace
