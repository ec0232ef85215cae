// The fingerprint pass's own state: what it keeps of a table while it
// answers for it (fingerprint_pass.h). Used by fingerprint_pass.cpp and
// fingerprint_sums.cpp alone.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "fingerprint_pass.h"

namespace sq2 {

// A row missing from the index at list position `position`, or
// (failure) the row whose key for it could not be built; ordered by the
// row's table key, then position.
struct FingerprintPass::Miss {
    std::string tableKey;
    uint32_t position = 0;
    int32_t rowId = 0;
    CellPlace place;
    bool operator<(const Miss &o) const {
        return tableKey != o.tableKey ? tableKey < o.tableKey : position < o.position;
    }
};

struct FingerprintPass::Pending {
    uint32_t row; // the row's table key: Scanner::rowKeys[row]
    uint32_t position;
    int32_t rowId;
    CellPlace place;
    uint32_t set;         // which of the two sets holds the index's entries
    uint64_t fingerprint; // 0: missing without a lookup
    uint32_t keyTail;     // the key's last four bytes (KeyBucket)
};

// An index tree of the table: the positions of the index list it serves
// (two indices may name one root), its entries, the set it goes to, and
// its hidden keys.
struct FingerprintPass::Served {
    uint16_t owner;
    int32_t root;
    std::vector<uint32_t> positions;
    uint64_t cells;
    uint32_t set;
    std::vector<std::string> hidden;
};

// How the table is gone over: its index trees, spread over the two sets
// (largest first, each to the set with fewer entries so far), the set
// and tree of each index list position, the sets' entries, the table's
// pages in file order (then those the freelist claimed), the buckets
// where each position's sums differ (unknown when `everyBucket`), and
// the fingerprints of each position's hidden keys (sorted).
struct FingerprintPass::Plan {
    std::vector<Served> served;
    std::vector<uint32_t> setOf;
    std::vector<uint32_t> servedOf;
    uint64_t setEntries[2] = {0, 0};
    std::vector<uint32_t> rowPages;
    bool everyBucket = true;
    std::vector<std::vector<bool>> differs;
    std::vector<std::vector<std::pair<uint64_t, uint32_t>>> hiddenPrints;
};

// What one thread needs to read pages and key rows (a page source and a
// cache of its own for a second thread), and what it found.
struct FingerprintPass::Scanner {
    explicit Scanner(PageCache &c) : cache(c) {}
    // Reads page p into page and parses it into cells/cellCount.
    bool ReadPage(uint32_t p);
    // The key bytes of cell i of page (in the page, or read into `buf`);
    // null when they cannot be read or are longer than any key the pass
    // builds.
    const uint8_t *CellKey(int i, std::string &buf, uint32_t &len);
    void Clear();

    PageCache &cache;
    uint32_t pageNo = 0;
    uint8_t page[kPageSize + kPagePad] = {};
    uint16_t cells[kMaxCells] = {};
    int cellCount = 0;
    std::vector<Miss> misses;
    bool failed = false; // `failure`: the first row (by key) that cannot be keyed
    Miss failure;
    Rc failRc = kOk;
    std::vector<PlacedFailure> failures; // every such row
    std::vector<Pending> pending;
    std::vector<std::string> rowKeys; // table keys of the pending rows
    size_t rowKeysUsed = 0;
    std::vector<uint64_t> fingerprints;
    std::vector<uint32_t> tails;
    RowKeyScratch scratch;         // the row being keyed and its keys
    std::string entry;             // an index entry's key read from overflow pages
    std::vector<BucketSums> sums;  // of the pages read for FindDifferences
    std::vector<uint32_t> unkeyed; // the key tails of the rows there that cannot be keyed
};

} // namespace sq2
