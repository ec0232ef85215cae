// The test writer itself: exact bytes for the documented examples, the same
// keys and records as files made by the reference engine, and sound files of
// many shapes that the engine must check as exactly one row "ok".
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "support.h"

using namespace enginetest;
using sqlite2w::Bytes;
using sqlite2w::ByteOrder;
using sqlite2w::Database;
using sqlite2w::Image;
using sqlite2w::Value;

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

// --- a small independent reader for the writer's output and corpus files ---

struct Entry {
    // Tests the test database writer. It checks exact bytes for small documented layouts, record
    // offset widths, index keys, number encoding and declared-type classes. It then checks that
    // trees the writer builds match those in reference corpus files, that many sound database
    // shapes are answered with exactly "ok" by the engine, and that shapes have the layout they
    // claim and build to the same bytes every time. Reader parses the writer's images and the
    // corpus files with its own code: 1024-byte pages, byte order taken from the file header,
    // b-trees walked in key order through overflow chains. Fields and RowidOf decode records and
    // keys.
    std::string key, data;
    bool operator==(const Entry &) const = default;
};

struct Reader {
    std::string bytes;
    // Set only by the constructor; it chooses the byte order of every U16 and U32 read.
    bool big = false;
    std::uint32_t U16(std::size_t at) const {
        auto b = [&](std::size_t i) {
            return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes.at(at + i)));
        };
        // bytes.at throws on a read past the end, so a bad offset fails the test instead of
        // reading garbage.
        return big ? (b(0) << 8 | b(1)) : (b(1) << 8 | b(0));
    }
    std::uint32_t U32(std::size_t at) const {
        auto b = [&](std::size_t i) {
            return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes.at(at + i)));
        };
        return big ? (b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3)) : (b(3) << 24 | b(2) << 16 | b(1) << 8 | b(0));
    }
    // The constructor takes the file as big-endian when byte 48 is 0xDA and as little-endian
    // otherwise; a file shorter than 49 bytes throws here.
    explicit Reader(std::string b) : bytes(std::move(b)) { big = static_cast<unsigned char>(bytes.at(48)) == 0xDA; }
    // Pages are numbered from 1 and are 1024 bytes each, so page 3 starts at offset 2048.
    static std::size_t Page(std::uint32_t p) { return std::size_t{p - 1} * 1024; }

    // Entries of a tree in key order (payload followed through overflow pages).
    std::vector<Entry> Tree(std::uint32_t root) const {
        std::vector<Entry> out;
        Walk(root, out, 0);
        return out;
    }
    void Walk(std::uint32_t p, std::vector<Entry> &out, int depth) const {
        // The depth limit stops a page loop from recursing without end.
        if (depth > 20) throw std::runtime_error("tree too deep");
        const std::size_t base = Page(p);
        // Cells form a linked list: the first cell's offset is at page byte 4, each cell's next
        // offset is at its byte 6, and 0 ends the list. A cell's left subtree is walked before the
        // cell and the right child after all cells, which gives key order.
        for (std::uint32_t o = U16(base + 4); o != 0; o = U16(base + o + 6)) {
            const std::size_t c = base + o;
            if (std::uint32_t left = U32(c)) Walk(left, out, depth + 1);
            // Each size is a 16-bit low part plus a high byte: the key size uses cell bytes 4 and
            // 8, the data size bytes 10 and 9. A data size of 70001 is stored as 4465 with high
            // byte 1.
            const std::size_t k = U16(c + 4) + 65536u * static_cast<unsigned char>(bytes[c + 8]);
            const std::size_t d = U16(c + 10) + 65536u * static_cast<unsigned char>(bytes[c + 9]);
            // At most 236 payload bytes sit in the cell from byte 12 on. Beyond that, the first
            // overflow page number is at cell byte 248, and each overflow page holds its next page
            // number and then up to 1020 bytes. For a 1000-byte payload that is 236 local bytes
            // plus 764 from one overflow page.
            std::string payload = bytes.substr(c + 12, std::min<std::size_t>(k + d, 236));
            for (std::uint32_t next = k + d > 236 ? U32(c + 248) : 0; next && payload.size() < k + d;
                 next = U32(Page(next)))
                payload += bytes.substr(Page(next) + 4, std::min<std::size_t>(1020, k + d - payload.size()));
            // The key is the first k payload bytes and the data is the rest.
            out.push_back({payload.substr(0, k), payload.substr(k)});
        }
        if (std::uint32_t right = U32(base)) Walk(right, out, depth + 1);
    }
};

