// The key a table row must have in one of its indices (index_key.h): the
// row's value of every indexed column (its row id for the INTEGER PRIMARY
// KEY column), decoded from the row's record, then the row's table key.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "page_cache.h"
#include "payload.h"
#include "record.h"
#include "schema.h"

namespace sq2 {

// Builds the key into `key` (format: 3 or 4). `readable` is false when value
// bytes lay behind a broken overflow chain. kCorrupt when the record cannot
// be decoded, kTooBig when the key would exceed kRowMax. `scratch` holds the
// column value being keyed (its buffer is reused from call to call).
Rc BuildIndexKey(PageCache &cache, int format, const IndexInfo &ix, const TableInfo &t, const PayloadLoc &row,
                 int32_t rowId, ColumnValue &scratch, std::string &key, bool &readable);
// Keys of at most this many bytes are built in RowKeyScratch::shortKey.
inline constexpr size_t kShortKeyBytes = 512;

// What keying rows needs besides their pages (reused from row to row).
struct RowKeyScratch {
    ColumnValue value;
    PayloadLoc row; // the row being keyed, when it does not lie in its cell
    std::string key, tableKey;
    char shortKey[kShortKeyBytes];
};

// A row of a parsed table page (a padded buffer), as keying needs it: its
// record where it lies when it lies wholly in its cell (`local`), else its
// payload's place in scratch.row; and its row id.
struct PageRow {
    bool local;
    LocalRecord record;
    int32_t rowId;
};
PageRow PageRowAt(const uint8_t *page, int off, const ByteOrder &bo, RowKeyScratch &scratch);

// The key of `row` for index `ix`, as BuildIndexKey builds it; a local
// record is keyed where it lies (and is always readable). `key` is left in
// `scratch` (shortKey or key), valid until the scratch's next use.
Rc PageRowKey(PageCache &cache, int format, const IndexInfo &ix, const TableInfo &t, const PageRow &row,
              RowKeyScratch &scratch, std::string_view &key, bool &readable);

} // namespace sq2
