// The key a table row must have in one of its indices (index_key.h): the
// row's value of every indexed column (its row id for the INTEGER PRIMARY
// KEY column), decoded from the row's record, then the row's table key.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "key_set.h"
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
// Keys of at most this many bytes are built in RowKeyScratch::shortKey.
inline constexpr size_t kShortKeyBytes = 512;

// What keying rows needs besides their pages (reused from row to row).
struct RowKeyScratch {
  ColumnValue value;
  PayloadLoc row;   // the row being keyed, when it does not lie in its cell
  std::string key, tableKey;
  char shortKey[kShortKeyBytes];
};

// buildIndexKey for a row whose record lies wholly in its cell (its bytes
// are always readable). `key` is left in `scratch` (shortKey, or key when
// longer), valid until the scratch's next use.
Rc buildLocalIndexKey(const LocalRecord &record, int format, const IndexInfo &ix, const TableInfo &t, int32_t rowId,
                      RowKeyScratch &scratch, std::string_view &key);

// Adds the print (key_set.h, kSumSeed) of every index key that the rows of a
// parsed table page (`cells`, `cellCount` of `page`, a padded buffer) need:
// for index list position j of `t` to sums[j]. False when a row cannot be
// read or keyed (its table key included), or an index has no root.
bool sumRowKeys(PageCache &cache, const uint8_t *page, const uint16_t *cells, int cellCount, int format,
                const std::vector<IndexInfo> &indices, const TableInfo &t, PrintSum *sums, RowKeyScratch &scratch);

}  // namespace sq2
