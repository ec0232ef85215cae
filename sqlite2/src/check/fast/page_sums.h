// Fingerprint sums (fingerprint.h, kSumSeed) of what one parsed b-tree page
// holds: the entries of an index page, or the index keys that the rows of
// a table page need. The b-tree walk's threads and the fingerprint pass add
// pages up with these; the sums of a tree are the sums of its pages.
//
//   index page: cell key ........................ -> sum += fingerprint(key)
//   table page: row -> key for index j (row_key.h) -> sums[j] += fingerprint(key)
//   (each into the bucket of the key's last four bytes, fingerprint.h)
#pragma once
#include <cstdint>
#include <vector>

#include "fingerprint.h"
#include "format.h"
#include "page_cache.h"
#include "row_key.h"
#include "schema.h"

namespace sq2 {

// Adds the fingerprint of the key of every cell (`cells`, `cellCount` of
// `page`, a padded buffer) to `sum`. False when a key does not lie wholly
// in its cell (then the sum is incomplete: the page's keys must be read
// through their overflow pages).
bool SumLocalEntries(const uint8_t *page, const uint16_t *cells, int cellCount, const ByteOrder &bo, BucketSums &sum);

// Adds the fingerprint of every index key that the rows of a parsed table
// page need: for index list position j of `t` to sums[j]. False when a row
// cannot be read or keyed (its table key included), or an index has no
// root. With `unkeyed`, a row whose table key can be read but one of whose
// index keys cannot be built or read adds nothing and its table key's last
// four bytes go there instead (at most `most` of them; past that: false).
bool SumRowKeys(PageCache &cache, const uint8_t *page, const uint16_t *cells, int cellCount, int format,
                const std::vector<IndexInfo> &indices, const TableInfo &t, BucketSums *sums, RowKeyScratch &scratch,
                std::vector<uint32_t> *unkeyed = nullptr, size_t most = 0);

} // namespace sq2