Reader ReaderOf(const Image &img) { return Reader(std::string(img.bytes.begin(), img.bytes.end())); }

std::string ReadFile(const fs::path &p) {
    // A missing file gives an empty string, and Reader then throws on the header read.
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Fields of a record (nullopt = NULL).
std::vector<std::optional<std::string>> Fields(const std::string &rec) {
    const std::size_t d = rec.size();
    // The offset width follows the whole record's size: 1 byte below 256, 2 below 65536, otherwise
    // 3. Offsets are always read little-endian, whatever the file's byte order.
    const std::size_t w = d < 256 ? 1 : d < 65536 ? 2 : 3;
    auto at = [&](std::size_t i) {
        std::size_t v = 0;
        for (std::size_t b = 0; b < w; ++b) v |= std::size_t{static_cast<unsigned char>(rec[i * w + b])} << (8 * b);
        return v;
    };
    // Example: the record "\x03\x05\x07" "1\0" "2\0" is 7 bytes, so the width is 1. The first
    // offset, 3, divided by the width and minus one gives 2 fields, at bytes 3..5 and 5..7. Each
    // value keeps its terminating 0.
    const std::size_t n = at(0) / w - 1;
    std::vector<std::optional<std::string>> out;
    for (std::size_t i = 0; i < n; ++i) {
        // Two equal offsets mean an empty span, which stands for NULL.
        if (at(i) == at(i + 1)) out.push_back(std::nullopt);
        else out.push_back(rec.substr(at(i), at(i + 1) - at(i)));
    }
    return out;
}

std::int32_t RowidOf(const std::string &key) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(key[i]);
    // The first four key bytes are read big-endian and the top bit is flipped. 80 00 00 01 gives
    // 1, and 7f ff ff f9 gives 0xfffffff9, which is -7, so byte order sorts the signed rowids.
    return static_cast<std::int32_t>(v ^ 0x80000000u);
}

std::string Hex(const std::string &s) {
    static const char kHexDigits[] = "0123456789abcdef";
    std::string h;
    // Two lowercase digits and a space per byte keep embedded zero bytes visible and make failing
    // comparisons readable.
    for (unsigned char c : s) h += {kHexDigits[c >> 4], kHexDigits[c & 15], ' '};
    return h;
}

// --- documented examples ---

TEST(WriterBytes, SchemaPageOfTheTwoObjectExample) {
    Database db;
    db.CreateTable({"t", {{"a"}, {"b"}}, {}, "create table t(a,b)"});
    db.CreateIndex({"ti", "t", {"a"}, false, "create index ti on t(a)"});
    db.Insert("t", {1, 2});
    db.Insert("t", {3, 4});
    Image img = db.Build();
    // The s literals keep the embedded zero bytes, which a plain C string would stop at.
    const std::string expected = "\x00\x00\x00\x00\x08\x00\x7c\x00"s +                 // page header
                                 "\x00\x00\x00\x00\x04\x00\x40\x00\x00\x00\x26\x00"s + // cell at 8
                                 "\x80\x00\x00\x01\x06\x0c\x0e\x10\x12\x26"s + "table\0t\0t\0"s +
                                 "3\0create table t(a,b)\0"s + "\0\0"s +               // padding to 0x40
                                 "\x00\x00\x00\x00\x04\x00\x00\x00\x00\x00\x2b\x00"s + // cell at 0x40
                                 "\x80\x00\x00\x02\x06\x0c\x0f\x11\x13\x2b"s + "index\0ti\0t\0"s +
                                 "4\0create index ti on t(a)\0"s + "\0"s +
                                 "\x84\x03\x00\x00"s; // free block at 0x7c: 900 bytes
    // A mistyped literal then fails here, before the hex comparison of the first 0x80 bytes of
    // page 2.
    ASSERT_EQ(expected.size(), 0x80u);
    const Bytes page2 = img.PageBytes(2);
    EXPECT_EQ(Hex(std::string(page2.begin(), page2.begin() + 0x80)), Hex(expected));
    EXPECT_EQ(img.Tree("t").root, 3u);
    EXPECT_EQ(img.Tree("ti").root, 4u);
}

