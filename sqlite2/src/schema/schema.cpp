// The schema model and loading-mode execution of stored statements; see
// schema.h.
#include "schema.h"

#include <limits>

#include "contract.h"

namespace sq2 {

namespace {
constexpr char kMasterName[] = "sqlite_master";
constexpr int kMasterColumns = 5;
// These are the five schema-table columns in stored order. They become table 0's columns, so index
// 3 is rootpage as master_walk.h uses it.
constexpr const char *kMasterColumnNames[kMasterColumns] = {"type", "name", "tbl_name", "rootpage", "sql"};
} // namespace

// Skips leading blanks (space and \t through \r), takes one sign, then reads digits up to the
// first non-digit. Text without digits yields 0, and "12abc" yields 12.
int32_t LoaderAtoi(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) neg = s[i++] == '-';
    // Accumulate the magnitude with saturation at 2^63 (strtol clamps).
    constexpr uint64_t kLimit = uint64_t(std::numeric_limits<int64_t>::max()) + 1;
    uint64_t v = 0;
    bool saturated = false;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        if (!saturated) {
            v = v * 10 + uint64_t(s[i] - '0');
            if (v >= kLimit) saturated = true;
        }
        ++i;
    }
    int64_t r;
    if (saturated) r = neg ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
    else r = neg ? -int64_t(v) : int64_t(v);
    // The low 32 bits are kept by going through unsigned types. Example: "4294967298" (2^32 + 2)
    // becomes 2, and "-1" becomes 0xFFFFFFFF, which reads back as -1.
    return int32_t(uint32_t(uint64_t(r)));
}

// sqlite_master is always table 0 with root 2, and it is registered first. AddIndex relies on id 0
// to refuse indices on it.
Schema::Schema() {
    TableInfo master;
    master.name = kMasterName;
    for (const char *c : kMasterColumnNames) {
        sql::ColumnDef col;
        col.name = c;
        master.columns.push_back(col);
    }
    master.root = int32_t(2);
    tables_.push_back(master);
    registry_.Insert(kMasterName, 0);
}

// A linear search with ASCII-only case folding; the first match wins.
int Schema::FindIndex(std::string_view name) const {
    for (size_t i = 0; i < indices_.size(); ++i)
        if (sql::EqualsNoCase(indices_[i].name, name)) return int(i);
    return -1;
}

bool Schema::RunStored(std::string_view text, int32_t root, std::string &error) {
    sql::SchemaLookup lookup;
    // The parser looks up names through these lambdas, so it sees every table and index added by
    // earlier rows and by earlier statements of the same text.
    lookup.tableExists = [this](std::string_view n) { return FindTable(n) >= 0; };
    lookup.indexExists = [this](std::string_view n) { return FindIndex(n) >= 0; };
    sql::Parser parser(text, lookup);
    sql::Statement st;
    // Statements are applied in order, all with the same root. The first failing one returns
    // false, and statements of the text that were applied before it stay in the schema.
    while (parser.Next(st)) {
        if (!Apply(st, root, error)) return false;
    }
    // A parse error found after the applied statements replaces the error text and fails the run.
    if (!parser.Error().empty()) {
        error = parser.Error();
        return false;
    }
    return true;
}

bool Schema::Apply(const sql::Statement &st, int32_t root, std::string &error) {
    using Kind = sql::Statement::Kind;
    if (st.temp) return true; // temporary objects never belong to the file
    switch (st.kind) {
    case Kind::Table: return AddTable(st.table, root);
    case Kind::Index: return AddIndex(st.index, root, error);
    // A view is a TableInfo with isView set, no columns and root 0, registered under its name so
    // later statements find it.
    case Kind::View: {
        TableInfo v;
        v.name = st.viewName;
        v.isView = true;
        tables_.push_back(v);
        registry_.Insert(v.name, int(tables_.size()) - 1);
        return true;
    }
    // Other statement kinds are accepted and change nothing.
    default: return true;
    }
}

void Schema::AttachIndex(TableInfo &t, int index) {
    SQ2_CONTRACT(index >= 0 && size_t(index) < indices_.size());
    SQ2_CONTRACT(&tables_[size_t(indices_[size_t(index)].table)] == &t); // the index's own table
    // Without the replace flag: at the front. With it: after the leading run
    // of indices without the flag.
    auto &list = t.indices;
    // Example: list [a] and a new index b without the flag gives [b, a]. List [a, r1] with r1
    // flagged and a new flagged r2 gives [a, r2, r1].
    if (!indices_[size_t(index)].replace) {
        list.insert(list.begin(), index);
        return;
    }
    size_t at = 0;
    while (at < list.size() && !indices_[size_t(list[at])].replace) ++at;
    list.insert(list.begin() + long(at), index);
}

