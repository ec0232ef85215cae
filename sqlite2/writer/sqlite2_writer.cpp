// Builds version-2 database files: records, keys, b-tree pages, overflow
// chains, the schema table and the freelist.
#include "sqlite2_writer.h"

#include "layout.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <stdexcept>

namespace sqlite2w {

using namespace layout;

namespace {

// Cell size for a payload of key plus data bytes. A payload of up to kMaxLocal bytes is stored in
// the cell, rounded up to a multiple of 4: for example, 13 bytes take kCellHeader + 16. A larger
// payload gives the fixed kOverflowCellSize, because only its first part stays in the cell and the
// rest goes to overflow pages.
std::uint32_t CellSize(std::uint64_t payload) {
    return payload <= kMaxLocal ? kCellHeader + static_cast<std::uint32_t>((payload + 3) & ~std::uint64_t{3})
                                : kOverflowCellSize;
}

// ASCII-only lowercasing. Bytes outside 'A'..'Z', including UTF-8 bytes, pass through unchanged.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Case-insensitive name comparison as the lookups use it. Only ASCII letters fold, so "Abc"
// matches "aBC", but non-ASCII letters must match exactly.
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

// Writes structural integers in the file's byte order.
struct Endian {
    // False by default, so an Endian built without setting it writes little-endian.
    bool big = false;
    // Stores the low 16 bits of v; any higher bits are dropped.
    void U16(std::uint8_t *p, std::uint32_t v) const {
        if (big) {
            p[0] = static_cast<std::uint8_t>(v >> 8);
            p[1] = static_cast<std::uint8_t>(v);
        } else {
            p[0] = static_cast<std::uint8_t>(v);
            p[1] = static_cast<std::uint8_t>(v >> 8);
        }
    }
    void U32(std::uint8_t *p, std::uint32_t v) const {
        if (big) {
            for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
        } else {
            for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
        }
    }
    // Reverses U16 for the same byte order and returns the value zero-extended.
    std::uint32_t Get16(const std::uint8_t *p) const {
        return big ? (std::uint32_t{p[0]} << 8 | p[1]) : (std::uint32_t{p[1]} << 8 | p[0]);
    }
    // Builds the value byte by byte from the most significant end, so big-endian reads p[0] first
    // and little-endian reads p[3] first.
    std::uint32_t Get32(const std::uint8_t *p) const {
        std::uint32_t v = 0;
        if (big) {
            for (int i = 0; i < 4; ++i) v = v << 8 | p[i];
        } else {
            for (int i = 3; i >= 0; --i) v = v << 8 | p[i];
        }
        return v;
    }
};

// Always big-endian, whatever the database byte order. Row keys and journal integers use this.
void PutBe32(std::string &out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>(v >> (24 - 8 * i));
}

// Flipping the sign bit makes the big-endian bytes of a row id sort the same way as signed
// integers. For example, -1 becomes 7F FF FF FF, 0 becomes 80 00 00 00 and 1 becomes 80 00 00 01.
std::string RowKeyStr(std::int32_t rowid) {
    std::string k;
    PutBe32(k, static_cast<std::uint32_t>(rowid) ^ 0x80000000u);
    return k;
}

// A record: offsets (little-endian, 1 to 3 bytes each) and the stored values.
std::string EncodeRecord(const std::vector<const std::string *> &fields) {
    // A null pointer in fields is a NULL column and takes no data bytes. It gets an offset equal
    // to the next one.
    const std::size_t f = fields.size();
    std::size_t s = 0;
    for (auto *v : fields) s += v ? v->size() : 0;
    // The offset width is the smallest of 1, 2 or 3 bytes that can hold the final record size,
    // since that size is total. RecordField recomputes the same width from the record length
    // alone. This works because a width of 2 implies the total is at least 256, and a width of 3
    // implies it is at least 65536.
    std::size_t w = (s + f + 1 < 256) ? 1 : (s + 2 * f + 2 < 65536) ? 2 : 3;
    std::size_t total = s + w * (f + 1);
    // Three-byte offsets cannot address past 0xFFFFFF, so a larger record is rejected rather than
    // written with wrapped offsets.
    if (total > 0xFFFFFF) throw std::length_error("sqlite2w: row too large");
    std::string rec;
    rec.reserve(total);
    // f+1 offsets are written: one for the start of each field, plus an end offset. Field i spans
    // from offset i up to offset i+1.
    std::size_t off = w * (f + 1);
    auto putOff = [&](std::size_t o) {
        for (std::size_t i = 0; i < w; ++i) rec += static_cast<char>((o >> (8 * i)) & 0xFF);
    };
    for (auto *v : fields) {
        putOff(off);
        off += v ? v->size() : 0;
    }
    // Example: the fields "ab\0" and NULL give s=3 and f=2, so w=1. The record is the bytes 3, 6,
    // 6 followed by 'a', 'b', 0.
    putOff(off);
    for (auto *v : fields)
        if (v) rec += *v;
    return rec;
}

// Column c of a record written by EncodeRecord (nullopt = NULL).
std::optional<std::string_view> RecordField(std::string_view rec, std::size_t c) {
    // The column index c is not checked against the record's field count. The caller must pass a
    // column the record has.
    const std::size_t d = rec.size();
    // An empty record reads as NULL in every column.
    if (d == 0) return std::nullopt;
    // The same width rule as EncodeRecord, derived from the total length. A record under 256 bytes
    // has 1-byte offsets, one under 65536 has 2-byte offsets, and larger ones have 3-byte offsets.
    const std::size_t w = d < 256 ? 1 : d < 65536 ? 2 : 3;
    auto get = [&](std::size_t at) {
        std::size_t v = 0;
        for (std::size_t i = 0; i < w; ++i) v |= std::size_t{static_cast<std::uint8_t>(rec[at + i])} << (8 * i);
        return v;
    };
    std::size_t a = get(w * c), b = get(w * (c + 1));
    // Equal offsets mean a zero-length field, which reads as NULL. In the example record, column 1
    // has offsets 6 and 6, so it is NULL.
    if (a == b) return std::nullopt;
    return rec.substr(a, b - a);
}

// Returns the name bare when it can be written unquoted. Otherwise it wraps the name in double
// quotes and doubles any embedded quote, so a"b becomes "a""b".
std::string QuoteName(const std::string &name) {
    static const std::set<std::string> kKeywords = {
        "abort",    "after",       "all",        "and",        "as",         "asc",       "attach",    "before",
        "begin",    "between",     "by",         "cascade",    "case",       "check",     "cluster",   "collate",
        "commit",   "conflict",    "constraint", "copy",       "create",     "cross",     "database",  "default",
        "deferred", "deferrable",  "delete",     "delimiters", "desc",       "detach",    "distinct",  "drop",
        "end",      "each",        "else",       "except",     "explain",    "fail",      "for",       "foreign",
        "from",     "full",        "glob",       "group",      "having",     "ignore",    "immediate", "in",
        "index",    "initially",   "inner",      "insert",     "instead",    "intersect", "into",      "is",
        "isnull",   "join",        "key",        "left",       "like",       "limit",     "match",     "natural",
        "not",      "notnull",     "null",       "of",         "offset",     "on",        "or",        "order",
        "outer",    "pragma",      "primary",    "raise",      "references", "replace",   "restrict",  "right",
        "rollback", "row",         "select",     "set",        "statement",  "table",     "temp",      "temporary",
        "then",     "transaction", "trigger",    "union",      "unique",     "update",    "using",     "vacuum",
        "values",   "view",        "when",       "where",      "call",       "declare",   "elsif",     "exception",
        "exec",     "exit",        "if",         "loop",       "others",     "print",     "procedure", "return",
        "while"};
    // A bare name must be non-empty and must not start with a digit. Every byte must then be an
    // ASCII letter, a digit, '_' or a byte of 0x80 or above.
    bool plain = !name.empty() && !(name[0] >= '0' && name[0] <= '9');
    for (char ch : name) {
        auto c = static_cast<unsigned char>(ch);
        if (!(c >= 0x80 || c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
            plain = false;
    }
    std::string low;
    for (char c : name) low += Lower(c);
    // The keyword test uses the lowercased copy, so "Select" and "SELECT" are both quoted.
    if (plain && !kKeywords.count(low)) return name;
    std::string q = "\"";
    for (char c : name) {
        q += c;
        if (c == '"') q += '"';
    }
    return q + "\"";
}

// Comma-separated column list with each name quoted as needed, for the generated CREATE
// statements.
std::string JoinNames(const std::vector<std::string> &cols) {
    std::string s;
    for (std::size_t i = 0; i < cols.size(); ++i) s += (i ? ", " : "") + QuoteName(cols[i]);
    return s;
}

// Drops the space and '\t' through '\r' characters and uppercases ASCII letters. This makes "
// integer " and "Integer" both compare equal to "INTEGER", and "INT EGER" does too.
std::string SqueezeUpper(std::string_view t) {
    std::string s;
    for (char c : t)
        if (!(c == ' ' || (c >= '\t' && c <= '\r'))) s += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    return s;
}

} // namespace

// ---------------------------------------------------------------------------
// Values and keys

Value Value::Integer(long long v) {
    // Integers are stored as decimal text ending in a NUL byte, like every typed constructor
    // except Raw. Insert later reads an INTEGER PRIMARY KEY back from this text.
    Value r;
    r.null_ = false;
    r.stored_ = std::to_string(v);
    r.stored_ += '\0';
    return r;
}

// "%.15g" keeps up to 15 significant digits and drops trailing zeros, so 2.5 is stored as "2.5"
// and 1e20 as "1e+20".
Value Value::Real(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", v);
    Value r;
    r.null_ = false;
    r.stored_ = buf;
    r.stored_ += '\0';
    return r;
}

Value Value::Text(std::string_view bytes) {
    Value r;
    r.null_ = false;
    r.stored_.assign(bytes.data(), bytes.size());
    r.stored_ += '\0';
    return r;
}

// Unlike Text, no NUL is appended, so the caller supplies the exact stored bytes.
Value Value::Raw(std::string_view stored) {
    Value r;
    r.null_ = false;
    r.stored_.assign(stored.data(), stored.size());
    return r;
}

// The same 4-byte sign-flipped big-endian key that table trees use, returned as a byte vector.
Bytes RowKey(std::int32_t rowid) {
    std::string k = RowKeyStr(rowid);
    return Bytes(k.begin(), k.end());
}

// ---------------------------------------------------------------------------
// The description

struct ColumnInfo {
    std::string name;
    // Set when the column is classed as text. In a typed file format, IndexKey then stores its
    // values as text rather than as numbers.
    bool textClass = false;
};

// One schema object as described by the caller. Table-only and index-only fields are left at their
// defaults for the other kinds.
struct Object {
    enum Kind { kTable, kIndex, kView, kTrigger, kRaw };
    Kind kind = kRaw;
    std::string name, tblName;
    std::optional<std::string> sql;
    // The outer optional means the row's rootpage is overridden. An inner nullopt makes that field
    // NULL in the schema row.
    std::optional<std::optional<std::string>> rootpageOverride;
    MasterRow rawRow;
    // Dropped objects stay in the list. Their trees are still laid out and then freed, but they
    // get no schema row.
    bool dropped = false;
    // Marks the indices that CreateTable makes for PRIMARY KEY and UNIQUE constraints. AssignRoots
    // gives these their root pages ahead of their table.
    bool automatic = false;
    // table
    std::vector<ColumnInfo> cols;
    // The position of the INTEGER PRIMARY KEY column, or -1 if there is none. That column is
    // stored as NULL in records because its value is the row id.
    int ipk = -1;
    // Records in a std::map, so iteration is in ascending signed row id, which matches RowKeyStr
    // byte order.
    std::map<std::int32_t, std::string> rows;    // row id -> record
    // Records of deleted rows are kept, so that Build can lay out the tree as it was before the
    // deletes and then reuse or free its pages. An id is never in both rows and deleted at the
    // same time.
    std::map<std::int32_t, std::string> deleted; // rows deleted again
    // index
    std::size_t tableObj = 0;
    // Column positions within the table, resolved once when the index is created.
    std::vector<int> colIdx;
    // Row ids that get no entry in this index.
    std::set<std::int32_t> omitted;

    bool HasTree() const { return kind == kTable || kind == kIndex; }
};

struct Database::State {
    std::vector<Object> objects;

    // Finds the first live table whose name matches case-insensitively. It throws rather than
    // returning a sentinel.
    std::size_t FindTable(std::string_view name) const {
        for (std::size_t i = 0; i < objects.size(); ++i)
            if (objects[i].kind == Object::kTable && !objects[i].dropped && SameName(objects[i].name, name)) return i;
        throw std::invalid_argument("sqlite2w: no table " + std::string(name));
    }
    // Matches any live object except raw schema rows, which have no name of their own here.
    std::size_t FindObject(std::string_view name) const {
        for (std::size_t i = 0; i < objects.size(); ++i)
            if (objects[i].kind != Object::kRaw && !objects[i].dropped && SameName(objects[i].name, name)) return i;
        throw std::invalid_argument("sqlite2w: no object " + std::string(name));
    }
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
    // Counts the live indices on a table. CreateTable uses this count to number its automatic
    // indices.
    std::size_t IndexCount(std::size_t table) const {
        std::size_t n = 0;
        for (auto &o : objects)
            if (o.kind == Object::kIndex && !o.dropped && o.tableObj == table) ++n;
        return n;
    }
    // Every named column is resolved against the table first, through Column. An unknown column
    // throws before the index is appended.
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

// The page fill must lie between twice kOverflowCellSize and kUsable. Otherwise the constructor
// throws.
Database::Database(Options options) : opts_(options), st_(std::make_unique<State>()) {
    if (opts_.pageFill < 2 * kOverflowCellSize || opts_.pageFill > kUsable)
        throw std::invalid_argument("sqlite2w: page_fill must be 504..1016");
}
// Copying deep-copies the whole description, so later changes to one Database never affect the
// other.
Database::Database(const Database &o) : opts_(o.opts_), st_(std::make_unique<State>(*o.st_)) {}
Database &Database::operator=(const Database &o) {
    if (this != &o) {
        opts_ = o.opts_;
        st_ = std::make_unique<State>(*o.st_);
    }
    return *this;
}
Database::Database(Database &&) noexcept = default;
Database &Database::operator=(Database &&) noexcept = default;
Database::~Database() = default;

namespace {

// The columns as the engine classes them (a COLLATE name, else the type).
std::vector<ColumnInfo> ColumnsOf(const TableDef &def) {
    // A non-empty COLLATE name decides the class on its own. Without one, an empty type is not
    // text; otherwise the type decides.
    std::vector<ColumnInfo> cols;
    for (auto &c : def.columns) {
        ColumnInfo ci;
        ci.name = c.name;
        if (!c.collate.empty()) ci.textClass = TypeIsText(c.collate);
        else ci.textClass = !c.type.empty() && TypeIsText(c.type);
        cols.push_back(ci);
    }
    return cols;
}

// The INTEGER PRIMARY KEY column, whose value is the row id, or -1.
int IntegerKeyOf(const TableDef &def) {
    // Collects every primary-key column, from both column flags and PRIMARY KEY table constraints.
    std::vector<std::string> pk;
    for (auto &c : def.columns)
        if (c.primaryKey) pk.push_back(c.name);
    for (auto &k : def.constraints)
        if (k.kind == TableConstraint::kPrimaryKey) pk.insert(pk.end(), k.columns.begin(), k.columns.end());
    int ipkCol = -1;
    // Only a single-column key can alias the row id, and only if that column's squeezed type is
    // exactly "INTEGER". "id integer" as the sole key qualifies, but "id int" or PRIMARY KEY(a, b)
    // gives -1.
    if (pk.size() == 1) {
        for (std::size_t i = 0; i < def.columns.size(); ++i)
            if (SameName(def.columns[i].name, pk[0]) && SqueezeUpper(def.columns[i].type) == "INTEGER")
                ipkCol = static_cast<int>(i);
    }
    return ipkCol;
}

// The CREATE TABLE text the description stands for.
std::string CreateTableSql(const TableDef &def) {
    // Column options are emitted in a fixed order: type, PRIMARY KEY, UNIQUE, COLLATE, then extra.
    // Both PRIMARY KEY and UNIQUE carry the same column conflict clause.
    std::string s = "CREATE TABLE " + QuoteName(def.name) + "(";
    for (std::size_t i = 0; i < def.columns.size(); ++i) {
        auto &c = def.columns[i];
        s += (i ? ", " : "") + QuoteName(c.name);
        if (!c.type.empty()) s += " " + c.type;
        if (c.primaryKey) s += " PRIMARY KEY" + (c.conflict.empty() ? "" : " ON CONFLICT " + c.conflict);
        if (c.unique) s += " UNIQUE" + (c.conflict.empty() ? "" : " ON CONFLICT " + c.conflict);
        if (!c.collate.empty()) s += " COLLATE " + c.collate;
        if (!c.extra.empty()) s += " " + c.extra;
    }
    // Table constraints follow the columns inside the same parentheses. Every constraint other
    // than a primary key is written as UNIQUE.
    for (auto &k : def.constraints) {
        s += k.kind == TableConstraint::kPrimaryKey ? ", PRIMARY KEY(" : ", UNIQUE(";
        s += JoinNames(k.columns) + ")";
        if (!k.conflict.empty()) s += " ON CONFLICT " + k.conflict;
    }
    return s + ")";
}

} // namespace

// The table is appended before its automatic indices, which immediately follow it in objects.
// AssignRoots depends on that adjacency.
void Database::CreateTable(TableDef def) {
    Object t;
    t.kind = Object::kTable;
    t.name = def.name;
    t.tblName = def.name;
    t.cols = ColumnsOf(def);
    // Primary key: INTEGER PRIMARY KEY makes the column the row id.
    const int ipkCol = IntegerKeyOf(def);
    // Worked out before the automatic indices, because the row-id column needs no index.
    t.ipk = ipkCol;
    // SQL given by the caller is stored verbatim; otherwise it is generated from the description.
    t.sql = def.sql ? def.sql : CreateTableSql(def);
    st_->objects.push_back(std::move(t));
    const std::size_t ti = st_->objects.size() - 1;

    // Automatic indices, in the order the constraints appear.
    auto addAuto = [&](const std::vector<std::string> &cols) {
        // Automatic indices are named "(T autoindex N)", where N counts the table's live indices
        // plus one. This gives 1, 2, ... in constraint order.
        std::string name = "(" + def.name + " autoindex " + std::to_string(st_->IndexCount(ti) + 1) + ")";
        st_->AddIndex(ti, name, cols, true, std::nullopt);
    };
    for (std::size_t i = 0; i < def.columns.size(); ++i) {
        auto &c = def.columns[i];
        // A column-level PRIMARY KEY gets an index unless it is the row id. UNIQUE gets one even
        // on the row-id column.
        if (c.primaryKey && static_cast<int>(i) != ipkCol) addAuto({c.name});
        if (c.unique) addAuto({c.name});
    }
    for (auto &k : def.constraints) {
        // A table-level PRIMARY KEY is skipped only when it made the row id. That can only happen
        // when it names the table's sole key column.
        if (k.kind == TableConstraint::kPrimaryKey && ipkCol >= 0) continue;
        addAuto(k.columns);
    }
}

void Database::CreateIndex(IndexDef def) {
    // Throws if the table does not exist, before any SQL is built.
    std::size_t ti = st_->FindTable(def.table);
    // Generated SQL uses the table's stored spelling, not the spelling passed in def.table.
    std::string sql = def.sql
                          ? *def.sql
                          : std::string("CREATE ") + (def.unique ? "UNIQUE " : "") + "INDEX " + QuoteName(def.name) +
                                " ON " + QuoteName(st_->objects[ti].name) + "(" + JoinNames(def.columns) + ")";
    st_->AddIndex(ti, def.name, def.columns, false, sql);
}

void Database::CreateView(const std::string &name, const std::string &sql) {
    Object v;
    v.kind = Object::kView;
    v.name = v.tblName = name;
    v.sql = sql;
    st_->objects.push_back(std::move(v));
}

void Database::CreateTrigger(const std::string &name, const std::string &table, const std::string &sql) {
    Object v;
    v.kind = Object::kTrigger;
    v.name = name;
    v.tblName = table;
    v.sql = sql;
    st_->objects.push_back(std::move(v));
}

// Raw rows bypass the description. Their schema record uses the given fields as they are, and they
// have no tree.
void Database::AddMasterRow(MasterRow row) {
    Object r;
    r.kind = Object::kRaw;
    r.rawRow = std::move(row);
    st_->objects.push_back(std::move(r));
}

// Returns the row id used. The record stores every column except the row-id column, which becomes
// NULL.
std::int32_t Database::Insert(const std::string &table, Row row, std::optional<std::int32_t> rowid) {
    Object &t = st_->objects[st_->FindTable(table)];
    if (row.size() != t.cols.size()) throw std::invalid_argument("sqlite2w: wrong number of values for " + table);
    // Follows the largest id among live and deleted rows, so a deleted id is not handed out again.
    // If there are no ids, or all are negative, the result is 1.
    auto nextId = [&]() -> std::int32_t {
        std::int32_t m = 0;
        if (!t.rows.empty()) m = std::max(m, t.rows.rbegin()->first);
        if (!t.deleted.empty()) m = std::max(m, t.deleted.rbegin()->first);
        return m + 1;
    };
    std::int32_t id;
    // A non-NULL INTEGER PRIMARY KEY value decides the id, and an explicit rowid argument is then
    // ignored.
    if (t.ipk >= 0 && !row[t.ipk].IsNull()) {
        std::string txt(row[t.ipk].Stored().c_str());
        // The stored text is parsed up to its NUL. std::stoll throws on text that does not start
        // with a number, and the result is narrowed to 32 bits.
        id = static_cast<std::int32_t>(std::stoll(txt));
    } else {
        id = rowid ? *rowid : nextId();
    }
    // Cleared after the id is taken, because the row id already holds the value.
    if (t.ipk >= 0) row[t.ipk] = Value();
    std::vector<const std::string *> fields;
    for (auto &v : row) fields.push_back(v.IsNull() ? nullptr : &v.Stored());
    // Re-inserting a deleted id brings it back as a live row. Inserting an existing live id
    // replaces its record.
    t.deleted.erase(id);
    t.rows[id] = EncodeRecord(fields);
    return id;
}

// Throws for an id that is not live, including one that was already deleted.
void Database::DeleteRow(const std::string &table, std::int32_t rowid) {
    Object &t = st_->objects[st_->FindTable(table)];
    auto it = t.rows.find(rowid);
    if (it == t.rows.end()) throw std::invalid_argument("sqlite2w: no such row");
    // The record moves to deleted, so the pre-delete tree can still be laid out from it.
    t.deleted[rowid] = std::move(it->second);
    t.rows.erase(it);
}

// Indices on the table are marked dropped too, so their pages are freed along with the table's.
void Database::DropTable(const std::string &name) {
    std::size_t ti = st_->FindTable(name);
    for (auto &o : st_->objects)
        if (o.kind == Object::kIndex && o.tableObj == ti) o.dropped = true;
    st_->objects[ti].dropped = true;
}

// Only live indices are found, so dropping the same index twice throws.
void Database::DropIndex(const std::string &name) { st_->objects[st_->FindIndex(name)].dropped = true; }

// The table row is kept. Only its entry in this index is left out of the layout.
void Database::OmitIndexEntry(const std::string &index, std::int32_t rowid) {
    st_->objects[st_->FindIndex(index)].omitted.insert(rowid);
}

// The override replaces the rootpage field that SchemaRecord would otherwise derive from the
// assigned root page.
void Database::SetRootpageText(const std::string &object, std::optional<std::string> text) {
    st_->objects[st_->FindObject(object)].rootpageOverride = std::move(text);
}

void Database::SetSqlText(const std::string &object, std::optional<std::string> text) {
    st_->objects[st_->FindObject(object)].sql = std::move(text);
}

// ---------------------------------------------------------------------------
// Layout

namespace {

// One cell to lay out: its key and, for table rows, its record.
struct Entry {
    std::string key;
    // A view into the record held by the Object, so the Object must outlive the layout.
    std::string_view data;
    std::int32_t rowid = 0;
};

// Holds the growing file image and lays out trees into it. Pages are numbered from 1 and allocated
// by Fresh in increasing order.
class Builder {
public:
    // keepMap decides whether page and cell maps are recorded for the returned TreeInfo.
    Builder(const Options &o, bool keepMap) : opts(o), keepMap(keepMap) { endian.big = o.byteOrder == ByteOrder::Big; }

    // Allocates the next page number and grows the file with zeros to cover it. The resize can
    // move the buffer, so earlier Page pointers become invalid.
    std::uint32_t Fresh() {
        std::uint32_t p = ++last;
        if (file.size() < std::size_t{p} * kPageSize) file.resize(std::size_t{p} * kPageSize);
        return p;
    }
    // No bounds check: the page must already have been allocated by Fresh.
    std::uint8_t *Page(std::uint32_t p) { return file.data() + std::size_t{p - 1} * kPageSize; }

    // Lays out a tree of sorted entries under `root`. Non-root pages come
    // from `alloc`. Returns every page the tree uses (root first).
    template <class Alloc>
    std::vector<std::uint32_t> Tree(const std::vector<Entry> &entries, std::uint32_t root, Alloc alloc,
                                    TreeInfo *info) {
        // The root comes first, so BuildTrees can treat pool[0] as the root when reusing pages.
        std::vector<std::uint32_t> used{root};
        std::map<std::uint32_t, PageInfo> pages;
        std::vector<Item> items;
        items.reserve(entries.size());
        // Leaf items have no left child.
        for (std::uint32_t i = 0; i < entries.size(); ++i) items.push_back({i, 0});
        // The last page of the level below, which becomes the right child of the last page written
        // at the next level up. It is 0 while leaves are written.
        std::uint32_t tail = 0;
        // Level by level from the leaves up, until one page holds a level.
        for (;;) {
            std::vector<std::vector<Item>> groups;
            std::vector<Item> seps;
            SplitLevel(entries, items, groups, seps);
            // No entries at all also gives one empty group, so the root becomes an empty leaf with
            // no right child.
            if (groups.size() == 1) {
                WritePage(root, groups[0], tail, entries, alloc, used, pages);
                break;
            }
            // Each separator moves up with the page before it as its left child. The next pass
            // splits those separators in turn.
            items = WriteLevel(entries, groups, seps, tail, alloc, used, pages);
        }
        // A null info is passed for layouts whose pages are only freed or reused.
        if (info) {
            info->root = root;
            if (keepMap) RecordMap(root, pages, *info);
        }
        return used;
    }

    const Options &opts;
    bool keepMap;
    Endian endian;
    Bytes file;
    std::uint32_t last = 0;

private:
    // An entry on a level of the tree being laid out, with its left child.
    struct Item {
        std::uint32_t entry;
        std::uint32_t left;
    };

    // Same size rule as CellSize, applied to the key plus data length.
    std::uint32_t SizeOf(const std::vector<Entry> &entries, const Item &it) const {
        return CellSize(std::uint64_t{entries[it.entry].key.size()} + entries[it.entry].data.size());
    }

    // Splits a level into groups (pages) separated by single items (which go
    // one level up), each group filled up to the page fill.
    void SplitLevel(const std::vector<Entry> &entries, const std::vector<Item> &items,
                    std::vector<std::vector<Item>> &groups, std::vector<Item> &seps) const {
        // groups always ends with one more element than seps, because each separator is followed
        // by a new group.
        groups.assign(1, {});
        std::uint32_t fill = 0;
        for (std::size_t i = 0; i < items.size(); ++i) {
            const std::uint32_t s = SizeOf(entries, items[i]);
            auto &g = groups.back();
            // A full group ends here. An item that would push the fill past pageFill becomes a
            // separator, unless it is the last one. An item alone in an empty group is kept even
            // if it exceeds the fill. Example with pageFill 600 and items of size 200: items 0 to
            // 2 fill exactly 600, item 3 becomes a separator, and items 4 to 6 form the second
            // group.
            if (!g.empty() && fill + s > opts.pageFill) {
                // A separator needs a group after it, so the last item cannot become one.
                if (i + 1 == items.size()) {
                    // The group's own last item moves up as separator, and the last item starts a
                    // new group by itself.
                    if (g.size() >= 2) {
                        seps.push_back(g.back());
                        g.pop_back();
                        groups.push_back({items[i]});
                        fill = s;
                    } else {
                        // A group of one cannot spare a separator, so the last item joins it and
                        // the fill goes beyond pageFill.
                        g.push_back(items[i]);
                        fill += s;
                    }
                    continue;
                }
                // Separators do not count toward any group's fill.
                seps.push_back(items[i]);
                groups.emplace_back();
                fill = 0;
                continue;
            }
            g.push_back(items[i]);
            fill += s;
        }
    }

    // Writes the pages of a level; returns the level above: each separator
    // with the page before it as its left child (`tail`: the last page, the
    // right child above).
    template <class Alloc>
    std::vector<Item> WriteLevel(const std::vector<Entry> &entries, const std::vector<std::vector<Item>> &groups,
                                 const std::vector<Item> &seps, std::uint32_t &tail, Alloc &alloc,
                                 std::vector<std::uint32_t> &used, std::map<std::uint32_t, PageInfo> &pages) {
        // up holds one item per separator, so the level above has one item fewer than this level
        // has pages.
        std::vector<Item> up;
        for (std::size_t j = 0; j < groups.size(); ++j) {
            std::uint32_t pg = alloc();
            used.push_back(pg);
            // A page's right child is the left child of the separator that follows it, which is
            // the child page just after its last cell. The last page takes tail instead.
            std::uint32_t right = j + 1 < groups.size() ? seps[j].left : tail;
            WritePage(pg, groups[j], right, entries, alloc, used, pages);
            // The separator between groups j and j+1 goes up with group j's page as its left
            // child.
            if (j + 1 < groups.size()) up.push_back({seps[j].entry, pg});
            else tail = pg;
        }
        return up;
    }

    // The map of the tree's pages, depth-first, parents first.
    static void RecordMap(std::uint32_t root, std::map<std::uint32_t, PageInfo> &pages, TreeInfo &info) {
        // Depth-first from the root, with a parent recorded before its children. Children are
        // pushed in reverse so that the leftmost child is visited first.
        std::vector<std::pair<std::uint32_t, int>> stack{{root, 0}};
        while (!stack.empty()) {
            auto [p, d] = stack.back();
            stack.pop_back();
            auto it = pages.find(p);
            // Pages are only in the map when keepMap is set. With no entries for the tree, nothing
            // is recorded.
            if (it == pages.end()) continue;
            PageInfo pi = std::move(it->second);
            pi.depth = d;
            std::vector<std::uint32_t> kids;
            for (auto &c : pi.cells)
                if (c.leftChild) kids.push_back(c.leftChild);
            if (pi.rightChild) kids.push_back(pi.rightChild);
            // The right child is the last child pushed in reverse, so it is visited after all the
            // left children.
            for (auto k = kids.rbegin(); k != kids.rend(); ++k) stack.push_back({*k, d + 1});
            info.pages.push_back(std::move(pi));
        }
    }

    // Copies n payload bytes (key, then data) from payload offset `at`.
    static void CopyPayload(const Entry &e, std::uint64_t at, std::uint64_t n, std::uint8_t *dst) {
        // The payload is the key bytes followed by the data bytes. A copy that starts inside the
        // key continues into the data on the next loop pass.
        const std::uint64_t k = e.key.size();
        while (n) {
            if (at < k) {
                std::uint64_t m = std::min(n, k - at);
                std::memcpy(dst, e.key.data() + at, m);
                dst += m;
                at += m;
                n -= m;
            } else {
                std::uint64_t m = n;
                std::memcpy(dst, e.data.data() + (at - k), m);
                dst += m;
                at += m;
                n -= m;
            }
        }
    }

    // Writes a page of a tree: its cells in key order from the header on,
    // then the free blocks.
    template <class Alloc>
    void WritePage(std::uint32_t pg, const std::vector<Item> &cells, std::uint32_t right,
                   const std::vector<Entry> &entries, Alloc &alloc, std::vector<std::uint32_t> &used,
                   std::map<std::uint32_t, PageInfo> &pages) {
        // This pointer is only used before WriteCell, which can grow the file. The page is fetched
        // again for the free blocks.
        std::uint8_t *p = Page(pg);
        std::memset(p, 0, kPageSize);
        // The header's right-child field is written even for a leaf, as 0.
        endian.U32(p + kHdrRightChild, right);
        PageInfo info;
        info.pgno = pg;
        info.rightChild = right;
        std::uint32_t total = 0;
        for (auto &c : cells) total += SizeOf(entries, c);
        // Space left for the optional 4-byte free blocks between cells.
        std::uint32_t spare = kUsable - total;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> blocks; // offset, size
        std::uint32_t off = kPageHeader;
        std::uint32_t prev = 0;
        for (std::size_t i = 0; i < cells.size(); ++i) {
            const Entry &e = entries[cells[i].entry];
            CellInfo ci = WriteCell(pg, off, prev, cells[i].left, e, alloc, used);
            prev = off;
            if (keepMap) {
                ci.key.assign(e.key.begin(), e.key.end());
                info.cells.push_back(std::move(ci));
            }
            off += SizeOf(entries, cells[i]);
            // Scatter mode puts a 4-byte free block after every even-numbered cell that has a
            // following cell, while at least 8 spare bytes remain.
            if (opts.scatterFreeBlocks && i % 2 == 0 && i + 1 < cells.size() && spare >= 8) {
                blocks.push_back({off, 4});
                off += 4;
                spare -= 4;
            }
        }
        // The rest of the page after the last cell becomes one free block, unless the cells end
        // exactly at the page end.
        if (off < kPageSize) blocks.push_back({off, kPageSize - off});
        WriteFreeBlocks(Page(pg), blocks);
        // Stored by page number for RecordMap.
        if (keepMap) pages[pg] = std::move(info);
    }

    // Writes the cell of `e` at `off` of page `pg`, links it after the cell at
    // `prev` (0: first), and its overflow chain from `alloc`.
    template <class Alloc>
    CellInfo WriteCell(std::uint32_t pg, std::uint32_t off, std::uint32_t prev, std::uint32_t left, const Entry &e,
                       Alloc &alloc, std::vector<std::uint32_t> &used) {
        // Key and data sizes each have 24 bits in the cell. For example, a key of 70000 bytes
        // stores 4464 in the low 16 bits and 1 in the high byte.
        const std::uint64_t k = e.key.size(), d = e.data.size(), pay = k + d;
        std::uint8_t *p = Page(pg);
        std::uint8_t *c = p + off;
        endian.U32(c + kCellLeftChild, left);
        // Sizes of 2^24 or more lose their high bits here.
        endian.U16(c + kCellKeyLo, static_cast<std::uint32_t>(k & 0xFFFF));
        c[kCellKeyHi] = static_cast<std::uint8_t>(k >> 16);
        c[kCellDataHi] = static_cast<std::uint8_t>(d >> 16);
        endian.U16(c + kCellDataLo, static_cast<std::uint32_t>(d & 0xFFFF));
        // Cells are chained in write order, which is key order. The first cell's offset goes in
        // the page header.
        if (prev) endian.U16(p + prev + kCellNext, off);
        else endian.U16(p + kHdrFirstCell, off);
        CellInfo ci;
        ci.offset = static_cast<std::uint16_t>(off);
        ci.leftChild = left;
        ci.dataSize = static_cast<std::uint32_t>(d);
        ci.rowid = e.rowid;
        // Payload: key then data, the first 236 bytes in the cell.
        const std::uint64_t local = std::min<std::uint64_t>(pay, kMaxLocal);
        CopyPayload(e, 0, local, c + kCellHeader);
        // alloc() may grow the file, so positions rather than pointers here.
        std::uint64_t done = local;
        // Only reached when the payload exceeds the local part. The link starts at the cell's
        // overflow pointer and then moves to each overflow page's next field.
        std::size_t link = std::size_t{pg - 1} * kPageSize + off + kCellOverflowPtr;
        // Each overflow page is zeroed before use, so the last page's next field stays 0 and ends
        // the chain.
        while (done < pay) {
            std::uint32_t op = alloc();
            used.push_back(op);
            ci.overflow.push_back(op);
            endian.U32(file.data() + link, op);
            std::uint8_t *o = Page(op);
            std::memset(o, 0, kPageSize);
            std::uint64_t n = std::min<std::uint64_t>(kOverflowData, pay - done);
            CopyPayload(e, done, n, o + kOvflData);
            done += n;
            // The position of this page's next field, to be filled in if more payload follows.
            link = std::size_t{op - 1} * kPageSize + kOvflNext;
        }
        return ci;
    }

    // The page's free blocks, chained in order from the page header.
    void WriteFreeBlocks(std::uint8_t *p, const std::vector<std::pair<std::uint32_t, std::uint32_t>> &blocks) {
        // Each block records its size and the offset of the next block, or 0 for the last one.
        for (std::size_t b = 0; b < blocks.size(); ++b) {
            std::uint8_t *f = p + blocks[b].first;
            endian.U16(f + kFreeSize, blocks[b].second);
            endian.U16(f + kFreeNext, b + 1 < blocks.size() ? blocks[b + 1].first : 0);
        }
        // With no blocks, the header's first-free field keeps the 0 from the page clear.
        if (!blocks.empty()) endian.U16(p + kHdrFirstFree, blocks[0].first);
    }
};

// Root pages in creation order, except that a table's automatic indices
// take theirs just before the table's own (as the engine's writer does).
std::vector<std::uint32_t> AssignRoots(const std::vector<Object> &objs, Builder &b) {
    // Build has already taken pages 1 and 2, so the first root is 3. For a table whose two
    // automatic indices follow it, the indices get pages 3 and 4 and the table gets page 5. Views,
    // triggers and raw rows keep 0.
    std::vector<std::uint32_t> roots(objs.size(), 0);
    for (std::size_t i = 0; i < objs.size(); ++i) {
        // An automatic index already given a root by its table is skipped here.
        if (!objs[i].HasTree() || roots[i]) continue;
        // Stops at the first object that is not one of this table's automatic indices. CreateTable
        // places those directly after the table.
        if (objs[i].kind == Object::kTable)
            for (std::size_t j = i + 1; j < objs.size() && objs[j].automatic && objs[j].tableObj == i; ++j)
                roots[j] = b.Fresh();
        // Dropped objects get roots too, because their trees are laid out and then freed.
        roots[i] = b.Fresh();
    }
    return roots;
}

// The key of index `ix` (of table `t`) for the row `id` with record `rec`.
std::string IndexKey(const Object &ix, const Object &t, std::int32_t id, const std::string &rec, bool typed) {
    // Each column contributes a tag and a value. The tags 'a' for NULL, 'b' for a number and 'c'
    // for text make NULLs sort first and text last.
    std::string key;
    for (int c : ix.colIdx) {
        // The row-id column is NULL in the record, so its value comes from the row id itself.
        if (c == t.ipk) {
            if (typed && t.cols[c].textClass) {
                key += 'c';
                key += std::to_string(id);
                key += '\0';
            } else {
                key += 'b';
                key += SortableNumber(static_cast<double>(id));
                key += '\0';
            }
            continue;
        }
        auto v = RecordField(rec, static_cast<std::size_t>(c));
        if (!v) {
            // NULL is the tag 'a' followed by a NUL byte.
            key += 'a';
            key += '\0';
        } else if (!(typed && t.cols[c].textClass) && LooksNumeric(*v)) {
            key += 'b';
            key += SortableNumber(TextToNumber(*v));
            key += '\0';
        } else {
            // Text is copied with its stored NUL and no extra terminator is added.
            key += 'c';
            key += *v;
        }
    }
    // The row key is appended last, so the keys are unique per row and entries with equal values
    // sort by row id.
    return key + RowKeyStr(id);
}

// The entries of index `ix` (of table `t`) for the rows, and the rows of
// `more` when given, sorted by key.
std::vector<Entry> IndexEntries(const Object &ix, const Object &t, const std::map<std::int32_t, std::string> &rows,
                                const std::map<std::int32_t, std::string> *more, bool typed) {
    // Index entries carry no data, only keys.
    std::vector<Entry> es;
    auto add = [&](std::int32_t id, const std::string &rec) {
        // Omitted rows are skipped in both live and deleted rows.
        if (ix.omitted.count(id)) return;
        Entry e;
        e.rowid = id;
        e.key = IndexKey(ix, t, id, rec, typed);
        es.push_back(std::move(e));
    };
    for (auto &[id, rec] : rows) add(id, rec);
    if (more)
        for (auto &[id, rec] : *more) add(id, rec);
    // std::string comparison uses char_traits<char>, which compares as unsigned char, so keys sort
    // by raw bytes.
    std::sort(es.begin(), es.end(), [](const Entry &a, const Entry &b2) { return a.key < b2.key; });
    return es;
}

// The entries of a table's tree: its rows, and the rows of `more` when
// given, by row id.
std::vector<Entry> TableEntries(const std::map<std::int32_t, std::string> &rows,
                                const std::map<std::int32_t, std::string> *more) {
    // The std::map ordering is ascending signed row id, which matches the byte order of RowKeyStr
    // keys, so no sort is needed.
    std::vector<Entry> es;
    es.reserve(rows.size() + (more ? more->size() : 0));
    // Without deleted rows, the entries come straight from the live map.
    if (!more) {
        for (auto &[id, rec] : rows) es.push_back({RowKeyStr(id), rec, id});
    } else {
        // Merges live and deleted rows into one ascending order by id.
        std::map<std::int32_t, const std::string *> all;
        for (auto &[id, rec] : rows) all[id] = &rec;
        for (auto &[id, rec] : *more) all[id] = &rec;
        for (auto &[id, rec] : all) es.push_back({RowKeyStr(id), *rec, id});
    }
    return es;
}

// Lays out the tree of every table and index. The pages of dropped trees,
// and those a tree had before rows were deleted and no longer needs, go to
// `freed`.
void BuildTrees(const std::vector<Object> &objs, const std::vector<std::uint32_t> &roots, bool typed, Builder &b,
                std::vector<TreeInfo> &infos, std::vector<std::uint32_t> &freed) {
    // Trees are laid out in object order. The non-root pages of each tree come after everything
    // laid out before it.
    for (std::size_t i = 0; i < objs.size(); ++i) {
        const Object &ob = objs[i];
        if (!ob.HasTree()) continue;
        // An index looks at its table's rows, so deletes from the table also change the index's
        // tree.
        const Object &tab = ob.kind == Object::kTable ? ob : objs[ob.tableObj];
        // Any delete from the table means the tree is laid out twice: once as it was before the
        // deletes and once as it is now.
        const bool hadDeletes = !tab.deleted.empty();
        // The tree as it was before the deletes, or as it is.
        auto entriesOf = [&](bool before) {
            const auto *more = before ? &tab.deleted : nullptr;
            return ob.kind == Object::kTable ? TableEntries(tab.rows, more)
                                             : IndexEntries(ob, tab, tab.rows, more, typed);
        };
        auto fresh = [&] { return b.Fresh(); };
        TreeInfo &info = infos[i];
        info.name = ob.name;
        info.table = ob.tblName;
        // A dropped tree is laid out with all its rows, deleted ones included. Then every page it
        // used, root included, is freed.
        if (ob.dropped) {
            auto es = entriesOf(true);
            auto used = b.Tree(es, roots[i], fresh, nullptr);
            freed.insert(freed.end(), used.begin(), used.end());
        } else if (hadDeletes) {
            // This first layout only fixes which pages the old tree occupied. The second layout
            // overwrites them.
            auto before = entriesOf(true);
            auto pool = b.Tree(before, roots[i], fresh, nullptr);
            // The root is shared by both layouts, so reuse starts at the first non-root page.
            std::size_t next = 1; // pool[0] is the root
            // Pages of the old tree are reused in the order they were allocated. When the pool
            // runs out, fresh pages are added at the end.
            auto reuse = [&] { return next < pool.size() ? pool[next++] : b.Fresh(); };
            auto after = entriesOf(false);
            b.Tree(after, roots[i], reuse, &info);
            // Pool pages the new tree did not need are freed. Their content from the earlier
            // layout stays, unless BuildFreelist makes them trunk pages.
            freed.insert(freed.end(), pool.begin() + static_cast<std::ptrdiff_t>(std::min(next, pool.size())),
                         pool.end());
        } else {
            // The usual case: one layout with fresh pages.
            auto es = entriesOf(false);
            b.Tree(es, roots[i], fresh, &info);
        }
    }
}

// The schema table's row of an object (nullopt fields are NULL).
std::string SchemaRecord(const Object &ob, std::uint32_t root) {
    // NULL fields stay nullopt. Every present field gets a terminating NUL, like stored values.
    std::optional<std::string> type, name, tbl, rootpage, sql;
    if (ob.kind == Object::kRaw) {
        type = ob.rawRow.type;
        name = ob.rawRow.name;
        tbl = ob.rawRow.tblName;
        rootpage = ob.rawRow.rootpage;
        sql = ob.rawRow.sql;
    } else {
        // Indexed by the Kind enum, so this order must match that enum.
        static const char *kinds[] = {"table", "index", "view", "trigger", ""};
        type = kinds[ob.kind];
        name = ob.name;
        tbl = ob.tblName;
        rootpage = std::to_string(root);
        sql = ob.sql;
    }
    // An override applies to raw rows as well as described objects.
    if (ob.rootpageOverride) rootpage = *ob.rootpageOverride;
    auto z = [](std::optional<std::string> &s) {
        if (s) *s += '\0';
    };
    z(type), z(name), z(tbl), z(rootpage), z(sql);
    std::vector<const std::string *> f{type ? &*type : nullptr, name ? &*name : nullptr, tbl ? &*tbl : nullptr,
                                       rootpage ? &*rootpage : nullptr, sql ? &*sql : nullptr};
    return EncodeRecord(f);
}

// The schema table's tree (rooted at page 2): a row for every object not
// dropped, in creation order.
TreeInfo BuildSchemaTable(const std::vector<Object> &objs, const std::vector<std::uint32_t> &roots, Builder &b) {
    // Dropped objects get no schema row.
    std::vector<std::string> records;
    std::vector<std::int32_t> ids;
    for (std::size_t i = 0; i < objs.size(); ++i) {
        if (objs[i].dropped) continue;
        records.push_back(SchemaRecord(objs[i], roots[i]));
        // Schema row ids are positions in objects plus one, so a dropped object leaves a gap.
        // Objects 0 to 3 with object 1 dropped give ids 1, 3 and 4.
        ids.push_back(static_cast<std::int32_t>(i + 1));
    }
    std::vector<Entry> es;
    for (std::size_t i = 0; i < records.size(); ++i) es.push_back({RowKeyStr(ids[i]), records[i], ids[i]});
    TreeInfo info;
    info.name = info.table = "sqlite_master";
    // Built after every object tree, so any non-root schema pages come after all tree pages.
    b.Tree(
        es, kSchemaRoot, [&] { return b.Fresh(); }, &info);
    return info;
}

// The freelist: a freed page joins the first trunk while it has room,
// otherwise it becomes the new first trunk. Returns the first trunk (0:
// none).
std::uint32_t BuildFreelist(const std::vector<std::uint32_t> &freed, Builder &b, Image &img) {
    // Each pair is a trunk page and its leaf pages. A freed page becomes a leaf while the newest
    // trunk has fewer than kTrunkSlots leaves; otherwise it starts a new trunk.
    std::vector<std::pair<std::uint32_t, std::vector<std::uint32_t>>> trunks; // back = first trunk
    for (std::uint32_t p : freed) {
        // Freed pages are taken in the order they were freed. For example, with p1, p2, ... and
        // kTrunkSlots leaves per trunk, p1 is a trunk and the next kTrunkSlots pages are its
        // leaves before a new trunk begins.
        if (!trunks.empty() && trunks.back().second.size() < kTrunkSlots) trunks.back().second.push_back(p);
        else trunks.push_back({p, {}});
    }
    for (std::size_t t = 0; t < trunks.size(); ++t) {
        std::uint8_t *p = b.Page(trunks[t].first);
        std::memset(p, 0, kPageSize);
        // Each trunk points to the trunk built before it, so the chain runs from the newest trunk
        // back to the oldest. Only trunk pages are rewritten; leaf pages keep their content.
        b.endian.U32(p + kTrunkNext, t ? trunks[t - 1].first : 0);
        b.endian.U32(p + kTrunkCount, static_cast<std::uint32_t>(trunks[t].second.size()));
        for (std::size_t k = 0; k < trunks[t].second.size(); ++k)
            b.endian.U32(p + kTrunkLeaves + 4 * k, trunks[t].second[k]);
    }
    // Trunks and leaves are reported in chain order, starting from the first trunk.
    for (auto t = trunks.rbegin(); t != trunks.rend(); ++t) {
        img.freelistTrunks.push_back(t->first);
        img.freelistLeaves.insert(img.freelistLeaves.end(), t->second.begin(), t->second.end());
    }
    // The newest trunk heads the chain.
    return trunks.empty() ? 0 : trunks.back().first;
}

// Page 1: the magic text and integer, the freelist and the meta fields.
void WriteHeader(const Options &o, std::uint32_t firstTrunk, std::uint32_t freedPages, Builder &b) {
    // Written last, once the freelist head and the count of freed pages, trunks included, are
    // known.
    std::uint8_t *h = b.Page(1);
    std::memset(h, 0, kPageSize);
    std::memcpy(h, kMagicText, kMagicTextBytes);
    b.endian.U32(h + kMagicIntOffset, kMagicInt);
    b.endian.U32(h + kFreelistFirst, firstTrunk);
    b.endian.U32(h + kFreelistCount, freedPages);
    b.endian.U32(h + kSchemaCookie, o.schemaCookie);
    b.endian.U32(h + kFileFormat, o.fileFormat);
    b.endian.U32(h + kCacheSize, static_cast<std::uint32_t>(o.cacheSize));
    b.endian.U32(h + kSynchronous, o.synchronous);
    b.endian.U32(h + kTempStore, o.tempStore);
}

} // namespace

// Steps run in a fixed order: reserve pages 1 and 2, assign roots, lay out object trees, then the
// schema tree, then the freelist, then the header. The method is const and builds a new image each
// time.
Image Database::Build() const {
    const Options &o = opts_;
    Builder b(o, o.recordLayout);
    // Page 1 is reserved now and only written at the end, by WriteHeader.
    b.Fresh(); // page 1
    b.Fresh(); // page 2: sqlite_master
    const std::vector<Object> &objs = st_->objects;
    // Only the low byte of the file format decides the key encoding, and 0 counts as 4.
    int format = static_cast<int>(o.fileFormat & 0xFF);
    if (format == 0) format = 4;
    // Formats 4 and above store text-class columns as text in index keys, even when the text looks
    // numeric.
    const bool typed = format >= 4;
    // All roots are assigned before any tree is laid out, so every root precedes all non-root
    // pages.
    const std::vector<std::uint32_t> roots = AssignRoots(objs, b);

    Image img;
    img.byteOrder = o.byteOrder;
    std::vector<std::uint32_t> freed;
    std::vector<TreeInfo> infos(objs.size());
    // Non-root pages and freed pages are collected while the trees are laid out.
    BuildTrees(objs, roots, typed, b, infos, freed);
    // The schema tree comes first in img.trees, followed by the live trees in object order.
    img.trees.push_back(BuildSchemaTable(objs, roots, b));
    for (std::size_t i = 0; i < objs.size(); ++i)
        if (objs[i].HasTree() && !objs[i].dropped) img.trees.push_back(std::move(infos[i]));
    // The freelist must come after all layout, because it rewrites trunk pages.
    const std::uint32_t firstTrunk = BuildFreelist(freed, b, img);
    // The count covers every freed page, trunk pages included.
    WriteHeader(o, firstTrunk, static_cast<std::uint32_t>(freed.size()), b);
    img.bytes = std::move(b.file);
    return img;
}

// ---------------------------------------------------------------------------
// Image: lookups and damage

const PageInfo &TreeInfo::Page(std::uint32_t pgno) const {
    // Linear search among recorded pages. It throws when the page is not part of this tree or no
    // map was recorded.
    for (auto &p : pages)
        if (p.pgno == pgno) return p;
    throw std::out_of_range("sqlite2w: page " + std::to_string(pgno) + " not in tree " + name);
}

// Follows the first cell's left child down to the leftmost leaf. A page with no cells counts as a
// leaf.
const PageInfo &TreeInfo::Leaf() const {
    if (pages.empty()) throw std::out_of_range("sqlite2w: no layout recorded for " + name);
    std::uint32_t p = root;
    for (;;) {
        const PageInfo &pi = Page(p);
        // A left child of 0 marks a leaf.
        if (pi.cells.empty() || pi.cells[0].leftChild == 0) return pi;
        p = pi.cells[0].leftChild;
    }
}

// Case-insensitive, first match. The schema tree is named "sqlite_master".
const TreeInfo &Image::Tree(std::string_view name) const {
    for (auto &t : trees)
        if (SameName(t.name, name)) return t;
    throw std::out_of_range("sqlite2w: no tree " + std::string(name));
}

namespace {
// Searches every recorded cell in map order, parents before children, and returns the first cell
// carrying the row id. For an index, cells carry the table row id they point to.
std::pair<std::uint32_t, int> FindRowid(const TreeInfo &t, std::int32_t rowid) {
    for (auto &p : t.pages)
        for (std::size_t i = 0; i < p.cells.size(); ++i)
            if (p.cells[i].rowid == rowid) return {p.pgno, static_cast<int>(i)};
    throw std::out_of_range("sqlite2w: row " + std::to_string(rowid) + " not in " + t.name);
}
} // namespace

// Needs a recorded layout, because it searches the tree's map.
std::pair<std::uint32_t, int> Image::LocateRow(std::string_view table, std::int32_t rowid) const {
    return FindRowid(Tree(table), rowid);
}

// Uses the same search as LocateRow, applied to the index's tree.
std::pair<std::uint32_t, int> Image::LocateEntry(std::string_view index, std::int32_t rowid) const {
    return FindRowid(Tree(index), rowid);
}

// The image's stored byte order decides every read and write done by the accessors below.
static Endian EndianOf(ByteOrder o) {
    Endian e;
    e.big = o == ByteOrder::Big;
    return e;
}

// Converts a page and offset to a file position. Page 0 and any range that reaches past the end of
// the file are rejected.
static std::size_t At(const Image &img, std::uint32_t pgno, std::uint32_t off, std::size_t n) {
    std::size_t pos = std::size_t{pgno - 1} * kPageSize + off;
    // The pgno == 0 check matters because pgno - 1 wraps around for page 0.
    if (pgno == 0 || pos + n > img.bytes.size()) throw std::out_of_range("sqlite2w: offset outside the file");
    return pos;
}

// Every accessor goes through At, so out-of-range access throws instead of touching memory.
std::uint8_t Image::GetU8(std::uint32_t pgno, std::uint32_t off) const { return bytes[At(*this, pgno, off, 1)]; }
std::uint16_t Image::GetU16(std::uint32_t pgno, std::uint32_t off) const {
    return static_cast<std::uint16_t>(EndianOf(byteOrder).Get16(&bytes[At(*this, pgno, off, 2)]));
}
std::uint32_t Image::GetU32(std::uint32_t pgno, std::uint32_t off) const {
    return EndianOf(byteOrder).Get32(&bytes[At(*this, pgno, off, 4)]);
}
void Image::PutU8(std::uint32_t pgno, std::uint32_t off, std::uint8_t v) { bytes[At(*this, pgno, off, 1)] = v; }
void Image::PutU16(std::uint32_t pgno, std::uint32_t off, std::uint16_t v) {
    EndianOf(byteOrder).U16(&bytes[At(*this, pgno, off, 2)], v);
}
void Image::PutU32(std::uint32_t pgno, std::uint32_t off, std::uint32_t v) {
    EndianOf(byteOrder).U32(&bytes[At(*this, pgno, off, 4)], v);
}
void Image::PutBytes(std::uint32_t pgno, std::uint32_t off, std::string_view data) {
    if (data.empty()) return;
    std::memcpy(&bytes[At(*this, pgno, off, data.size())], data.data(), data.size());
}
void Image::PutBytes(std::uint32_t pgno, std::uint32_t off, const Bytes &data) {
    PutBytes(pgno, off, std::string_view(reinterpret_cast<const char *>(data.data()), data.size()));
}

// Writes the freelist head and count into the page 1 header. No trunk pages are written.
void Image::SetFreelist(std::uint32_t firstTrunk, std::uint32_t count) {
    PutU32(1, kFreelistFirst, firstTrunk);
    PutU32(1, kFreelistCount, count);
}
void Image::SetFileFormat(std::uint32_t v) { PutU32(1, kFileFormat, v); }

// Cells are numbered from 0 in chain order, starting from the header's first-cell offset.
std::uint16_t Image::CellOffset(std::uint32_t pgno, int cell) const {
    std::uint32_t o = GetU16(pgno, kHdrFirstCell);
    for (int i = 0; i < cell; ++i) {
        // A 0 link or an offset past kLastCellStart ends the walk, so a cell index beyond the
        // chain throws.
        if (o == 0 || o > kLastCellStart) throw std::out_of_range("sqlite2w: no such cell");
        o = GetU16(pgno, o + kCellNext);
    }
    if (o == 0 || o > kLastCellStart) throw std::out_of_range("sqlite2w: no such cell");
    return static_cast<std::uint16_t>(o);
}

void Image::SetRightChild(std::uint32_t pgno, std::uint32_t child) { PutU32(pgno, kHdrRightChild, child); }
void Image::SetLeftChild(std::uint32_t pgno, int cell, std::uint32_t child) {
    PutU32(pgno, CellOffset(pgno, cell) + kCellLeftChild, child);
}
void Image::SetOverflow(std::uint32_t pgno, int cell, std::uint32_t first) {
    PutU32(pgno, CellOffset(pgno, cell) + kCellOverflowPtr, first);
}
void Image::SetNextOverflow(std::uint32_t ovflPgno, std::uint32_t next) { PutU32(ovflPgno, kOvflNext, next); }

// The size of the cell at `off` of page `pgno`, from its header.
static std::uint32_t CellSizeAt(const Image &img, std::uint32_t pgno, std::uint32_t off) {
    // The sizes are reassembled from the low 16 bits and high byte, the same split WriteCell used,
    // and sized by the same rule.
    const std::uint32_t k = img.GetU16(pgno, off + kCellKeyLo) + 65536u * img.GetU8(pgno, off + kCellKeyHi);
    const std::uint32_t d = img.GetU16(pgno, off + kCellDataLo) + 65536u * img.GetU8(pgno, off + kCellDataHi);
    return CellSize(std::uint64_t{k} + d);
}

// The cell is unlinked from the chain and its space joins the page's free blocks. Its bytes are
// left in place, apart from the free-block size and next fields.
void Image::RemoveCell(std::uint32_t pgno, int cell) {
    const std::uint32_t off = CellOffset(pgno, cell);
    const std::uint32_t next = GetU16(pgno, off + kCellNext);
    // Removing the first cell updates the header; any other cell updates its predecessor's link.
    if (cell == 0) PutU16(pgno, kHdrFirstCell, static_cast<std::uint16_t>(next));
    else PutU16(pgno, CellOffset(pgno, cell - 1) + kCellNext, static_cast<std::uint16_t>(next));
    const std::uint32_t size = CellSizeAt(*this, pgno, off);
    // Collect the free blocks, add this one, merge neighbours, write them back.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> blocks;
    // The free chain is followed until it reaches 0 or an offset past kLastFreeStart.
    for (std::uint32_t f = GetU16(pgno, kHdrFirstFree); f != 0 && f <= kLastFreeStart; f = GetU16(pgno, f + kFreeNext))
        blocks.push_back({f, GetU16(pgno, f + kFreeSize)});
    blocks.push_back({off, size});
    // Blocks are sorted by offset, so that neighbours sit next to each other for merging.
    std::sort(blocks.begin(), blocks.end());
    std::vector<std::pair<std::uint32_t, std::uint32_t>> merged;
    // A block that starts where the previous one ends is merged into it. For example, a block at
    // 100 of size 20 and a removed cell at 120 of size 40 become one block at 100 of size 60.
    for (auto &bl : blocks) {
        if (!merged.empty() && merged.back().first + merged.back().second == bl.first)
            merged.back().second += bl.second;
        else merged.push_back(bl);
    }
    // merged is never empty, because it always contains the removed cell's block.
    PutU16(pgno, kHdrFirstFree, static_cast<std::uint16_t>(merged.front().first));
    for (std::size_t i = 0; i < merged.size(); ++i) {
        PutU16(pgno, merged[i].first + kFreeSize, static_cast<std::uint16_t>(merged[i].second));
        PutU16(pgno, merged[i].first + kFreeNext,
               static_cast<std::uint16_t>(i + 1 < merged.size() ? merged[i + 1].first : 0));
    }
}

void Image::RemoveIndexEntry(std::string_view index, std::int32_t rowid) {
    auto [pg, cell] = LocateEntry(index, rowid);
    RemoveCell(pg, cell);
}

// Exchanges the contents of two equal-sized cells while keeping their positions and chain links,
// so key order on the page changes.
void Image::SwapCells(std::uint32_t pgno, int a, int b) {
    const std::uint32_t oa = CellOffset(pgno, a), ob = CellOffset(pgno, b);
    const std::uint32_t sz = CellSizeAt(*this, pgno, oa);
    // Cells of different sizes cannot trade places within their slots.
    if (sz != CellSizeAt(*this, pgno, ob)) throw std::invalid_argument("sqlite2w: cells differ in size");
    std::uint8_t *base = bytes.data() + std::size_t{pgno - 1} * kPageSize;
    auto swapRange = [&](std::uint32_t from, std::uint32_t to) {
        for (std::uint32_t i = from; i < to; ++i) std::swap(base[oa + i], base[ob + i]);
    };
    // The next-cell link, at kCellNext, sits between the two ranges and is not swapped. Bytes
    // before kCellKeyLo are not swapped either.
    swapRange(kCellKeyLo, kCellNext); // the sizes, not the chain
    // From the key's high size byte to the end of the cell, payload included.
    swapRange(kCellKeyHi, sz);
}

// Only shrinks the image. A larger size throws.
void Image::TruncateBytes(std::size_t size) {
    if (size > bytes.size()) throw std::invalid_argument("sqlite2w: truncate beyond the end");
    bytes.resize(size);
}

// Content shorter than a page is padded with zeros.
std::uint32_t Image::AppendPage(const Bytes &content) {
    if (content.size() > kPageSize) throw std::invalid_argument("sqlite2w: page content too long");
    std::size_t start = bytes.size();
    bytes.resize(start + kPageSize, 0);
    std::copy(content.begin(), content.end(), bytes.begin() + static_cast<std::ptrdiff_t>(start));
    // The new last page number, 1-based. A file of 3 full pages returns 4.
    return static_cast<std::uint32_t>((start + kPageSize) / kPageSize);
}

// Returns a copy of one whole page. A page number outside the file throws through At.
Bytes Image::PageBytes(std::uint32_t pgno) const {
    std::size_t pos = At(*this, pgno, 0, kPageSize);
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(pos),
                 bytes.begin() + static_cast<std::ptrdiff_t>(pos + kPageSize));
}

// Truncates any existing file. Failure to open or to write throws.
static void WriteFile(const std::string &path, const Bytes &data) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (!f) throw std::runtime_error("sqlite2w: cannot write " + path);
    f.write(reinterpret_cast<const char *>(data.data()), static_cast<std::streamsize>(data.size()));
    if (!f) throw std::runtime_error("sqlite2w: cannot write " + path);
}

void Image::Save(const std::string &path) const { WriteFile(path, bytes); }

// ---------------------------------------------------------------------------
// Journals

Bytes Journal::Encode() const {
    // The 8 fixed header bytes come first, followed by three big-endian integers.
    std::string out = std::string("\xD9\xD5\x05\xF9\x20\xA1\x63\xD6", 8);
    // The record count is nrec when given; otherwise it is the number of records.
    PutBe32(out, nrec ? *nrec : static_cast<std::uint32_t>(records.size()));
    PutBe32(out, seed);
    PutBe32(out, dbPages);
    for (auto &r : records) {
        PutBe32(out, r.pgno);
        Bytes page = r.page;
        // Each page is padded with zeros or cut to exactly one page.
        page.resize(kPageSize, 0);
        out.append(reinterpret_cast<const char *>(page.data()), kPageSize);
        // The default checksum is seed + pgno, which wraps modulo 2^32.
        PutBe32(out, r.checksum ? *r.checksum : seed + r.pgno);
    }
    return Bytes(out.begin(), out.end());
}

// Makes a record for each page of the original that differs in now or is missing from it. Pages
// that exist only in now get no record.
Journal Journal::Restoring(const Bytes &original, const Bytes &now) {
    Journal j;
    // Only whole pages of the original are counted.
    j.dbPages = static_cast<std::uint32_t>(original.size() / kPageSize);
    for (std::uint32_t p = 1; p <= j.dbPages; ++p) {
        const std::size_t pos = std::size_t{p - 1} * kPageSize;
        // A page past the end of now counts as changed.
        const bool same =
            now.size() >= pos + kPageSize && std::equal(original.begin() + static_cast<std::ptrdiff_t>(pos),
                                                        original.begin() + static_cast<std::ptrdiff_t>(pos + kPageSize),
                                                        now.begin() + static_cast<std::ptrdiff_t>(pos));
        if (same) continue;
        JournalRecord r;
        r.pgno = p;
        r.page.assign(original.begin() + static_cast<std::ptrdiff_t>(pos),
                      original.begin() + static_cast<std::ptrdiff_t>(pos + kPageSize));
        j.records.push_back(std::move(r));
    }
    return j;
}

// The journal's path is the database path with "-journal" appended.
void WriteJournal(const std::string &dbPath, const Bytes &content) { WriteFile(dbPath + "-journal", content); }

// Deterministic bytes for a given seed and size. Each byte is the low 8 bits of a 64-bit state
// that is advanced by a fixed step and then mixed with shifts and multiplies.
Bytes PseudoRandomBytes(std::size_t size, std::uint64_t seed) {
    Bytes out(size);
    std::uint64_t s = seed;
    for (std::size_t i = 0; i < size; ++i) {
        s += 0x9E3779B97F4A7C15ull;
        std::uint64_t z = s;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        out[i] = static_cast<std::uint8_t>(z);
    }
    return out;
}

} // namespace sqlite2w