TEST(WriterBytes, RecordsOfTheDocumentedRows) {
    Database db;
    db.CreateTable({"t", {{"a"}, {"b"}}});
    db.CreateTable({"big", {{"a", "INTEGER", true}, {"b", "TEXT"}, {"c"}}});
    db.Insert("t", {1, 2});
    db.Insert("big", {1, "xxxxxxx", "1"});
    const Reader r = ReaderOf(db.Build());
    // Roots 3 and 4 follow creation order: t first, then big.
    auto t = r.Tree(3), big = r.Tree(4);
    ASSERT_EQ(t.size(), 1u);
    ASSERT_EQ(big.size(), 1u);
    EXPECT_EQ(Hex(t[0].key), Hex("\x80\x00\x00\x01"s));
    EXPECT_EQ(Hex(t[0].data), Hex("\x03\x05\x07"s + "1\0"s + "2\0"s));
    // Offsets 4, 4, 12, 14 show a NULL first column, then "xxxxxxx\0" and "1\0"; the row's 1
    // appears only in the key.
    EXPECT_EQ(Hex(big[0].data), Hex("\x04\x04\x0c\x0e"s + "xxxxxxx\0"s + "1\0"s));
}

TEST(WriterBytes, RecordOffsetWidthFollowsTheValueBytes) {
    Database db;
    db.CreateTable({"w", {{"a"}, {"b"}, {"c"}}});
    db.Insert("w", {Value(), std::string(350, 'p'), "ab"});      // 2-byte offsets
    db.Insert("w", {std::string(70000, 'q'), Value(), Value()}); // 3-byte offsets
    db.Insert("w", {Value(), Value(), Value()});                 // offsets only
    const auto rows = ReaderOf(db.Build()).Tree(3);
    ASSERT_EQ(rows.size(), 3u);
    // Row 0 has 4 two-byte offsets plus 0 + 351 + 3 value bytes, 362 in all, so the width is 2.
    // Its offsets are 8, 8, 359 (0x167) and 362 (0x16a).
    EXPECT_EQ(Hex(rows[0].data.substr(0, 8)), Hex("\x08\x00\x08\x00\x67\x01\x6a\x01"s));
    EXPECT_EQ(rows[0].data.size(), 362u);
    EXPECT_EQ(rows[1].data.size(), 12u + 70001u);
    // Row 1 has 70001 value bytes plus 12 header bytes, 70013 in all, so the width is 3. Its last
    // three offsets all equal 70013, written as 7d 11 01.
    EXPECT_EQ(Hex(rows[1].data.substr(0, 12)), Hex("\x0c\x00\x00\x7d\x11\x01\x7d\x11\x01\x7d\x11\x01"s));
    // With all values NULL the record is just 4 one-byte offsets, each 4.
    EXPECT_EQ(Hex(rows[2].data), Hex("\x04\x04\x04\x04"s));
}

