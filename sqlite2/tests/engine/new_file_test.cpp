// The writer of new files (src/write/): trees built bottom up from entries
// in key order, records, the schema table and page 1. Every file made here
// must pass the engine's check and give back, through the engine's cursors,
// exactly the entries it was given; every tree must have the shape the
// format's writer keeps (all leaves at one depth, no empty page below the
// root, cells packed from the page start with one free block after them).
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "btree_page.h"
#include "cursor.h"
#include "file.h"
#include "new_header.h"
#include "new_record.h"
#include "new_tree.h"
#include "page_cache.h"
#include "page_source.h"
#include "payload.h"
#include "record.h"
#include "support.h"

using namespace enginetest;

namespace {

// Pages in memory; writes fail from the `failAt`-th on.
class MemorySink : public sq2::MemoryPages {
public:
    bool WritePage(uint32_t pgno, const uint8_t *page) override {
        MemoryPages::WritePage(pgno, page);
        return ++writes != failAt;
    }
    int writes = 0;
    int failAt = -1;
};

std::string Key(int32_t rowId) {
    uint8_t k[4];
    sq2::WriteBE32(k, uint32_t(rowId) ^ 0x80000000u);
    return std::string(reinterpret_cast<char *>(k), 4);
}

std::string Record(const std::vector<std::optional<std::string>> &values) {
    std::vector<sq2::RecordField> fields;
    for (const auto &v : values) fields.push_back({!v, v ? std::string_view(*v) : std::string_view()});
    std::string out;
    EXPECT_TRUE(sq2::EncodeRecord(fields.data(), fields.size(), out));
    return out;
}

// A text value as stored: `size` bytes with the last one 0x00.
std::string Text(size_t size, uint32_t seed) {
    std::string s(size, 'a');
    for (size_t i = 0; i + 1 < size; ++i) s[i] = char('a' + (seed + i * 7) % 26);
    s.back() = '\0';
    return s;
}

// Lays out t(a TEXT) with `rows` (row id, value) and the index ta on a,
// whose keys are built here: 'c', the stored value, the row's key.
std::string TableAndIndex(const std::vector<std::pair<int32_t, std::string>> &rows) {
    MemorySink sink;
    sq2::PageWriter pages(sink);
    const uint32_t tableRoot = pages.Allocate(), indexRoot = pages.Allocate();
    sq2::TreeBuilder table(pages, tableRoot);
    std::vector<std::string> keys;
    for (const auto &[id, value] : rows) {
        const std::string rec = Record({value});
        EXPECT_TRUE(table.Add(reinterpret_cast<const uint8_t *>(Key(id).data()), 4,
                              reinterpret_cast<const uint8_t *>(rec.data()), uint32_t(rec.size())));
        keys.push_back("c" + value + Key(id));
    }
    EXPECT_TRUE(table.Finish());
    std::sort(keys.begin(), keys.end());
    sq2::TreeBuilder index(pages, indexRoot);
    for (const std::string &k : keys)
        EXPECT_TRUE(index.Add(reinterpret_cast<const uint8_t *>(k.data()), uint32_t(k.size()), nullptr, 0));
    EXPECT_TRUE(index.Finish());
    const std::vector<sq2::SchemaEntry> schema = {{sq2::StoredText("table"), sq2::StoredText("t"), sq2::StoredText("t"),
                                                   sq2::StoredText("CREATE TABLE t(a TEXT)"), tableRoot},
                                                  {sq2::StoredText("index"), sq2::StoredText("ta"),
                                                   sq2::StoredText("t"), sq2::StoredText("CREATE INDEX ta ON t(a)"),
                                                   indexRoot}};
    EXPECT_TRUE(sq2::WriteSchemaAndHeader(pages, schema, sq2::HeaderFields{}));
    EXPECT_FALSE(pages.Failed());
    EXPECT_EQ(sink.bytes.size(), size_t(pages.PageCount()) * sq2::kPageSize);
    return sink.bytes;
}

// The shape of a tree: depth of every leaf; no empty page below the root;
// every page laid out as the writer lays it out.
void ExpectWriterShape(const std::string &file, uint32_t pgno, int depth, std::set<int> &leafDepths) {
    const auto *page = reinterpret_cast<const uint8_t *>(file.data()) + size_t(pgno - 1) * sq2::kPageSize;
    uint8_t padded[sq2::kPageSize + sq2::kPagePad] = {};
    std::memcpy(padded, page, sq2::kPageSize);
    sq2::ByteOrder order;
    uint16_t cells[sq2::kMaxCells];
    int count = 0;
    bool tiled = false;
    ASSERT_TRUE(sq2::ParsePage(padded, order, cells, count, &tiled)) << "page " << pgno;
    EXPECT_TRUE(tiled) << "page " << pgno;
    if (depth > 0) {
        EXPECT_GT(count, 0) << "page " << pgno;
    }
    const uint32_t right = sq2::RightChild(padded, order);
    if (right == 0) {
        leafDepths.insert(depth);
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(sq2::CellAt(padded, cells[i], order).leftChild, 0u);
        }
        return;
    }
    for (int i = 0; i < count; ++i) {
        const uint32_t left = sq2::CellAt(padded, cells[i], order).leftChild;
        EXPECT_NE(left, 0u);
        ExpectWriterShape(file, left, depth + 1, leafDepths);
    }
    ExpectWriterShape(file, right, depth + 1, leafDepths);
}

