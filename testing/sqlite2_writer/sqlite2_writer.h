// Test support: builds version-2 database files from a description.
//
// Not part of the product. The engine's tests, the sample-installation maker
// and the benchmarks use it to make sound files (which the engine must check
// as "ok") and then damage them on purpose.
//
// Typical use:
//
//   sqlite2w::Database db;
//   db.CreateTable({"stock", {{"id", "INTEGER", true}, {"name", "TEXT"}, {"qty", "INTEGER"}}});
//   db.CreateIndex({"stock_name", "stock", {"name"}});
//   db.Insert("stock", {1, "bolt", 40});
//   sqlite2w::Image img = db.Build();
//   img.SetRightChild(img.Tree("stock").root, 9999);   // damage, if wanted
//   img.Save("/tmp/x/stock.db");
//
// Everything the builder writes follows the file layout exactly: cells are laid
// out from the page start in key order with one free block after them, every
// page of a tree is non-empty (except an empty root), all leaves sit at one
// depth, overflow chains carry 1020 bytes per page and freed pages go on the
// freelist the way the engine's writer frees them.
#ifndef TARNO_SQLITE2_WRITER_H
#define TARNO_SQLITE2_WRITER_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sqlite2w {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kPageSize = 1024;

// Byte order of the file's structural integers (page 1 fields, page and cell
// headers, free blocks, overflow and freelist pointers).
enum class ByteOrder { Little, Big };

// One column value. Non-NULL values are stored as text followed by one 0x00;
// integers as decimal text, reals with "%.15g".
class Value {
public:
    Value() = default; // NULL
    Value(std::nullptr_t) {}
    Value(int v) : Value(Integer(v)) {}
    Value(long v) : Value(Integer(v)) {}
    Value(long long v) : Value(Integer(v)) {}
    Value(unsigned v) : Value(Integer(v)) {}
    Value(double v) : Value(Real(v)) {}
    Value(const char *s) : Value(Text(s)) {}
    Value(std::string_view s) : Value(Text(s)) {}
    Value(const std::string &s) : Value(Text(s)) {}

    static Value Null() { return {}; }
    static Value Integer(long long v);
    static Value Real(double v);
    // Any bytes (0x80 and above, control bytes, even 0x00); a 0x00 is added.
    static Value Text(std::string_view bytes);
    // Exactly these stored bytes, no 0x00 added (for damaged values).
    static Value Raw(std::string_view stored);

    bool IsNull() const { return null_; }
    // The bytes as stored in the record (empty for NULL).
    const std::string &Stored() const { return stored_; }

private:
    bool null_ = true;
    std::string stored_;
};

using Row = std::vector<Value>;

struct Column {
    std::string name{};
    std::string type{};      // declared type as written ("" = none)
    bool primaryKey = false; // column form "PRIMARY KEY"
    bool unique = false;     // column form "UNIQUE"
    std::string conflict{};  // e.g. "REPLACE": "ON CONFLICT REPLACE" after PRIMARY KEY / UNIQUE
    std::string collate{};   // "COLLATE <name>" ("" = none)
    std::string extra{};     // further column text, written verbatim (e.g. "NOT NULL DEFAULT 0")
};

struct TableConstraint {
    enum Kind { kPrimaryKey, kUnique };
    Kind kind = kUnique;
    std::vector<std::string> columns{};
    std::string conflict{}; // e.g. "REPLACE"
};

struct TableDef {
    std::string name{}; // the name (stored dequoted; quoted in the SQL when needed)
    std::vector<Column> columns{};
    std::vector<TableConstraint> constraints{};
    // Replaces the generated CREATE TABLE text. The builder still derives
    // columns, automatic indices and INTEGER PRIMARY KEY from the fields above.
    std::optional<std::string> sql{};
};

struct IndexDef {
    std::string name{};
    std::string table{};
    std::vector<std::string> columns{};
    bool unique = false;
    std::optional<std::string> sql{}; // replaces the generated CREATE INDEX text
};

// A row of sqlite_master written exactly as given (nullopt = NULL field).
struct MasterRow {
    std::optional<std::string> type{}, name{}, tblName{}, rootpage{}, sql{};
};

