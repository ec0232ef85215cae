// The in-memory schema of the database file: tables, views and indices as the
// stored CREATE statements describe them, with the root pages from the schema
// table, plus the registry order the index pass walks.
//
//   registry (name hash order): sqlite_master, then tables and views in load order
//   table:  name | columns (name, text class) | INTEGER PRIMARY KEY column | root
//           | index list (creation order, "replace" indices behind the others)
//   index:  name | table columns | root (0 = not yet known) | replace flag
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hash_order.h"
#include "sql_parser.h"

namespace sq2 {

struct TableInfo {
    std::string name;
    std::vector<sql::ColumnDef> columns;
    int integerKey = -1;
    int32_t root = 0;
    bool isView = false;
    std::vector<int> indices; // ids into Schema::indices, in list order
};

// One row of the schema table as the loader reads it: its fields as C
// strings (the stored bytes up to the first 0x00; nullopt: NULL).
struct SchemaRowFields {
    std::optional<std::string_view> type, name, rootPage, sql;
};

// What the loader makes of one schema row. The schema load stops at the
// first row of the kinds NoType, UnknownType and NoRootPage; it goes on
// after the others.
enum class SchemaRowVerdict {
    Loaded,          // its statement ran, or an automatic index got its root
    NoType,          // type NULL
    UnknownType,     // a type that does not start with t, i, v or p
    NoRootPage,      // rootpage NULL
    StatementFailed, // its statement did not run (the error says why)
    NoSuchAutoIndex, // no statement, and no automatic index of that name waits for its root
};

struct IndexInfo {
    std::string name;
    int table = -1;
    std::vector<int> columns;
    int32_t root = 0;
    bool replace = false;
};

class Schema {
public:
    Schema();
    uint32_t cookie = 0;
    int format = 4; // 3 or 4 after the 0 -> 4 rule

    const std::vector<TableInfo> &Tables() const { return tables_; }
    const std::vector<IndexInfo> &Indices() const { return indices_; }
    std::vector<int> RegistryOrder() const { return registry_.Order(); }
    int FindTable(std::string_view name) const { return registry_.Find(name); }
    int FindIndex(std::string_view name) const;

    // Runs one stored text in loading mode with `root` as the current root.
    // Returns false with the statement's error text on failure; objects of a
    // failed statement are not registered.
    bool RunStored(std::string_view sql, int32_t root, std::string &error);
    // A schema row without SQL: gives an automatic index its root; false
    // when no automatic index of that name waits for one.
    bool SetAutoIndexRoot(std::string_view name, int32_t root);
    // One schema row by the loader's rules: its statement run with its root,
    // or its automatic index given the root.
    SchemaRowVerdict LoadRow(const SchemaRowFields &row, std::string &error);

private:
    bool Apply(const sql::Statement &st, int32_t root, std::string &error);
    bool AddTable(const sql::CreateTable &t, int32_t root);
    bool AddIndex(const sql::CreateIndex &ix, int32_t root, std::string &error);
    void AttachIndex(TableInfo &t, int index);

    std::vector<TableInfo> tables_;
    std::vector<IndexInfo> indices_;
    HashOrder registry_{HashKind::NameNoCase};
};

// Reads a root-page field as the schema loader does (C atoi on a 64-bit
// library: blanks, sign, digits, clamped to 64 bits, then cut to 32 bits).
int32_t LoaderAtoi(std::string_view text);

} // namespace sq2