// Reads a tree's entries back through the engine's cursor: each entry's
// whole payload (key, then data).
std::vector<std::string> EntriesThroughEngine(const std::string &path, uint32_t root) {
    std::vector<std::string> entries;
    auto file = sq2::os::File::OpenReadOnly(path);
    sq2::PageSource source(*file);
    EXPECT_TRUE(source.StartSession(nullptr, sq2::JournalImage{}));
    sq2::PageCache cache(source);
    sq2::Frame *one = nullptr;
    EXPECT_EQ(cache.Get(1, one), sq2::kOk);
    {
        sq2::Cursor cursor(cache);
        bool end = false;
        EXPECT_EQ(cursor.Open(root), sq2::kOk);
        EXPECT_EQ(cursor.First(end), sq2::kOk);
        while (!end) {
            const sq2::PayloadLoc loc = cursor.Current();
            std::string payload(loc.payload, '\0');
            sq2::PayloadReader reader(cache, loc);
            EXPECT_TRUE(reader.Read(0, loc.payload, reinterpret_cast<uint8_t *>(payload.data())));
            entries.push_back(payload);
            EXPECT_EQ(cursor.Next(end), sq2::kOk);
        }
    }
    cache.Release(one);
    return entries;
}

struct TreeCase {
    const char *name;
    int rows;
    std::function<size_t(int)> valueSize; // stored bytes of row i's value
};

class NewTree : public ::testing::TestWithParam<TreeCase> {};

