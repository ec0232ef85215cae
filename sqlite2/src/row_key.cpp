// Index keys of table rows; see row_key.h.
#include "row_key.h"

#include "index_key.h"

namespace sq2 {

namespace {

// The key from the indexed columns, each decoded by `decode(column, room,
// field, readable)`.
template <class Decode>
Rc buildKey(int format, const IndexInfo &ix, const TableInfo &t, int32_t rowId, std::string &key, bool &readable,
            Decode &&decode) {
  // readable starts true, and only a decode can clear it.
  key.clear();
  readable = true;
  for (int col : ix.columns) {
    KeyField f;
    f.textClass = t.columns[size_t(col)].textClass;
    // The integer-key column is not decoded; its field takes rowId in appendKeyField.
    if (col == t.integerKey) {
      f.isRowId = true;
    } else {
      // The room left before kRowMax is passed as maxLen, so a value that cannot fit returns
      // kTooBig without its bytes being read.
      uint32_t room = key.size() < size_t(kRowMax) ? uint32_t(kRowMax - key.size()) : 0;
      Rc rc = decode(col, room, f, readable);
      if (rc != kOk) return rc;
    }
    appendKeyField(f, rowId, format, key);
    // Stops once fewer than 4 bytes of room remain after a field.
    if (key.size() + 4 > size_t(kRowMax)) return kTooBig;
  }
  appendRowIdKey(rowId, key);
  return kOk;
}

}  // namespace

Rc buildIndexKey(PageCache &cache, int format, const IndexInfo &ix, const TableInfo &t, const PayloadLoc &row,
                 int32_t rowId, ColumnValue &scratch, std::string &key, bool &readable) {
  PayloadReader reader(cache, row);
  // f.data points into scratch, which the next column's decode overwrites; buildKey appends each
  // field before decoding the next. An unreadable value still yields a key, with readable cleared.
  return buildKey(format, ix, t, rowId, key, readable, [&](int col, uint32_t room, KeyField &f, bool &all) {
    Rc rc = decodeColumn(reader, row, col, room, scratch);
    if (rc != kOk) return rc;
    if (!scratch.readable) all = false;
    f.isNull = scratch.isNull;
    f.data = scratch.bytes.data();
    f.size = scratch.bytes.size();
    return kOk;
  });
}

Rc buildLocalIndexKey(const uint8_t *payload, uint32_t avail, uint32_t keySize, uint32_t dataSize, int format,
                      const IndexInfo &ix, const TableInfo &t, int32_t rowId, std::string &key) {
  bool readable = true;
  // Local values point into the page and are always readable, so the readable flag is ignored.
  return buildKey(format, ix, t, rowId, key, readable, [&](int col, uint32_t room, KeyField &f, bool &) {
    const uint8_t *value = nullptr;
    uint32_t len = 0;
    Rc rc = decodeLocalColumn(payload, avail, keySize, dataSize, col, room, value, len);
    if (rc != kOk) return rc;
    f.isNull = value == nullptr;
    f.data = value;
    f.size = len;
    return kOk;
  });
}

}  // namespace sq2
