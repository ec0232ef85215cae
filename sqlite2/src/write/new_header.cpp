// Schema table and page 1 of a new file; see new_header.h.
#include "new_header.h"

#include <cstring>

#include "new_record.h"
#include "new_tree.h"
#include "row_id_key.h"

namespace sq2 {

namespace {

constexpr int kSchemaColumns = 5;

// A NULL text becomes a NULL field; otherwise `stored` views the optional's own string, so that
// optional must outlive the field until the record is encoded.
RecordField FieldOf(const std::optional<std::string> &text) {
    RecordField f;
    f.isNull = !text;
    if (text) f.stored = *text;
    return f;
}

bool WriteSchemaTable(PageWriter &pages, const std::vector<SchemaEntry> &entries) {
    TreeBuilder tree(pages, kSchemaRoot);
    std::string record;
    for (size_t i = 0; i < entries.size(); ++i) {
        const SchemaEntry &e = entries[i];
        // The root page goes into the record as stored decimal text, so root 5 becomes "5" and a
        // 0x00. It is a local of this iteration, which keeps the view in `fields` valid through
        // EncodeRecord.
        const std::optional<std::string> root = StoredText(std::to_string(e.root));
        const RecordField fields[kSchemaColumns] = {FieldOf(e.type), FieldOf(e.name), FieldOf(e.tblName), FieldOf(root),
                                                    FieldOf(e.sql)};
        // EncodeRecord appends, so without clearing, each row would carry the bytes of the rows
        // before it.
        record.clear();
        uint8_t key[kRowIdKeySize];
        // Entry i gets row id i + 1, so the keys rise with the vector's order, which is the key
        // order TreeBuilder::Add requires.
        WriteRowIdKey(int32_t(i + 1), key);
        if (!EncodeRecord(fields, kSchemaColumns, record) ||
            !tree.Add(key, kRowIdKeySize, reinterpret_cast<const uint8_t *>(record.data()), uint32_t(record.size())))
            return false;
    }
    return tree.Finish();
}

} // namespace

std::string StoredText(std::string_view text) {
    std::string s(text);
    s += '\0';
    return s;
}

bool WriteSchemaAndHeader(PageWriter &pages, const std::vector<SchemaEntry> &entries, const HeaderFields &header) {
    // The schema tree is written before page 1, so page 1 is the last page written.
    if (!WriteSchemaTable(pages, entries)) return false;
    const ByteOrder &order = pages.Order();
    // Zero-filled, so the freelist trunk, the freelist count and every other field not set below
    // stay 0.
    uint8_t page[kPageSize] = {};
    // The copy includes the text's terminating 0x00.
    std::memcpy(page, kMagicText, kMagicTextLen + 1);
    order.PutU32(page + kMagicIntOffset, kMagicInt);
    order.PutU32(page + kSchemaCookie, header.cookie);
    order.PutU32(page + kFileFormat, uint32_t(kNewestFileFormat));
    order.PutU32(page + kCacheSize, header.cacheSize);
    order.PutU32(page + kSynchronous, header.synchronous);
    order.PutU32(page + kTempStore, header.tempStore);
    // Write returns false when any earlier write failed, so a single result covers the whole file.
    return pages.Write(1, page);
}

} // namespace sq2