TEST_P(NewTree, PassesTheCheckAndReadsBackInOrder) {
    const TreeCase &c = GetParam();
    std::vector<std::pair<int32_t, std::string>> rows;
    for (int i = 0; i < c.rows; ++i) rows.emplace_back(i * 3 - 50, Text(c.valueSize(i), uint32_t(i)));
    const std::string file = TableAndIndex(rows);
    ScratchDir dir;
    const std::string path = dir.File("new.db");
    WriteBytes(path, file);
    EXPECT_EQ(CheckFile(path), Ok());
    std::vector<std::string> expected;
    for (const auto &[id, value] : rows) expected.push_back(Key(id) + Record({value}));
    EXPECT_EQ(EntriesThroughEngine(path, 3), expected);
    for (uint32_t root : {3u, 4u}) {
        std::set<int> leafDepths;
        ExpectWriterShape(file, root, 0, leafDepths);
        EXPECT_EQ(leafDepths.size(), 1u) << "root " << root;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, NewTree,
    ::testing::Values(TreeCase{"Empty", 0, [](int) { return size_t(1); }},
                      TreeCase{"OneRow", 1, [](int) { return size_t(8); }},
                      TreeCase{"OnePageFull", 42, [](int) { return size_t(8); }},
                      TreeCase{"OneOverFull", 43, [](int) { return size_t(8); }},
                      TreeCase{"SmallestRows", 5000, [](int) { return size_t(1); }},
                      TreeCase{"LargestLocalRows", 700, [](int) { return size_t(226); }},
                      TreeCase{"OverflowRows", 300, [](int i) { return size_t(240 + 1020 * (i % 4)); }},
                      TreeCase{
                          "MixedSizes", 20000,
                          [](int i) { return size_t(1 + (uint32_t(i) * 2654435761u) % (i % 50 == 0 ? 5000 : 120)); }},
                      TreeCase{"ThreeLevels", 60000, [](int i) { return size_t(20 + i % 40); }}),
    [](const ::testing::TestParamInfo<TreeCase> &info) { return std::string(info.param.name); });

// Every number of entries up to a few pages: the end of each level (a full
// page held back, split with its separator) in every position.
TEST(NewTree, EveryEndOfALevel) {
    ScratchDir dir;
    for (int n = 0; n <= 400; ++n) {
        std::vector<std::pair<int32_t, std::string>> rows;
        for (int i = 0; i < n; ++i) rows.emplace_back(i, Text(size_t(60 + (i * 37) % 190), uint32_t(i)));
        const std::string path = dir.File("n.db");
        WriteBytes(path, TableAndIndex(rows));
        ASSERT_EQ(CheckFile(path), Ok()) << n << " rows";
        ASSERT_EQ(EntriesThroughEngine(path, 3).size(), size_t(n));
    }
}

// The record's offset width follows from its stored bytes exactly as the
// reader takes it from the record's length, at every boundary.
TEST(NewRecord, OffsetWidthAtItsBoundaries) {
    struct Case {
        size_t stored; // bytes of the one value
        size_t width;
    } cases[] = {{252, 1}, {253, 2}, {65529, 2}, {65530, 3}};
    for (const Case &c : cases) {
        const std::string rec = Record({std::string(c.stored, 'x'), std::nullopt});
        EXPECT_EQ(rec.size(), c.stored + 3 * c.width) << c.stored;
        const size_t readerWidth = rec.size() < 256 ? 1 : rec.size() < 65536 ? 2 : 3;
        EXPECT_EQ(readerWidth, c.width) << c.stored;
    }
}

// Page 1 as the format's writer of today writes it, and a failed page
// write reported as a failure.
TEST(NewHeader, PageOneFields) {
    MemorySink sink;
    sq2::PageWriter pages(sink);
    sq2::HeaderFields header;
    header.cookie = 0x1234;
    header.cacheSize = uint32_t(-123);
    header.synchronous = 1;
    header.tempStore = 2;
    ASSERT_TRUE(sq2::WriteSchemaAndHeader(pages, {}, header));
    std::string expected(sq2::kPageSize, '\0');
    expected.replace(0, 48, std::string(sq2::kMagicText, 48));
    const uint8_t fields[] = {0x28, 0x75, 0xE3, 0xDA, 0,    0,    0, 0, 0, 0, 0, 0, 0x34, 0x12, 0, 0, 4, 0,
                              0,    0,    0x85, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 0, 0, 0,    0,    2, 0, 0, 0};
    expected.replace(48, sizeof fields, reinterpret_cast<const char *>(fields), sizeof fields);
    EXPECT_EQ(sink.bytes.substr(0, sq2::kPageSize), expected);
    // An empty schema table: one free block over the whole page.
    EXPECT_EQ(sink.bytes.substr(sq2::kPageSize, 8), std::string("\0\0\0\0\0\0\x08\0", 8));
    EXPECT_EQ(sink.bytes.substr(sq2::kPageSize + 8, 4), std::string("\xF8\x03\0\0", 4));

    MemorySink failing;
    failing.failAt = 2;
    sq2::PageWriter broken(failing);
    sq2::TreeBuilder tree(broken, broken.Allocate());
    const std::string value = Record({Text(200, 1)});
    bool ok = true;
    for (int i = 0; i < 100 && ok; ++i)
        ok = tree.Add(reinterpret_cast<const uint8_t *>(Key(i).data()), 4,
                      reinterpret_cast<const uint8_t *>(value.data()), uint32_t(value.size()));
    EXPECT_FALSE(ok && tree.Finish());
    EXPECT_TRUE(broken.Failed());
}

} // namespace
