// The key a table row must have in one of its indices (index_key.h): the
// row's value of every indexed column (its row id for the INTEGER PRIMARY
// KEY column), decoded from the row's record, then the row's table key.
#pragma once
#include <cstdint>
#include <string>

#include "page_cache.h"
#include "payload.h"
#include "record.h"
#include "schema.h"

namespace sq2 {

// Builds the key into `key` (format: 3 or 4). `readable` is false when value
// bytes lay behind a broken overflow chain. kCorrupt when the record cannot
// be decoded, kTooBig when the key would exceed kRowMax. `scratch` holds the
// column value being keyed (its buffer is reused from call to call).
Rc buildIndexKey(PageCache &cache, int format, const IndexInfo &ix, const TableInfo &t, const PayloadLoc &row,
                 int32_t rowId, ColumnValue &scratch, std::string &key, bool &readable);

}  // namespace sq2
