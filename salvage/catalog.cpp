// The copy's objects from the source's schema rows; see catalog.h.
#include "catalog.h"

#include <cstring>

#include "record.h"

namespace salvage {

namespace {

// Passed to the column reader as its limit so that no column value is cut short.
constexpr uint32_t kNoLimit = 0xFFFFFFFFu;

// A NULL field stays nullopt, and every other field reaches the loader cut at its first 0x00 byte.
std::optional<std::string_view> FieldText(const std::optional<std::string> &stored) {
    return stored ? std::optional<std::string_view>(CText(stored)) : std::nullopt;
}

} // namespace

std::string_view CText(const std::optional<std::string> &stored) {
    if (!stored) return {};
    // With no 0x00, find gives npos and substr keeps the whole text; a NULL field gives an empty
    // view.
    const size_t end = stored->find('\0');
    return std::string_view(*stored).substr(0, end);
}

bool DecodeFields(std::string_view record, int count, std::vector<std::optional<std::string>> &fields) {
    const auto *bytes = reinterpret_cast<const uint8_t *>(record.data());
    const sq2::LocalRecord rec(bytes, uint32_t(record.size()), 0, uint32_t(record.size()));
    // Every field starts as nullopt, and a column the reader gives no value pointer for stays that
    // way. The first column that fails to decode ends the call with false, leaving the fields read
    // so far.
    fields.assign(size_t(count), std::nullopt);
    for (int c = 0; c < count; ++c) {
        const uint8_t *value = nullptr;
        uint32_t len = 0;
        if (rec.Column(c, kNoLimit, value, len) != sq2::kOk) return false;
        if (value) fields[size_t(c)] = std::string(reinterpret_cast<const char *>(value), len);
    }
    return true;
}

void Catalog::Add(const SchemaRowText &row, int32_t rowId) {
    // Counted before loading so that AddCreated can tell which tables and indices this one row
    // made: those past these counts.
    const size_t tablesBefore = schema_.Tables().size(), indicesBefore = schema_.Indices().size();
    std::string error;
    const sq2::SchemaRowVerdict verdict =
        schema_.LoadRow({FieldText(row.type), FieldText(row.name), FieldText(row.rootPage), FieldText(row.sql)}, error);
    if (verdict == sq2::SchemaRowVerdict::Loaded) {
        // A loaded row with no statement, an automatic index, adds no object. It only gives the
        // engine's model a root, which Finish copies into the matching AutoIndex.
        if (!CText(row.sql).empty()) AddCreated(row, tablesBefore, indicesBefore);
        return;
    }
    // These verdicts have fixed words; any other failing verdict takes the loader's own error
    // text.
    const char *why = verdict == sq2::SchemaRowVerdict::NoType            ? "no type"
                      : verdict == sq2::SchemaRowVerdict::UnknownType     ? "unknown type"
                      : verdict == sq2::SchemaRowVerdict::NoRootPage      ? "no root page"
                      : verdict == sq2::SchemaRowVerdict::NoSuchAutoIndex ? "no table has this automatic index"
                                                                          : nullptr;
    // A NULL root field is recorded as 0, meaning none.
    const int32_t root = row.rootPage ? sq2::LoaderAtoi(CText(row.rootPage)) : 0;
    skipped_.push_back(
        {rowId, std::string(CText(row.name)), why ? std::string(why) : error, std::string(CText(row.type)), root});
}

void Catalog::AddCreated(const SchemaRowText &row, size_t tablesBefore, size_t indicesBefore) {
    const auto &tables = schema_.Tables();
    const auto &indices = schema_.Indices();
    CatalogObject object;
    object.entry.type = row.type;
    object.entry.name = row.name;
    object.entry.tblName = row.tblName;
    object.entry.sql = row.sql;
    object.sourceRoot = sq2::LoaderAtoi(CText(row.rootPage));
    // A view also adds a table to the model, so it is left out here and falls through to Other.
    if (tables.size() > tablesBefore && !tables[tablesBefore].isView) {
        object.kind = CatalogObject::Kind::Table;
        object.table = int(tablesBefore);
        objects_.push_back(object);
        // Indices added by the same CREATE TABLE each follow the table in objects_ as an AutoIndex
        // with no statement of its own.
        for (size_t ix = indicesBefore; ix < indices.size(); ++ix) {
            CatalogObject autoIndex;
            autoIndex.kind = CatalogObject::Kind::AutoIndex;
            autoIndex.entry.type = sq2::StoredText("index");
            autoIndex.entry.name = sq2::StoredText(indices[ix].name);
            // Without a stored tbl_name, the table's name from the model is stored instead.
            autoIndex.entry.tblName = row.tblName ? row.tblName : sq2::StoredText(tables[tablesBefore].name);
            autoIndex.table = object.table;
            autoIndex.index = int(ix);
            objects_.push_back(autoIndex);
        }
        return;
    }
    // Only a statement that made an index and no table is an Index; its table id comes from the
    // model.
    if (tables.size() == tablesBefore && indices.size() > indicesBefore) {
        object.kind = CatalogObject::Kind::Index;
        object.index = int(indicesBefore);
        object.table = indices[indicesBefore].table;
        objects_.push_back(object);
        return;
    }
    objects_.push_back(object); // a view, a trigger, a statement that makes nothing
}

void Catalog::Finish() {
    // This must run after the last Add. An automatic index's row is loaded only after the table
    // row that creates the index, since before that Add would reject it as NoSuchAutoIndex.
    for (CatalogObject &o : objects_)
        if (o.kind == CatalogObject::Kind::AutoIndex) o.sourceRoot = schema_.Indices()[size_t(o.index)].root;
}

} // namespace salvage