bool Schema::AddTable(const sql::CreateTable &ct, int32_t root) {
    TableInfo t;
    t.name = ct.name;
    t.columns = ct.columns;
    t.integerKey = ct.integerKey;
    t.root = root;
    tables_.push_back(t);
    int tid = int(tables_.size()) - 1;
    // Automatic indices keep root 0 until a schema row without SQL gives them one through
    // SetAutoIndexRoot.
    for (const sql::AutoIndexDef &a : ct.autoIndices) {
        IndexInfo ix;
        // Numbered from 1 by the list size at the time: table "t" with two automatic indices gets
        // "(t autoindex 1)" and "(t autoindex 2)".
        ix.name = "(" + ct.name + " autoindex " + std::to_string(tables_[size_t(tid)].indices.size() + 1) + ")";
        ix.table = tid;
        ix.columns = a.columns;
        ix.replace = a.replace;
        indices_.push_back(ix);
        AttachIndex(tables_[size_t(tid)], int(indices_.size()) - 1);
    }
    // The table is registered after its automatic indices are attached, and AddTable always
    // succeeds.
    registry_.Insert(t.name, tid);
    return true;
}

bool Schema::AddIndex(const sql::CreateIndex &ci, int32_t root, std::string &error) {
    int tid = FindTable(ci.table);
    if (tid < 0) {
        error = "no such table: main." + ci.table;
        return false;
    }
    TableInfo &t = tables_[size_t(tid)];
    if (tid == 0) {
        error = "table sqlite_master may not be indexed";
        return false;
    }
    if (t.isView) {
        error = "views may not be indexed";
        return false;
    }
    // The checks run in this order, and each error text names the first one that fails.
    if (FindTable(ci.name) >= 0) {
        error = "there is already a table named " + ci.name;
        return false;
    }
    if (FindIndex(ci.name) >= 0) {
        error = "index " + ci.name + " already exists";
        return false;
    }
    IndexInfo ix;
    ix.name = ci.name;
    ix.table = tid;
    ix.root = root;
    ix.replace = ci.replace;
    for (const std::string &c : ci.columns) {
        int found = -1;
        for (size_t i = 0; i < t.columns.size(); ++i)
            if (sql::EqualsNoCase(t.columns[i].name, c)) found = int(i);
        if (found < 0) {
            error = "table " + t.name + " has no column named " + c;
            return false;
        }
        ix.columns.push_back(found);
    }
    // Every check has passed before this push, so a failed CREATE INDEX leaves nothing behind.
    indices_.push_back(ix);
    AttachIndex(t, int(indices_.size()) - 1);
    return true;
}

bool Schema::SetAutoIndexRoot(std::string_view name, int32_t root) {
    int i = FindIndex(name);
    // Only an index still at root 0 takes a root. A second row for the same name, or a name that
    // matches no index, fails.
    if (i < 0 || indices_[size_t(i)].root != 0) return false;
    indices_[size_t(i)].root = root;
    return true;
}

SchemaRowVerdict Schema::LoadRow(const SchemaRowFields &row, std::string &error) {
    if (!row.type) return SchemaRowVerdict::NoType;
    // Only the type's first character is checked, and an empty type counts as unknown.
    const char t0 = row.type->empty() ? '\0' : row.type->front();
    if (t0 != 't' && t0 != 'i' && t0 != 'v' && t0 != 'p') return SchemaRowVerdict::UnknownType;
    if (!row.rootPage) return SchemaRowVerdict::NoRootPage;
    const int32_t root = LoaderAtoi(*row.rootPage);
    const std::string_view sql = row.sql.value_or(std::string_view());
    // SQL that is not empty is always run. An empty or NULL sql field sends the row to the
    // automatic-index path.
    if (!sql.empty()) return RunStored(sql, root, error) ? SchemaRowVerdict::Loaded : SchemaRowVerdict::StatementFailed;
    // A NULL name with no SQL always gives NoSuchAutoIndex.
    return row.name && SetAutoIndexRoot(*row.name, root) ? SchemaRowVerdict::Loaded : SchemaRowVerdict::NoSuchAutoIndex;
}

} // namespace sq2