TEST(WriterBytes, IndexKeysOfEachTypeClass) {
    Database db;
    db.CreateTable(
        {"k", {{"a", "TEXT"}, {"b", "INTEGER"}, {"c", "VARCHAR(10)"}, {"d", "BLOB"}, {"e"}, {"f", "FLOAT"}}});
    db.CreateIndex({"ki", "k", {"a", "b", "c", "d", "e", "f"}});
    db.Insert("k", {"12", "12", "12", "12", "12", "12"});
    db.Insert("k", {Value(), "abc", " 5", "5.0", "-3", "1e2"});
    db.CreateTable({"p", {{"id", "INTEGER", true}, {"t", "TEXT"}}});
    db.CreateIndex({"pi", "p", {"id"}});
    db.CreateIndex({"pt", "p", {"t"}});
    db.Insert("p", {5, "a"});
    db.Insert("p", {-7, "b"});
    Image img = db.Build();
    const Reader r = ReaderOf(img);
    auto keys = [&](const char *ix) {
        std::vector<std::string> out;
        for (auto &e : r.Tree(img.Tree(ix).root)) out.push_back(Hex(e.key));
        return out;
    };
    // Keys come back in tree order, so row 2's key comes before row 1's; the last 4 bytes of each
    // key are its rowid. Columns a, c and d have text-class types by TypeIsText and b, e and f do
    // not, so the same "12" is encoded two ways.
    EXPECT_EQ(keys("ki"),
              (std::vector<std::string>{
                  Hex("a\0"s + "cabc\0"s + "c 5\0"s + "c5.0\0"s + "b-F~T\0"s + "b0G2Xa\0"s + "\x80\x00\x00\x02"s),
                  Hex("c12\0"s + "b0G1i\0"s + "c12\0"s + "c12\0"s + "b0G1i\0"s + "b0G1i\0"s + "\x80\x00\x00\x01"s),
              }));
    // The rowid suffix 7f ff ff f9 is -7, which sorts before 5.
    EXPECT_EQ(keys("pi"),
              (std::vector<std::string>{Hex("b-F~P\0"s + "\x7f\xff\xff\xf9"s), Hex("b0G1b\0"s + "\x80\x00\x00\x05"s)}));
    EXPECT_EQ(keys("pt").front(), Hex("ca\0"s + "\x80\x00\x00\x05"s));
}

TEST(WriterBytes, SortableNumbers) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"0", "000W"},
        {"-0", "000W"},
        {"1", "0G1X"},
        {"1.0", "0G1X"},
        {"1.50", "0G1XW"},
        {"2", "0G1Y"},
        {"3", "0G1Z"},
        {"10", "0G1g"},
        {"63", "0G2W~"},
        {"64", "0G2X"},
        {"100", "0G2Xa"},
        {"1e2", "0G2Xa"},
        {"123456789", "0G5dMyqL"},
        {"2147483647", "0G6X~~~~~"},
        {"1e300", "0IdXVaF8W0TQ"},
        {"0.5", "0G1WW"},
        {"0.25", "0G0m"},
        {"0.1", "0G0cPcPcPcPc"},
        {"-1", "-F~V"},
        {"-2.5", "-F~TW"},
        {"-3", "-F~T"},
        {"-7", "-F~P"},
        {"3.14159", "0G1Z93y|0t3E"},
        {"1e-5", "0F|YdnQn76qU"},
        {"-2147483648", "-FwU"},
        {"1e-300", "0DRWgt3|5yUQ"},
    };
    for (auto &[text, sortable] : cases) {
        // Equal values from different texts must give the same encoding: "0" and "-0", "1" and
        // "1.0", "100" and "1e2".
        EXPECT_TRUE(sqlite2w::LooksNumeric(text)) << text;
        EXPECT_EQ(sqlite2w::SortableNumber(sqlite2w::TextToNumber(text)), sortable) << text;
    }
    // LooksNumeric must reject each of these: no digit on one side of the point, an exponent with
    // no digits, trailing letters, a leading space, empty text and a hex form.
    for (const char *notNumber : {"5.", ".5", "1e", "12abc", " 1", "", "0x10"})
        EXPECT_FALSE(sqlite2w::LooksNumeric(notNumber)) << notNumber;
}

TEST(WriterBytes, DeclaredTypeClasses) {
    for (const char *text : {"TEXT", "text", "VARCHAR(10)", "CHAR", "nchar(5)", "CHARACTER", "BLOB", "clob", "x text",
                             "\"lob", "VAR CHAR"})
        EXPECT_TRUE(sqlite2w::TypeIsText(text)) << text;
    for (const char *numeric :
         {"", "INTEGER", "INT", "FLOAT", "REAL", "NUMERIC", "DATE", "DATETIME", "TIMESTAMP", "BOOLEAN", "TEX"})
        EXPECT_FALSE(sqlite2w::TypeIsText(numeric)) << numeric;
}

