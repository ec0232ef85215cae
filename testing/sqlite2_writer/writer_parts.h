// What the writer's parts share inside: the cell size rule, name comparison,
// the file's structural byte order, records and table keys, and the
// description of a database as the public calls leave it for the build.
#ifndef TARNO_SQLITE2_WRITER_PARTS_H
#define TARNO_SQLITE2_WRITER_PARTS_H

#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "layout.h"
#include "sqlite2_writer.h"

namespace sqlite2w {

// Payloads up to kMaxLocal are rounded up to a multiple of 4 and placed after a kCellHeader-byte
// header. Larger payloads take a cell of the fixed size kOverflowCellSize. For example, a 5-byte
// payload gives (5 + 3) & ~3 = 8, so the cell is kCellHeader + 8 bytes.
inline std::uint32_t CellSize(std::uint64_t payload) {
    using namespace layout;
    return payload <= kMaxLocal ? kCellHeader + static_cast<std::uint32_t>((payload + 3) & ~std::uint64_t{3})
                                : kOverflowCellSize;
}

// Folds only ASCII A–Z; every other byte, including those above 127, passes through unchanged.
inline char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Compares names case-insensitively, ASCII only: "Orders" matches "ORDERS", while "Orders" and
// "Order" differ on size before any character is compared.
inline bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

// Writes structural integers in the file's byte order.
struct Endian {
    // False means little-endian. Writing and reading both follow this flag, so a value written
    // under one setting reads back unchanged only under the same setting.
    bool big = false;
    // Stores only the low 16 bits of v: 0x1234 becomes 12 34 when big and 34 12 otherwise.
    void U16(std::uint8_t *p, std::uint32_t v) const {
        if (big) {
            p[0] = static_cast<std::uint8_t>(v >> 8);
            p[1] = static_cast<std::uint8_t>(v);
        } else {
            p[0] = static_cast<std::uint8_t>(v);
            p[1] = static_cast<std::uint8_t>(v >> 8);
        }
    }
    // 0x01020304 becomes 01 02 03 04 when big and 04 03 02 01 otherwise.
    void U32(std::uint8_t *p, std::uint32_t v) const {
        if (big) {
            for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
        } else {
            for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
        }
    }
    std::uint32_t Get16(const std::uint8_t *p) const {
        return big ? (std::uint32_t{p[0]} << 8 | p[1]) : (std::uint32_t{p[1]} << 8 | p[0]);
    }
    std::uint32_t Get32(const std::uint8_t *p) const {
        std::uint32_t v = 0;
        if (big) {
            for (int i = 0; i < 4; ++i) v = v << 8 | p[i];
        } else {
            // Reads from the highest byte down, so p[0] ends up as the least significant byte.
            for (int i = 3; i >= 0; --i) v = v << 8 | p[i];
        }
        return v;
    }
};

// Always big-endian, whatever any Endian says. It appends four chars, so 258 appends 00 00 01 02.
inline void PutBe32(std::string &out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>(v >> (24 - 8 * i));
}

// The 4-byte table key of a row id, as a string.
std::string RowKeyStr(std::int32_t rowid);
// A record: offsets (little-endian, 1 to 3 bytes each) and the stored values.
std::string EncodeRecord(const std::vector<const std::string *> &fields);
// Column c of a record written by EncodeRecord (nullopt = NULL).
std::optional<std::string_view> RecordField(std::string_view rec, std::size_t c);
// Writes a file (creates or replaces it).
void WriteFile(const std::string &path, const Bytes &data);

struct ColumnInfo {
    std::string name;
    bool textClass = false;
};

// The kind decides which fields below apply: cols, ipk, rows and deleted for tables; tableObj,
// colIdx and omitted for indexes. The lookups in State skip entries marked dropped.
struct Object {
    enum Kind { kTable, kIndex, kView, kTrigger, kRaw };
    Kind kind = kRaw;
    std::string name, tblName;
    std::optional<std::string> sql;
    std::optional<std::optional<std::string>> rootpageOverride;
    MasterRow rawRow;
    bool dropped = false;
    bool automatic = false;
    // table
    std::vector<ColumnInfo> cols;
    int ipk = -1;
    // std::map keeps the rows in ascending row-id order.
    std::map<std::int32_t, std::string> rows;    // row id -> record
    std::map<std::int32_t, std::string> deleted; // rows deleted again
    // index
    std::size_t tableObj = 0;
    // Positions within the table's cols, resolved by name when the index is added.
    std::vector<int> colIdx;
    std::set<std::int32_t> omitted;

    bool HasTree() const { return kind == kTable || kind == kIndex; }
};

struct Database::State {
    std::vector<Object> objects;

    // Returns the first table that is not dropped and whose name matches case-insensitively. It
    // never returns a sentinel; a miss throws std::invalid_argument.
    std::size_t FindTable(std::string_view name) const {
        for (std::size_t i = 0; i < objects.size(); ++i)
            if (objects[i].kind == Object::kTable && !objects[i].dropped && SameName(objects[i].name, name)) return i;
        throw std::invalid_argument("sqlite2w: no table " + std::string(name));
    }
    // Matches every kind except kRaw, so raw rows can never be found by name.
    std::size_t FindObject(std::string_view name) const {
        for (std::size_t i = 0; i < objects.size(); ++i)
            if (objects[i].kind != Object::kRaw && !objects[i].dropped && SameName(objects[i].name, name)) return i;
        throw std::invalid_argument("sqlite2w: no object " + std::string(name));
    }
    // The name is looked up among all kinds first, so a table with that name throws "not an index"
    // instead of the search going on.
    std::size_t FindIndex(std::string_view name) const {
        std::size_t i = FindObject(name);
        if (objects[i].kind != Object::kIndex) throw std::invalid_argument("sqlite2w: not an index");
        return i;
    }
    int Column(const Object &t, std::string_view name) const {
        for (std::size_t i = 0; i < t.cols.size(); ++i)
            if (SameName(t.cols[i].name, name)) return static_cast<int>(i);
        throw std::invalid_argument("sqlite2w: table " + t.name + " has no column " + std::string(name));
    }
    // Counts the indexes that are not dropped and whose tableObj equals this table's position.
    std::size_t IndexCount(std::size_t table) const {
        std::size_t n = 0;
        for (auto &o : objects)
            if (o.kind == Object::kIndex && !o.dropped && o.tableObj == table) ++n;
        return n;
    }
    // Every column name is resolved before push_back, which may reallocate objects. An unknown
    // column therefore throws and leaves objects unchanged.
    void AddIndex(std::size_t table, std::string name, const std::vector<std::string> &cols, bool automatic,
                  std::optional<std::string> sql) {
        Object ix;
        ix.kind = Object::kIndex;
        ix.name = std::move(name);
        ix.tblName = objects[table].name;
        ix.automatic = automatic;
        ix.sql = std::move(sql);
        ix.tableObj = table;
        for (auto &c : cols) ix.colIdx.push_back(Column(objects[table], c));
        objects.push_back(std::move(ix));
    }
};

} // namespace sqlite2w

#endif
