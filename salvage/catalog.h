// What the source's schema table says, as far as its rows can be read: the
// objects the copy will hold, in the schema table's order, and the
// engine's model of their tables and indices (schema.h), built by the
// schema loader's rules from the stored statements.
//
//   schema row                       -> objects of the copy
//   table, its statement parses      -> Table, then one AutoIndex for each
//                                       PRIMARY KEY / UNIQUE it creates
//   index with a statement           -> Index
//   index without one (automatic)    -> gives its AutoIndex the source root
//   view, trigger, ... that parses   -> Other (copied as it is)
//   no type, no root, a statement
//   that does not parse              -> skipped, with the reason
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "new_header.h"
#include "schema.h"

namespace salvage {

// The five fields of a schema row, each as stored (nullopt: NULL).
struct SchemaRowText {
    std::optional<std::string> type, name, tblName, rootPage, sql;
};

// The fields of a record with at least `count` columns; false when the
// record cannot be decoded.
bool DecodeFields(std::string_view record, int count, std::vector<std::optional<std::string>> &fields);

struct CatalogObject {
    enum class Kind { Table, AutoIndex, Index, Other };
    Kind kind = Kind::Other;
    sq2::SchemaEntry entry; // the copy's schema row (its root set when written)
    int table = -1;         // the engine's table id (of a table, or of an index's table)
    int index = -1;         // the engine's index id
    int32_t sourceRoot = 0; // the root the source names (tables; indices after Finish)
};

struct SkippedSchemaRow {
    int32_t rowId = 0;
    std::string name; // as stored, up to its first 0x00
    std::string why;
    std::string type; // as stored, up to its first 0x00
    int32_t root = 0; // the root it names (0: none)
};

class Catalog {
public:
    // One schema row, in the schema table's order.
    void Add(const SchemaRowText &row, int32_t rowId);
    // After the last row: automatic indices take the roots their rows gave.
    void Finish();

    const std::vector<CatalogObject> &Objects() const { return objects_; }
    const sq2::Schema &Schema() const { return schema_; }
    const std::vector<SkippedSchemaRow> &Skipped() const { return skipped_; }
    // Columns of a table of the engine's model.
    int ColumnsOf(int table) const { return int(schema_.Tables()[size_t(table)].columns.size()); }

private:
    void AddCreated(const SchemaRowText &row, size_t tablesBefore, size_t indicesBefore);

    sq2::Schema schema_;
    std::vector<CatalogObject> objects_;
    std::vector<SkippedSchemaRow> skipped_;
};

// Bytes up to the first 0x00 of a stored text.
std::string_view CText(const std::optional<std::string> &stored);

} // namespace salvage