// --- the same entries as files made by the reference engine ---

class SameAsReference : public testing::Test {
protected:
    void SetUp() override {
        dir_ = CorpusDir();
        // Skipping in SetUp also skips the test body, so these tests report as skipped when there
        // is no corpus.
        if (dir_.empty()) GTEST_SKIP() << "corpus not available";
    }
    // Copies the rows of `table` (root `root`) from the reference file into `db`.
    static void CopyRows(const Reader &ref, std::uint32_t root, Database &db, const std::string &table) {
        for (auto &e : ref.Tree(root)) {
            sqlite2w::Row row;
            // Raw values copy the reference's field bytes exactly, and the rowid comes from the
            // reference key, so the writer has to produce the same keys.
            for (auto &f : Fields(e.data)) row.push_back(f ? Value::Raw(*f) : Value());
            db.Insert(table, row, RowidOf(e.key));
        }
    }
    // Every tree of the reference file holds exactly the entries of the same
    // tree in the writer's file (the roots are the same numbers).
    static void ExpectSameTrees(const Reader &ref, const Image &img) {
        const Reader mine = ReaderOf(img);
        for (auto &t : img.trees) {
            SCOPED_TRACE(t.name);
            const auto a = ref.Tree(t.root), b = mine.Tree(t.root);
            // A failed ASSERT returns from this helper, so trees after the mismatching one are not
            // compared.
            ASSERT_EQ(a.size(), b.size());
            for (std::size_t i = 0; i < a.size(); ++i) {
                EXPECT_EQ(Hex(a[i].key), Hex(b[i].key)) << "entry " << i;
                EXPECT_EQ(Hex(a[i].data), Hex(b[i].data)) << "entry " << i;
            }
        }
    }
    std::string dir_;
};

TEST_F(SameAsReference, ValuesOfEveryKind) {
    // Root 3 is where table v lies in the reference file.
    const Reader ref(ReadFile(fs::path(dir_) / "sound/values.db"));
    Database db;
    db.CreateTable({"v", {{"id", "INTEGER", true}, {"i", "INTEGER"}, {"r", "REAL"}, {"t", "TEXT"}, {"x"}}});
    for (const char *c : {"i", "r", "t", "x"}) db.CreateIndex({std::string("v_") + c, "v", {c}});
    CopyRows(ref, 3, db, "v");
    ExpectSameTrees(ref, db.Build());
}

TEST_F(SameAsReference, AutomaticAndMultiColumnIndicesInBothByteOrders) {
    for (const char *file : {"sound/indices.db", "sound/big-endian.db"}) {
        SCOPED_TRACE(file);
        const Reader ref(ReadFile(fs::path(dir_) / file));
        sqlite2w::Options o;
        // The database is built in the reference file's own byte order, read from its header.
        o.byteOrder = ref.big ? ByteOrder::Big : ByteOrder::Little;
        Database db(o);
        db.CreateTable({"person",
                        {{"id", "INTEGER", true},
                         {"name", "TEXT", false, false, "", "", "NOT NULL"},
                         {"city", "TEXT"},
                         {"born", "INTEGER"}},
                        {{sqlite2w::TableConstraint::kUnique, {"name", "born"}}}});
        db.CreateIndex({"person_city", "person", {"city"}});
        db.CreateIndex({"person_city_born", "person", {"city", "born"}});
        db.CreateTable({"code", {{"k", "TEXT", true}, {"v", "TEXT", false, true}, {"n", "INTEGER"}}});
        db.CreateTable({"note", {{"pid", "INTEGER"}, {"body", "TEXT"}}});
        db.CreateIndex({"note_pid", "note", {"pid"}});
        // These are the tables' roots in the reference file; ExpectSameTrees then requires the
        // writer to put every tree at the same root number.
        CopyRows(ref, 4, db, "person");
        CopyRows(ref, 9, db, "code");
        CopyRows(ref, 10, db, "note");
        ExpectSameTrees(ref, db.Build());
    }
}

