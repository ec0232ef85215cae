// Fingerprint sums of a page; see page_sums.h.
#include "page_sums.h"

#include <string_view>

#include "btree_page.h"
#include "payload.h"
#include "row_id_key.h"

namespace sq2 {

bool SumLocalEntries(const uint8_t *page, const uint16_t *cells, int cellCount, const ByteOrder &bo, BucketSums &sum) {
    for (int i = 0; i < cellCount; ++i) {
        const uint32_t keySize = CellKeySize(page, cells[i], bo);
        const uint32_t payload = keySize + CellDataSize(page, cells[i], bo);
        const uint32_t start = uint32_t(cells[i]) + kCellHeader;
        // The whole payload (key plus data) must fit within kMaxLocal and the key must end inside
        // the page; on false, the cells before this one stay added to `sum`.
        if (payload > uint32_t(kMaxLocal) || start + keySize > uint32_t(kPageSize)) return false;
        sum.Add(Fingerprint(page + start, keySize, kSumSeed), KeyTail(page + start, keySize));
    }
    return true;
}

bool SumRowKeys(PageCache &cache, const uint8_t *page, const uint16_t *cells, int cellCount, int format,
                const std::vector<IndexInfo> &indices, const TableInfo &t, BucketSums *sums, RowKeyScratch &scratch,
                std::vector<uint32_t> *unkeyed, size_t most) {
    // added[] holds one fingerprint per index position, so that a row that fails partway can take
    // back what it already added.
    constexpr size_t kMostIndices = 64; // a row's fingerprints kept to take back
    const ByteOrder &bo = cache.GetByteOrder();
    // With more than 64 indices added[] cannot hold them all, so any row that cannot be keyed
    // makes the whole page fail.
    if (t.indices.size() > kMostIndices) unkeyed = nullptr;
    uint64_t added[kMostIndices];
    for (int i = 0; i < cellCount; ++i) {
        const PageRow row = PageRowAt(page, cells[i], bo, scratch);
        // As the sets' pass does: the row's table key must be readable.
        uint32_t len = 0;
        // A row that is not wholly local has its table key read through its overflow pages; if
        // that fails, the page fails.
        if (!row.local && !CellKeyAt(cache, page, cells[i], scratch.tableKey, len)) return false;
        // Each index key of the row goes into the bucket chosen by this same tail, so a row found
        // in one sum is looked for in the same bucket of every other sum.
        const uint32_t tail = RowIdKeyValue(row.rowId);
        for (uint32_t j = 0; j < t.indices.size(); ++j) {
            const IndexInfo &ix = indices[size_t(t.indices[j])];
            if (ix.root == 0) return false;
            std::string_view key;
            bool readable = true;
            if (PageRowKey(cache, format, ix, t, row, scratch, key, readable) != kOk || !readable) {
                // Once `most` tails are held, the next row that cannot be keyed fails the page.
                if (!unkeyed || unkeyed->size() >= most) return false;
                // Only positions below j were added: for a row that fails at j = 2, the
                // fingerprints in sums[0] and sums[1] are removed, so the row adds nothing at all.
                for (uint32_t back = 0; back < j; ++back) sums[back].Remove(added[back], tail);
                unkeyed->push_back(tail);
                break;
            }
            // Every key of the row ends with its table key: the row id's.
            const auto *k = reinterpret_cast<const uint8_t *>(key.data());
            const uint64_t fingerprint = Fingerprint(k, key.size(), kSumSeed);
            sums[j].Add(fingerprint, tail);
            if (unkeyed) added[j] = fingerprint;
        }
    }
    return true;
}

} // namespace sq2
