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

// A kept row in the scratch stream, its numbers 4 bytes each, least
// significant first, read and written field by field in this order:
//
//   | bytes that follow | page | row id | columns | has table (1 byte)
//   | table length | table | reason length | reason | record |
constexpr int kFixedFields = 5; // page, row_id, possible_table, reason, columns
// Every number field, including each entry's leading length, takes this many bytes.
constexpr size_t kNumberBytes = 4;

// An entry as Parse reads it back: record holds the stored record's bytes, and columns its count
// of values.
struct KeptRow {
    uint32_t page = 0;
    int32_t rowId = 0;
    int columns = 0;
    std::optional<std::string> table;
    std::string reason, record;
};

void PutNumber(std::string &out, uint32_t v) { sq2::AppendLE32(out, v); }
uint32_t NumberAt(const char *p) { return sq2::ReadLE32(reinterpret_cast<const uint8_t *>(p)); }

// Reads an entry's fields in order; each read fails past the entry's end.
class EntryReader {
public:
    explicit EntryReader(const std::string &bytes) : bytes_(bytes) {}

    bool Number(uint32_t &v) {
        // at_ never passes the size, so the subtraction cannot wrap; fewer than 4 bytes left fails
        // the read.
        if (bytes_.size() - at_ < kNumberBytes) return false;
        v = NumberAt(bytes_.data() + at_);
        at_ += kNumberBytes;
        return true;
    }
    bool Flag(bool &v) {
        if (at_ >= bytes_.size()) return false;
        v = bytes_[at_++] != 0;
        return true;
    }
    // A length, then that many bytes.
    bool Text(std::string &v) {
        uint32_t n = 0;
        // A length that runs past the entry's end fails instead of reading beyond it.
        if (!Number(n) || bytes_.size() - at_ < n) return false;
        v.assign(bytes_, at_, n);
        at_ += n;
        return true;
    }
    // Whatever follows the last text field is the record. It needs no length of its own, because
    // the entry's length bounds it.
    std::string Rest() const { return bytes_.substr(at_); }

private:
    const std::string &bytes_;
    size_t at_ = 0;
};

// Reads the fields in the order Add writes them. The table text is read even when the flag says
// none, since Add still writes a zero length for it.
bool Parse(const std::string &bytes, KeptRow &row) {
    EntryReader entry(bytes);
    uint32_t rowId = 0, columns = 0;
    bool hasTable = false;
    std::string table;
    if (!entry.Number(row.page) || !entry.Number(rowId) || !entry.Number(columns) || !entry.Flag(hasTable) ||
        !entry.Text(table) || !entry.Text(row.reason))
        return false;
    row.rowId = int32_t(rowId);
    row.columns = int(columns);
    // The flag, not the text length, tells a NULL table from an empty name.
    row.table = hasTable ? std::optional<std::string>(std::move(table)) : std::nullopt;
    row.record = entry.Rest();
    return true;
}

} // namespace

bool LostAndFound::Add(uint32_t page, int32_t rowId, const std::optional<std::string> &possibleTable,
                       std::string_view reason, std::string_view record, int columns) {
    std::string entry;
    PutNumber(entry, page);
    PutNumber(entry, uint32_t(rowId));
    PutNumber(entry, uint32_t(columns));
    entry += char(possibleTable ? 1 : 0);
    PutNumber(entry, possibleTable ? uint32_t(possibleTable->size()) : 0);
    if (possibleTable) entry += *possibleTable;
    PutNumber(entry, uint32_t(reason.size()));
    entry += reason;
    // The record goes last, with no length; Parse takes it as the rest.
    entry += record;
    std::string size;
    // Each entry is prefixed with its own length so that Write can step from entry to entry.
    PutNumber(size, uint32_t(entry.size()));
    if (!rows_.Append(size.data(), size.size()) || !rows_.Append(entry.data(), entry.size())) return false;
    ++count_;
    // The widest row decides how many c columns the table gets.
    maxColumns_ = std::max(maxColumns_, columns);
    return true;
}

std::string LostAndFound::CreateStatement(std::string_view name) const {
    std::string sql = "CREATE TABLE " + std::string(name) +
                      "(page INTEGER, row_id INTEGER, possible_table TEXT, reason TEXT, columns INTEGER";
    // Example: maxColumns_ 2 gives "CREATE TABLE lost_and_found(page INTEGER, row_id INTEGER,
    // possible_table TEXT, reason TEXT, columns INTEGER, c1, c2)".
    for (int c = 1; c <= maxColumns_; ++c) sql += ", c" + std::to_string(c);
    return sq2::StoredText(sql + ")");
}

bool LostAndFound::Write(sq2::PageWriter &pages, uint32_t root) {
    // Buffered appends must reach the stream before they are read back.
    if (!rows_.Flush()) return false;
    sq2::TreeBuilder tree(pages, root);
    uint64_t at = 0;
    std::string bytes, record;
    KeptRow row;
    std::vector<std::optional<std::string>> values;
    // One field for each table column, reused for every row.
    std::vector<sq2::RecordField> fields(size_t(kFixedFields + maxColumns_));
    // Entries are read back from offset 0 in the order they were added, and n doubles as the row
    // id, 1 to count_.
    for (uint64_t n = 1; n <= count_; ++n) {
        char size[kNumberBytes];
        if (!rows_.Read(at, size, kNumberBytes)) return false;
        // The first 4 bytes give the entry's length, then the entry is read whole.
        bytes.resize(NumberAt(size));
        if (!rows_.Read(at + kNumberBytes, bytes.data(), bytes.size()) || !Parse(bytes, row)) return false;
        at += kNumberBytes + bytes.size();
        if (!DecodeFields(row.record, row.columns, values)) return false;
        // The numbers and the reason are stored as text; the table name is already a stored name
        // and is used as it is.
        const std::string fixed[] = {sq2::StoredText(std::to_string(row.page)),
                                     sq2::StoredText(std::to_string(row.rowId)), row.table.value_or(""),
                                     sq2::StoredText(row.reason), sq2::StoredText(std::to_string(row.columns))};
        // Field 2 is possible_table, which is NULL when the row named no table. The fields hold
        // views into fixed and values, so these must live until EncodeRecord below.
        for (int f = 0; f < kFixedFields; ++f) fields[size_t(f)] = {f == 2 && !row.table, fixed[f]};
        for (int c = 0; c < maxColumns_; ++c) {
            // Columns past a row's own count, and values the record itself leaves NULL, become
            // NULL.
            const bool present = c < row.columns && values[size_t(c)].has_value();
            fields[size_t(kFixedFields + c)] = {!present, present ? std::string_view(*values[size_t(c)]) : ""};
        }
        record.clear();
        uint8_t key[sq2::kRowIdKeySize];
        sq2::WriteRowIdKey(int32_t(n), key);
        // Rows go to the tree builder in row id order, 1, 2, and so on.
        if (!sq2::EncodeRecord(fields.data(), fields.size(), record) ||
            !tree.Add(key, sq2::kRowIdKeySize, reinterpret_cast<const uint8_t *>(record.data()),
                      uint32_t(record.size())))
            return false;
    }
    // A failed read, parse, decode, encode or tree add returns false before this point, and the
    // tree is never finished.
    return tree.Finish();
}

} // namespace salvage
