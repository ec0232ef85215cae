// The description of a database: tables, indices, views, triggers, raw
// schema rows and their rows, with the SQL text the schema table holds.
#include "writer_parts.h"

#include <algorithm>
#include <stdexcept>

namespace sqlite2w {

using namespace layout;

namespace {

// Returns the name bare when it is plain and not a keyword, else wraps it in double quotes with
// each inner quote doubled: `order` gives `"order"`, `9lives` gives `"9lives"`, `a"b` gives
// `"a""b"`, and an empty name gives `""`.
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
    // An empty name or one starting with a digit is never plain.
    bool plain = !name.empty() && !(name[0] >= '0' && name[0] <= '9');
    for (char ch : name) {
        auto c = static_cast<unsigned char>(ch);
        // Bytes of 0x80 and up count as name characters, so non-ASCII names can stay unquoted.
        if (!(c >= 0x80 || c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
            plain = false;
    }
    // Keywords are matched after Lower is applied to each character, which is why the set holds
    // lower-case words.
    std::string low;
    for (char c : name) low += Lower(c);
    if (plain && !kKeywords.count(low)) return name;
    std::string q = "\"";
    for (char c : name) {
        q += c;
        if (c == '"') q += '"';
    }
    return q + "\"";
}

// Quotes each name as needed and separates them with ", "; an empty list gives an empty string.
std::string JoinNames(const std::vector<std::string> &cols) {
    std::string s;
    for (std::size_t i = 0; i < cols.size(); ++i) s += (i ? ", " : "") + QuoteName(cols[i]);
    return s;
}

// Drops spaces and the characters \t through \r and upper-cases only ASCII a-z, so " integer " and
// "Integer" both become "INTEGER".
std::string SqueezeUpper(std::string_view t) {
    std::string s;
    for (char c : t)
        if (!(c == ' ' || (c >= '\t' && c <= '\r'))) s += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    return s;
}

} // namespace

// The range check runs on every construction; a pageFill below twice kOverflowCellSize or above
// kUsable throws std::invalid_argument.
Database::Database(Options options) : opts_(options), st_(std::make_unique<State>()) {
    if (opts_.pageFill < 2 * kOverflowCellSize || opts_.pageFill > kUsable)
        throw std::invalid_argument("sqlite2w: page_fill must be 504..1016");
}
// Copies build their own State from the source's, so a copy can be changed without touching the
// original.
Database::Database(const Database &o) : opts_(o.opts_), st_(std::make_unique<State>(*o.st_)) {}
Database &Database::operator=(const Database &o) {
    if (this != &o) {
        opts_ = o.opts_;
        st_ = std::make_unique<State>(*o.st_);
    }
    return *this;
}
// A moved-from Database holds a null st_, so it may only be assigned to or destroyed.
Database::Database(Database &&) noexcept = default;
Database &Database::operator=(Database &&) noexcept = default;
Database::~Database() = default;

namespace {

// The columns as the engine classes them (a COLLATE name, else the type).
std::vector<ColumnInfo> ColumnsOf(const TableDef &def) {
    // A COLLATE name decides the text class when present; otherwise the declared type does, and an
    // empty type counts as not text.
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
    // Gathers key names from column flags and PRIMARY KEY constraints together. A column is
    // returned only when exactly one name is gathered and its type squeezes to exactly "INTEGER":
    // two key columns, or a type of "INT", give -1.
    std::vector<std::string> pk;
    for (auto &c : def.columns)
        if (c.primaryKey) pk.push_back(c.name);
    for (auto &k : def.constraints)
        if (k.kind == TableConstraint::kPrimaryKey) pk.insert(pk.end(), k.columns.begin(), k.columns.end());
    int ipkCol = -1;
    if (pk.size() == 1) {
        for (std::size_t i = 0; i < def.columns.size(); ++i)
            if (SameName(def.columns[i].name, pk[0]) && SqueezeUpper(def.columns[i].type) == "INTEGER")
                ipkCol = static_cast<int>(i);
    }
    return ipkCol;
}

// The CREATE TABLE text the description stands for.
std::string CreateTableSql(const TableDef &def) {
    // Rebuilds the column and constraint text in declaration order; a column with both PRIMARY KEY
    // and UNIQUE gets its ON CONFLICT clause after each.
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
    for (auto &k : def.constraints) {
        s += k.kind == TableConstraint::kPrimaryKey ? ", PRIMARY KEY(" : ", UNIQUE(";
        s += JoinNames(k.columns) + ")";
        if (!k.conflict.empty()) s += " ON CONFLICT " + k.conflict;
    }
    return s + ")";
}

} // namespace

// The table is appended before its automatic indices, and its position ti is kept rather than a
// reference, because AddIndex may grow the objects vector.
void Database::CreateTable(TableDef def) {
    Object t;
    t.kind = Object::kTable;
    t.name = def.name;
    t.tblName = def.name;
    t.cols = ColumnsOf(def);
    // Primary key: INTEGER PRIMARY KEY makes the column the row id.
    const int ipkCol = IntegerKeyOf(def);
    t.ipk = ipkCol;
    // Given SQL text is stored as is; the text is generated only when none is given.
    t.sql = def.sql ? def.sql : CreateTableSql(def);
    st_->objects.push_back(std::move(t));
    const std::size_t ti = st_->objects.size() - 1;

    // Automatic indices, in the order the constraints appear.
    auto addAuto = [&](const std::vector<std::string> &cols) {
        // Automatic index names read "(t autoindex 1)", "(t autoindex 2)", numbered from the
        // table's index count at that moment plus one.
        std::string name = "(" + def.name + " autoindex " + std::to_string(st_->IndexCount(ti) + 1) + ")";
        st_->AddIndex(ti, name, cols, true, std::nullopt);
    };
    for (std::size_t i = 0; i < def.columns.size(); ++i) {
        auto &c = def.columns[i];
        // A column PRIMARY KEY gets an index unless it is the INTEGER PRIMARY KEY, whose value is
        // the row id itself.
        if (c.primaryKey && static_cast<int>(i) != ipkCol) addAuto({c.name});
        if (c.unique) addAuto({c.name});
    }
    for (auto &k : def.constraints) {
        // With an integer key found, every PRIMARY KEY constraint is skipped, since that key was
        // the only one.
        if (k.kind == TableConstraint::kPrimaryKey && ipkCol >= 0) continue;
        addAuto(k.columns);
    }
}

void Database::CreateIndex(IndexDef def) {
    std::size_t ti = st_->FindTable(def.table);
    // The generated text names the table as stored in its object, not as spelled in def.table.
    std::string sql = def.sql
                          ? *def.sql
                          : std::string("CREATE ") + (def.unique ? "UNIQUE " : "") + "INDEX " + QuoteName(def.name) +
                                " ON " + QuoteName(st_->objects[ti].name) + "(" + JoinNames(def.columns) + ")";
    // Passing false marks the index as user-created rather than automatic.
    st_->AddIndex(ti, def.name, def.columns, false, sql);
}

// Views and triggers only join the object list; they get no rows.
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

void Database::AddMasterRow(MasterRow row) {
    Object r;
    r.kind = Object::kRaw;
    r.rawRow = std::move(row);
    st_->objects.push_back(std::move(r));
}

// The value count must match the table's columns exactly.
std::int32_t Database::Insert(const std::string &table, Row row, std::optional<std::int32_t> rowid) {
    Object &t = st_->objects[st_->FindTable(table)];
    if (row.size() != t.cols.size()) throw std::invalid_argument("sqlite2w: wrong number of values for " + table);
    // One past the largest live or deleted row id, so deleted ids are not reused; an empty table
    // starts at 1.
    auto nextId = [&]() -> std::int32_t {
        std::int32_t m = 0;
        if (!t.rows.empty()) m = std::max(m, t.rows.rbegin()->first);
        if (!t.deleted.empty()) m = std::max(m, t.deleted.rbegin()->first);
        return m + 1;
    };
    std::int32_t id;
    if (t.ipk >= 0 && !row[t.ipk].IsNull()) {
        // The key value is read up to its first NUL and parsed with std::stoll, which throws on
        // text that is not a number; larger values are truncated to 32 bits.
        std::string txt(row[t.ipk].Stored().c_str());
        id = static_cast<std::int32_t>(std::stoll(txt));
    } else {
        id = rowid ? *rowid : nextId();
    }
    // The integer key column is stored as NULL in the record, since the row id carries its value.
    if (t.ipk >= 0) row[t.ipk] = Value();
    std::vector<const std::string *> fields;
    for (auto &v : row) fields.push_back(v.IsNull() ? nullptr : &v.Stored());
    // Inserting an id that exists replaces its record, and an id that was deleted comes back live.
    t.deleted.erase(id);
    t.rows[id] = EncodeRecord(fields);
    return id;
}

void Database::DeleteRow(const std::string &table, std::int32_t rowid) {
    Object &t = st_->objects[st_->FindTable(table)];
    auto it = t.rows.find(rowid);
    if (it == t.rows.end()) throw std::invalid_argument("sqlite2w: no such row");
    // The record moves into deleted rather than being discarded, which keeps its id counted by
    // nextId.
    t.deleted[rowid] = std::move(it->second);
    t.rows.erase(it);
}

void Database::DropTable(const std::string &name) {
    std::size_t ti = st_->FindTable(name);
    // The table and each index on it are only marked dropped; objects stay in the vector so stored
    // positions remain valid.
    for (auto &o : st_->objects)
        if (o.kind == Object::kIndex && o.tableObj == ti) o.dropped = true;
    st_->objects[ti].dropped = true;
}

void Database::DropIndex(const std::string &name) { st_->objects[st_->FindIndex(name)].dropped = true; }

void Database::OmitIndexEntry(const std::string &index, std::int32_t rowid) {
    // Omitting the same row id twice has the same effect as once.
    st_->objects[st_->FindIndex(index)].omitted.insert(rowid);
}

// An empty optional clears the override.
void Database::SetRootpageText(const std::string &object, std::optional<std::string> text) {
    st_->objects[st_->FindObject(object)].rootpageOverride = std::move(text);
}

void Database::SetSqlText(const std::string &object, std::optional<std::string> text) {
    // An empty optional clears the SQL text, including text CreateTable generated.
    st_->objects[st_->FindObject(object)].sql = std::move(text);
}

} // namespace sqlite2w