TEST_F(SameAsReference, IndexKeyOverSixtyFourKilobytes) {
    // Here the key size needs the high size byte that Walk reads at cell byte 8.
    const Reader ref(ReadFile(fs::path(dir_) / "sound/index-key-over-64k.db"));
    Database db;
    db.CreateTable({"k", {{"id", "INTEGER", true}, {"t", "TEXT"}}});
    db.CreateIndex({"k_t", "k", {"t"}});
    CopyRows(ref, 3, db, "k");
    ExpectSameTrees(ref, db.Build());
}

// --- sound files of many shapes: the engine answers exactly "ok" ---

struct Shape {
    std::string name;
    // name is also the parameterized test's name, so it has to stay a valid gtest name.
    std::function<Database()> make;
};

std::string Filler(int n, int seed) {
    std::string s;
    // The letters come from (i*7 + seed*13) % 26, so seed 1 starts "nu". The same n and seed
    // always give the same text, which SameDescriptionSameBytes relies on.
    for (int i = 0; i < n; ++i) s += static_cast<char>('a' + (i * 7 + seed * 13) % 26);
    return s;
}

const std::vector<Shape> &Shapes() {
    // The static list is built once; each make call returns a fresh Database, so tests never share
    // one.
    static const std::vector<Shape> kAll = {
        {"EmptySchema", [] { return Database(); }},
        {"EmptyTableAndIndex",
         [] {
             Database db;
             db.CreateTable({"e", {{"a", "TEXT", false, true}}});
             db.CreateIndex({"ea", "e", {"a"}});
             return db;
         }},
        {"NullsNegativeRowIdsAndOddBytes",
         [] {
             Database db;
             db.CreateTable({"v", {{"i", "INTEGER"}, {"r", "REAL"}, {"t", "TEXT"}, {"x"}}});
             for (const char *c : {"i", "r", "t", "x"}) db.CreateIndex({std::string("vi_") + c, "v", {c}});
             // -2147483647 - 1 is the smallest 32-bit rowid; the literal 2147483648 would not fit
             // in an int.
             db.Insert("v", {Value(), Value(), Value(), Value()}, -2147483647 - 1);
             db.Insert("v", {-5, -0.0, "", "\x01\x02\x7f\xff"}, -7);
             db.Insert("v", {0, 1e300, "caf\xe9", "1e5"}, 0);
             db.Insert("v", {2147483647, -1e-300, "caf\xc3\xa9 \xe2\x82\xac", "12"}, 2147483647);
             // The explicit length 10 keeps the zero byte inside the text.
             db.Insert("v", {42, 3.14159265358979, std::string("nul\0inside", 10), "abc"}, 5);
             return db;
         }},
        {"IntegerPrimaryKeyAndAutomaticIndices",
         [] {
             Database db;
             db.CreateTable({"p",
                             {{"id", "INTEGER", true}, {"code", "VARCHAR(8)", false, true}, {"a"}, {"b", "TEXT"}},
                             {{sqlite2w::TableConstraint::kUnique, {"a", "b"}}}});
             db.CreateTable(
                 {"q", {{"k", "TEXT"}, {"n", "INTEGER"}}, {{sqlite2w::TableConstraint::kPrimaryKey, {"k", "n"}}}});
             db.CreateIndex({"p_b", "p", {"b", "id"}, true});
             for (int i = 1; i <= 300; ++i) {
                 db.Insert("p", {i * 3, "c" + std::to_string(i), i % 7, "b" + std::to_string(i % 11)});
                 db.Insert("q", {"key" + std::to_string(i % 50), i});
             }
             return db;
         }},
        {"DeepTableAndIndex",
         [] {
             // Whole rows sit in interior cells, so 200-byte rows give several levels.
             Database db;
             db.CreateTable({"deep", {{"id", "INTEGER", true}, {"k", "TEXT"}, {"pad", "TEXT"}}});
             db.CreateIndex({"deep_k", "deep", {"k"}});
             // 2000 rows of about 200 bytes each.
             for (int i = 1; i <= 2000; ++i) db.Insert("deep", {i, Filler(180, i), Filler(20, i + 1)});
             return db;
         }},
        {"LongRowsAndLongKeys",
         [] {
             Database db;
             db.CreateTable({"doc", {{"id", "INTEGER", true}, {"title", "TEXT"}, {"body"}}});
             db.CreateIndex({"doc_title", "doc", {"title"}});
             db.CreateIndex({"doc_body", "doc", {"body"}});
             // Bodies grow as 300*i*i, up to 43200 bytes for i=12. Row 100 below goes past 65536
             // bytes, which needs 3-byte offsets and the high size byte.
             for (int i = 1; i <= 12; ++i) db.Insert("doc", {i, Filler(200 + 40 * i, i), Filler(300 * i * i, i)});
             db.Insert("doc", {100, Filler(70000, 3), Filler(140000, 4)});
             db.Insert("doc", {101, Filler(237, 5), Filler(1, 1)});
             return db;
         }},
        {"DeletedRowsOnTheFreelist",
         [] {
             Database db;
             db.CreateTable({"f", {{"a", "INTEGER"}, {"b", "TEXT"}}});
             db.CreateIndex({"fb", "f", {"b"}});
             for (int i = 1; i <= 300; ++i) db.Insert("f", {i, Filler(150, i)});
             for (int i = 1; i <= 300; ++i)
                 if (i % 3) db.DeleteRow("f", i);
             return db;
         }},
        {"DroppedTableWithTwoFreelistTrunks",
         [] {
             Database db;
             db.CreateTable({"keep", {{"a"}}});
             db.Insert("keep", {1});
             db.CreateTable({"gone", {{"a"}, {"b"}}});
             // 1040 rows of 200 bytes, enough freed pages for the two trunks checked in
             // ShapesAreWhatTheyClaim.
             for (int i = 1; i <= 1040; ++i) db.Insert("gone", {i, Filler(200, i)});
             db.DropTable("gone");
             return db;
         }},
        {"DroppedIndex",
         [] {
             Database db;
             db.CreateTable({"t", {{"a"}, {"b"}}});
             db.CreateIndex({"t_a", "t", {"a"}});
             db.CreateIndex({"t_b", "t", {"b"}});
             for (int i = 1; i <= 400; ++i) db.Insert("t", {i, Filler(30, i)});
             db.DropIndex("t_b");
             return db;
         }},
        {"ViewsTriggersAndOddNames",
         [] {
             Database db;
             db.CreateTable({"odd table", {{"col one", "TEXT"}, {"select", "INTEGER"}}});
             db.CreateIndex({"idx with space", "odd table", {"col one"}});
             db.CreateTable({"na\xefve", {{"x"}}});
             db.CreateIndex({"na\xefve idx", "na\xefve", {"x"}});
             db.CreateView("v1", "CREATE VIEW v1 AS SELECT \"col one\" FROM \"odd table\"");
             db.CreateTrigger("tr", "na\xefve",
                              "CREATE TRIGGER tr AFTER INSERT ON 'na\xefve' BEGIN DELETE FROM \"odd table\"; END");
             for (int i = 0; i < 50; ++i) {
                 db.Insert("odd table", {"v" + std::to_string(i), i});
                 db.Insert("na\xefve", {"\xe9t\xe9 " + std::to_string(i)});
             }
             return db;
         }},
        {"ManyTablesSchemaOverSeveralPages",
         [] {
             Database db;
             for (int i = 0; i < 60; ++i) {
                 const std::string t = "table_number_" + std::to_string(i);
                 db.CreateTable({t, {{"id", "INTEGER", true}, {"description", "TEXT"}}});
                 if (i % 2) db.CreateIndex({t + "_description", t, {"description"}});
                 db.Insert(t, {1, "first row of " + t});
             }
             return db;
         }},
        {"ScatteredFreeBlocksHalfFullPagesBigEndianFormat3",
         [] {
             sqlite2w::Options o;
             o.byteOrder = ByteOrder::Big;
             o.scatterFreeBlocks = true;
             o.pageFill = 600;
             o.fileFormat = 3;
             o.cacheSize = -50;
             Database db(o);
             db.CreateTable({"s", {{"a", "TEXT"}, {"b", "INTEGER"}}});
             db.CreateIndex({"s_ab", "s", {"a", "b"}});
             for (int i = 1; i <= 500; ++i) db.Insert("s", {std::to_string(i * 17 % 1000), Filler(i % 60, i)});
             return db;
         }},
    };
    return kAll;
}