struct Options {
    ByteOrder byteOrder = ByteOrder::Little;
    std::uint32_t fileFormat = 4; // page 1 offset 64 (3 = untyped index keys)
    std::uint32_t schemaCookie = 1;
    std::int32_t cacheSize = 0;    // meta 3
    std::uint32_t synchronous = 0; // meta 4
    std::uint32_t tempStore = 0;   // meta 6
    // Bytes of a page's 1016 that the builder fills before it starts the next
    // page (at least one cell always goes on a page).
    std::uint32_t pageFill = 1016;
    // Leave a free block between neighbouring cells now and then (still sound).
    bool scatterFreeBlocks = false;
    // Record the map of cells in Image::trees (turn off for very large files).
    bool recordLayout = true;
};

// Where one cell sits and what it holds.
struct CellInfo {
    std::uint16_t offset = 0;
    std::uint32_t leftChild = 0;
    Bytes key; // the whole key
    std::uint32_t dataSize = 0;
    std::vector<std::uint32_t> overflow; // overflow chain, in order
    std::int32_t rowid = 0;              // row id (table) or the key's trailing row id (index)
};

struct PageInfo {
    std::uint32_t pgno = 0;
    int depth = 0; // 0 = root
    std::uint32_t rightChild = 0;
    std::vector<CellInfo> cells; // in key order
};

struct TreeInfo {
    std::string name;  // "sqlite_master", a table or an index name
    std::string table; // owning table (same as name for tables)
    std::uint32_t root = 0;
    std::vector<PageInfo> pages; // depth-first, parents before children
    const PageInfo &Page(std::uint32_t pgno) const;
    const PageInfo &Leaf() const; // the first leaf in key order
};

// A built file: its bytes plus a map of what is where, and damage helpers that
// edit the bytes (the map is not updated by them).
class Image {
public:
    Bytes bytes;
    ByteOrder byteOrder = ByteOrder::Little;
    std::vector<TreeInfo> trees; // sqlite_master first, then in schema order
    std::vector<std::uint32_t> freelistTrunks;
    std::vector<std::uint32_t> freelistLeaves;

    std::uint32_t PageCount() const { return static_cast<std::uint32_t>(bytes.size() / kPageSize); }
    const TreeInfo &Tree(std::string_view name) const; // throws if absent
    // Page and cell index (in that page's key order) of a table row.
    std::pair<std::uint32_t, int> LocateRow(std::string_view table, std::int32_t rowid) const;
    // Page and cell index of an index entry of the given row.
    std::pair<std::uint32_t, int> LocateEntry(std::string_view index, std::int32_t rowid) const;
    // Byte offset of a cell (cell index in key order) on a page, read from the bytes.
    std::uint16_t CellOffset(std::uint32_t pgno, int cell) const;

    // Raw access, page-relative; u16/u32 use the file's structural byte order.
    std::uint8_t GetU8(std::uint32_t pgno, std::uint32_t off) const;
    std::uint16_t GetU16(std::uint32_t pgno, std::uint32_t off) const;
    std::uint32_t GetU32(std::uint32_t pgno, std::uint32_t off) const;
    void PutU8(std::uint32_t pgno, std::uint32_t off, std::uint8_t v);
    void PutU16(std::uint32_t pgno, std::uint32_t off, std::uint16_t v);
    void PutU32(std::uint32_t pgno, std::uint32_t off, std::uint32_t v);
    void PutBytes(std::uint32_t pgno, std::uint32_t off, std::string_view data);
    void PutBytes(std::uint32_t pgno, std::uint32_t off, const Bytes &data);

    // Page 1 fields.
    void SetFreelist(std::uint32_t firstTrunk, std::uint32_t count);
    void SetFileFormat(std::uint32_t v);

    // Pointers of a b-tree page (cell index in key order).
    void SetRightChild(std::uint32_t pgno, std::uint32_t child);
    void SetLeftChild(std::uint32_t pgno, int cell, std::uint32_t child);
    void SetOverflow(std::uint32_t pgno, int cell, std::uint32_t first); // cell must overflow
    void SetNextOverflow(std::uint32_t ovflPgno, std::uint32_t next);
    // Unlinks a cell from its page's chain and turns its bytes into a free
    // block, keeping the page sound (e.g. to remove an index entry).
    void RemoveCell(std::uint32_t pgno, int cell);
    // Removes the index entry of a row (works on a leaf entry; an interior
    // entry is removed with its left subtree's pages left unreferenced).
    void RemoveIndexEntry(std::string_view index, std::int32_t rowid);
    // Swaps the payloads of two cells of equal size on one page.
    void SwapCells(std::uint32_t pgno, int cellA, int cellB);

