// Index keys of table rows; see row_key.h.
#include "row_key.h"

#include <algorithm>

#include "index_key.h"
#include "row_id_key.h"

namespace sq2 {

namespace {

// The key from the indexed columns, each decoded by `decode(column, room,
// field, readable)`. A key of up to kShortKeyBytes bytes is made in `buf`
// (that many bytes) and `key` is left as it was; past that it goes on in
// `key` field by field. `out` is the key, in `buf` or in `key`.
template <class Decode>
Rc BuildKey(int format, const IndexInfo &ix, const TableInfo &t, int32_t rowId, char *buf, std::string &key,
            std::string_view &out, bool &readable, Decode &&decode) {
    // Only the decoder of a row read through its payload location can clear this; it stays true
    // when every column is read from the page.
    readable = true;
    size_t n = 0;
    bool inBuf = true;
    for (int col : ix.columns) {
        KeyField f;
        f.textClass = t.columns[size_t(col)].textClass;
        if (col == t.integerKey) {
            f.isRowId = true;
        } else {
            // Room is what the row limit leaves after the key bytes made so far, in buf or in key;
            // once those reach kRowMax the decoder gets 0.
            const size_t used = inBuf ? n : key.size();
            uint32_t room = used < size_t(kRowMax) ? uint32_t(kRowMax - used) : 0;
            Rc rc = decode(col, room, f, readable);
            if (rc != kOk) return rc;
        }
        if (inBuf) {
            // Four bytes of buf are kept back for the row id key that WriteRowIdKey puts after the
            // last field.
            const size_t left = kShortKeyBytes - 4 - n;
            // WriteKeyField returns the field's size even when it writes nothing, so m > left is
            // how a field that does not fit shows.
            const size_t m = WriteKeyField(f, rowId, format, buf + n, left);
            if (m <= left) {
                n += m;
                continue;
            }
            // From the first field that does not fit on, the key is made in key: the n bytes made
            // so far are copied over, and this field and each later one are appended.
            key.assign(buf, n);
            inBuf = false;
        }
        AppendKeyField(f, rowId, format, key);
        // Checked after each appended field, so a key past the row limit fails with kTooBig before
        // more columns are decoded.
        if (key.size() + kRowIdKeySize > size_t(kRowMax)) return kTooBig;
    }
    if (!inBuf) {
        AppendRowIdKey(rowId, key);
        out = key;
        return kOk;
    }
    // Every field fitted, so the row id key goes into the bytes kept back and the key is at most
    // kShortKeyBytes long.
    WriteRowIdKey(rowId, reinterpret_cast<uint8_t *>(buf + n));
    out = std::string_view(buf, n + kRowIdKeySize);
    return kOk;
}

Rc BuildLocalIndexKey(const LocalRecord &record, int format, const IndexInfo &ix, const TableInfo &t, int32_t rowId,
                      RowKeyScratch &scratch, std::string_view &key) {
    bool readable = true;
    scratch.key.clear();
    return BuildKey(format, ix, t, rowId, scratch.shortKey, scratch.key, key, readable,
                    [&](int col, uint32_t room, KeyField &f, bool &) {
                        const uint8_t *value = nullptr;
                        uint32_t len = 0;
                        // The value points into the record's bytes, so a local row's fields are
                        // not copied before they are written.
                        Rc rc = record.Column(col, room, value, len);
                        if (rc != kOk) return rc;
                        // A null value pointer is how the record gives a NULL column.
                        f.isNull = value == nullptr;
                        f.data = value;
                        f.size = len;
                        return kOk;
                    });
}

} // namespace

Rc BuildIndexKey(PageCache &cache, int format, const IndexInfo &ix, const TableInfo &t, const PayloadLoc &row,
                 int32_t rowId, ColumnValue &scratch, std::string &key, bool &readable) {
    PayloadReader reader(cache, row);
    char buf[kShortKeyBytes];
    std::string_view out;
    key.clear();
    Rc rc =
        BuildKey(format, ix, t, rowId, buf, key, out, readable, [&](int col, uint32_t room, KeyField &f, bool &all) {
            Rc rc = DecodeColumn(reader, row, col, room, scratch);
            if (rc != kOk) return rc;
            if (!scratch.readable) all = false;
            f.isNull = scratch.isNull;
            f.data = scratch.bytes.data();
            f.size = scratch.bytes.size();
            return kOk;
        });
    // buf lives in this call's frame, so a key made there is copied into key before returning.
    if (rc == kOk && out.data() == buf) key.assign(out);
    return rc;
}

PageRow PageRowAt(const uint8_t *page, int off, const ByteOrder &bo, RowKeyScratch &scratch) {
    const CellInfo ci = CellAt(page, off, bo);
    const uint32_t start = uint32_t(off) + kCellHeader;
    // A row is local only when its whole payload is at most kMaxLocal bytes and ends inside the
    // page; otherwise its payload location is kept in scratch.
    const bool local = ci.payload <= uint32_t(kMaxLocal) && start + ci.payload <= uint32_t(kPageSize);
    const uint8_t *payload = page + start;
    if (!local) scratch.row = PayloadAt(page, off, bo);
    return PageRow{local,
                   LocalRecord(payload, std::min<uint32_t>(kMaxLocal, kPageSize - start), ci.keySize, ci.dataSize),
                   local ? RowIdAt(payload) : RowIdOf(scratch.row)};
}

Rc PageRowKey(PageCache &cache, int format, const IndexInfo &ix, const TableInfo &t, const PageRow &row,
              RowKeyScratch &scratch, std::string_view &key, bool &readable) {
    readable = true;
    // Local rows are decoded straight from the page and leave readable true.
    if (row.local) return BuildLocalIndexKey(row.record, format, ix, t, row.rowId, scratch, key);
    Rc rc = BuildIndexKey(cache, format, ix, t, scratch.row, row.rowId, scratch.value, scratch.key, readable);
    // The view points into scratch.key, so it holds only until scratch is used for the next key.
    key = scratch.key;
    return rc;
}

} // namespace sq2