class RoundTrip : public testing::TestWithParam<std::size_t> {};

TEST_P(RoundTrip, EngineSaysOk) {
    // Each shape is built, saved and checked; the expected answer is exactly Ok(), one row "ok"
    // with rc 0 and no errors.
    Database db = Shapes()[GetParam()].make();
    ScratchDir dir;
    db.Build().Save(dir.File("shape.db"));
    EXPECT_EQ(CheckFile(dir.File("shape.db")), Ok());
}

// One instance per shape, named after the shape rather than its index.
INSTANTIATE_TEST_SUITE_P(Shapes, RoundTrip, testing::Range<std::size_t>(0, Shapes().size()),
                         [](const testing::TestParamInfo<std::size_t> &i) { return Shapes()[i.param].name; });

TEST(WriterLayout, ShapesAreWhatTheyClaim) {
    auto find = [](const std::string &name) {
        for (auto &s : Shapes())
            if (s.name == name) return s.make().Build();
        throw std::runtime_error("no shape " + name);
    };
    auto depth = [](const sqlite2w::TreeInfo &t) {
        int d = 0;
        for (auto &p : t.pages) d = std::max(d, p.depth);
        // Depth is the deepest page's depth plus one, which counts levels.
        return d + 1;
    };
    Image deep = find("DeepTableAndIndex");
    EXPECT_GE(depth(deep.Tree("deep")), 4);
    EXPECT_GE(depth(deep.Tree("deep_k")), 3);

    Image two = find("DroppedTableWithTwoFreelistTrunks");
    ASSERT_EQ(two.freelistTrunks.size(), 2u);
    // Header offset 52 of page 1 holds the first trunk, and each trunk's first word links to the
    // next, with 0 ending the chain.
    EXPECT_EQ(two.GetU32(1, 52), two.freelistTrunks[0]);
    EXPECT_EQ(two.GetU32(two.freelistTrunks[0], 0), two.freelistTrunks[1]);
    EXPECT_EQ(two.GetU32(two.freelistTrunks[1], 0), 0u);
    EXPECT_EQ(two.GetU32(two.freelistTrunks[1], 4), 254u);
    // Header offset 56 counts every free page, trunks and leaves together.
    EXPECT_EQ(two.GetU32(1, 56), two.freelistTrunks.size() + two.freelistLeaves.size());

    Image del = find("DeletedRowsOnTheFreelist");
    EXPECT_EQ(del.freelistTrunks.size(), 1u);
    EXPECT_GT(del.freelistLeaves.size(), 20u);

    Image big = find("LongRowsAndLongKeys");
    const auto [page, cell] = big.LocateRow("doc", 100);
    const auto &c = big.Tree("doc").Page(page).cells.at(static_cast<std::size_t>(cell));
    EXPECT_GT(c.dataSize, 65536u);
    // This is a ceiling division of the payload past the 236 local bytes (4 key bytes plus the
    // data) over 1020 bytes per page. For data of 70000 bytes, 4 + 70000 - 236 = 69768, which
    // needs 69 pages.
    EXPECT_EQ(c.overflow.size(), (4 + c.dataSize - 236 + 1019) / 1020);

    Image master = find("ManyTablesSchemaOverSeveralPages");
    EXPECT_GT(master.Tree("sqlite_master").pages.size(), 3u);
}

TEST(WriterLayout, SameDescriptionSameBytes) {
    // Building each shape twice must give identical bytes, so the writer's output depends only on
    // its description.
    for (auto &s : Shapes()) EXPECT_EQ(s.make().Build().bytes, s.make().Build().bytes) << s.name;
}

} // namespace
