// Index keys of table rows; see row_key.h.
#include "row_key.h"

#include "index_key.h"

namespace sq2 {

Rc buildIndexKey(PageCache &cache, int format, const IndexInfo &ix, const TableInfo &t, const PayloadLoc &row,
                 int32_t rowId, ColumnValue &scratch, std::string &key, bool &readable) {
  key.clear();
  readable = true;
  PayloadReader reader(cache, row);
  for (int col : ix.columns) {
    const sql::ColumnDef &cd = t.columns[size_t(col)];
    KeyField f;
    f.textClass = cd.textClass;
    if (col == t.integerKey) {
      f.isRowId = true;
    } else {
      uint32_t room = key.size() < size_t(kRowMax) ? uint32_t(kRowMax - key.size()) : 0;
      Rc rc = decodeColumn(reader, row, col, room, scratch);
      if (rc != kOk) return rc;
      if (!scratch.readable) readable = false;
      f.isNull = scratch.isNull;
      f.bytes = &scratch.bytes;
    }
    appendKeyField(f, rowId, format, key);
    if (key.size() + 4 > size_t(kRowMax)) return kTooBig;
  }
  appendRowIdKey(rowId, key);
  return kOk;
}

}  // namespace sq2