    void TruncateBytes(std::size_t size);
    void TruncatePages(std::uint32_t pages) { TruncateBytes(std::size_t{pages} * kPageSize); }

    // Appends one page (zeros, or the given bytes padded with zeros).
    std::uint32_t AppendPage(const Bytes &content = {});
    Bytes PageBytes(std::uint32_t pgno) const;

    // Writes the file (creates or replaces it).
    void Save(const std::string &path) const;
};

// Describes a database and builds its file.
class Database {
public:
    explicit Database(Options options = {});

    // Registers a table and its automatic indices (sqlite_master rows for them
    // follow, in that order). The root pages are taken in call order.
    void CreateTable(TableDef def);
    void CreateIndex(IndexDef def);
    void CreateView(const std::string &name, const std::string &sql);
    void CreateTrigger(const std::string &name, const std::string &table, const std::string &sql);
    // A raw schema row, written as given (for odd or damaged schemas). It takes
    // the next row id of sqlite_master; it owns no tree.
    void AddMasterRow(MasterRow row);

    // Inserts a row (one value per column; for an INTEGER PRIMARY KEY column
    // the value is the row id, or NULL for the next free one). Without such a
    // column the row id is `rowid` or, if absent, one more than the largest.
    // Returns the row id.
    std::int32_t Insert(const std::string &table, Row row, std::optional<std::int32_t> rowid = {});
    // Deletes a row; pages that the table no longer needs go to the freelist.
    void DeleteRow(const std::string &table, std::int32_t rowid);
    // Drops a table (with its indices) or an index: its schema rows vanish and
    // its pages go to the freelist.
    void DropTable(const std::string &name);
    void DropIndex(const std::string &name);

    // Build-time damage and oddities.
    void OmitIndexEntry(const std::string &index, std::int32_t rowid);
    void SetRootpageText(const std::string &object, std::optional<std::string> text);
    void SetSqlText(const std::string &object, std::optional<std::string> text);

    // Lays out the whole file.
    Image Build() const;

    Database(const Database &other);
    Database &operator=(const Database &other);
    Database(Database &&) noexcept;
    Database &operator=(Database &&) noexcept;
    ~Database();

    struct State;

private:
    Options opts_;
    std::unique_ptr<State> st_;
};

// ---------------------------------------------------------------------------
// Rollback journals ("<db path>-journal", big-endian integers).

struct JournalRecord {
    std::uint32_t pgno = 0;
    Bytes page;                            // 1024 bytes
    std::optional<std::uint32_t> checksum; // default: seed + pgno
};

struct Journal {
    std::uint32_t dbPages = 0; // M: the database size to restore
    std::uint32_t seed = 0x5eed1234;
    std::optional<std::uint32_t> nrec; // default: records.size(); 0xFFFFFFFF = from the size
    std::vector<JournalRecord> records;
    Bytes Encode() const; // format-3 journal

    // Records of every page of `original` that differs in (or is missing from)
    // `now`, with M = original's page count: playing it back onto `now`
    // yields `original` again.
    static Journal Restoring(const Bytes &original, const Bytes &now);
};

// Writes `content` to `<dbPath>-journal`.
void WriteJournal(const std::string &dbPath, const Bytes &content);
// Deterministic pseudo-random bytes (e.g. a journal that cannot be played back).
Bytes PseudoRandomBytes(std::size_t size, std::uint64_t seed);

// ---------------------------------------------------------------------------
// Key helpers, exposed for tests.

// The 4-byte table key of a row id.
Bytes RowKey(std::int32_t rowid);
// The sortable text of a number as index keys hold it, e.g. 1 -> "0G1X".
std::string SortableNumber(double v);
// Text-to-number conversion of a text that passes the numeric test.
double TextToNumber(std::string_view text);
bool LooksNumeric(std::string_view text);
// Whether a declared type (or COLLATE name) makes a column text-class.
bool TypeIsText(std::string_view declared);

} // namespace sqlite2w

#endif
