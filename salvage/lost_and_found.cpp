// Rows kept for the lost-and-found table; see lost_and_found.h.
#include "lost_and_found.h"

#include <cstring>
#include <vector>

#include "catalog.h"
#include "new_record.h"
#include "new_tree.h"
#include "row_id_key.h"

namespace salvage {

namespace {

// A kept row in the scratch stream:
//   | bytes that follow (u32) | page (u32) | row id (u32) | columns (u32)
//   | has table (u8) | table length (u32) | table | reason length (u32)
//   | reason | record |
constexpr int kFixedFields = 5; // page, row_id, possible_table, reason, columns

void PutU32(std::string &out, uint32_t v) { sq2::AppendLE32(out, v); }
uint32_t GetU32(const char *p) { return sq2::ReadLE32(reinterpret_cast<const uint8_t *>(p)); }

struct KeptRow {
    uint32_t page = 0;
    int32_t rowId = 0;
    int columns = 0;
    std::optional<std::string> table;
    std::string reason, record;
};

bool Parse(const std::string &bytes, KeptRow &row) {
    constexpr size_t kHead = 17; // page, row id, columns, has table, table length
    if (bytes.size() < kHead) return false;
    const char *p = bytes.data();
    row.page = GetU32(p);
    row.rowId = int32_t(GetU32(p + 4));
    row.columns = int(GetU32(p + 8));
    const size_t tableLen = GetU32(p + 13);
    if (bytes.size() < kHead + tableLen + 4) return false;
    row.table.reset();
    if (p[12] != 0) row.table = bytes.substr(kHead, tableLen);
    const size_t reasonAt = kHead + tableLen + 4;
    const size_t reasonLen = GetU32(p + kHead + tableLen);
    if (bytes.size() < reasonAt + reasonLen) return false;
    row.reason = bytes.substr(reasonAt, reasonLen);
    row.record = bytes.substr(reasonAt + reasonLen);
    return true;
}

} // namespace

bool LostAndFound::Add(uint32_t page, int32_t rowId, const std::optional<std::string> &possibleTable,
                       std::string_view reason, std::string_view record, int columns) {
    std::string entry;
    PutU32(entry, page);
    PutU32(entry, uint32_t(rowId));
    PutU32(entry, uint32_t(columns));
    entry += char(possibleTable ? 1 : 0);
    PutU32(entry, possibleTable ? uint32_t(possibleTable->size()) : 0);
    if (possibleTable) entry += *possibleTable;
    PutU32(entry, uint32_t(reason.size()));
    entry += reason;
    entry += record;
    std::string size;
    PutU32(size, uint32_t(entry.size()));
    if (!rows_.Append(size.data(), size.size()) || !rows_.Append(entry.data(), entry.size())) return false;
    ++count_;
    maxColumns_ = std::max(maxColumns_, columns);
    return true;
}

std::string LostAndFound::CreateStatement(std::string_view name) const {
    std::string sql = "CREATE TABLE " + std::string(name) +
                      "(page INTEGER, row_id INTEGER, possible_table TEXT, reason TEXT, columns INTEGER";
    for (int c = 1; c <= maxColumns_; ++c) sql += ", c" + std::to_string(c);
    return sq2::StoredText(sql + ")");
}

bool LostAndFound::Write(sq2::PageWriter &pages, uint32_t root) {
    if (!rows_.Flush()) return false;
    sq2::TreeBuilder tree(pages, root);
    uint64_t at = 0;
    std::string bytes, record;
    KeptRow row;
    std::vector<std::optional<std::string>> values;
    std::vector<sq2::RecordField> fields(size_t(kFixedFields + maxColumns_));
    for (uint64_t n = 1; n <= count_; ++n) {
        char size[4];
        if (!rows_.Read(at, size, 4)) return false;
        bytes.resize(GetU32(size));
        if (!rows_.Read(at + 4, bytes.data(), bytes.size()) || !Parse(bytes, row)) return false;
        at += 4 + bytes.size();
        if (!DecodeFields(row.record, row.columns, values)) return false;
        const std::string fixed[] = {sq2::StoredText(std::to_string(row.page)),
                                     sq2::StoredText(std::to_string(row.rowId)), row.table.value_or(""),
                                     sq2::StoredText(row.reason), sq2::StoredText(std::to_string(row.columns))};
        for (int f = 0; f < kFixedFields; ++f) fields[size_t(f)] = {f == 2 && !row.table, fixed[f]};
        for (int c = 0; c < maxColumns_; ++c) {
            const bool present = c < row.columns && values[size_t(c)].has_value();
            fields[size_t(kFixedFields + c)] = {!present, present ? std::string_view(*values[size_t(c)]) : ""};
        }
        record.clear();
        uint8_t key[sq2::kRowIdKeySize];
        sq2::WriteRowIdKey(int32_t(n), key);
        if (!sq2::EncodeRecord(fields.data(), fields.size(), record) ||
            !tree.Add(key, sq2::kRowIdKeySize, reinterpret_cast<const uint8_t *>(record.data()),
                      uint32_t(record.size())))
            return false;
    }
    return tree.Finish();
}

} // namespace salvage
