// A batch of index lookups made in key order (index_check.h). The index
// pass queues the entries a batch of rows needs, each index's keys one
// after the other in one buffer; the batch then looks up each index's keys
// sorted by key with one cursor (neighbouring keys share their pages, which
// stay in the cache), and hands back the entries that were not found in
// the order they were queued, which is the order of the row-by-row pass.
//
//   queued:  (row id, index position j, key or none) ...   keys: | k0 | k1 | ...
//   per j:   keys sorted (8 bytes after the batch's common prefix, then the
//            whole key) --> Search(first), SearchAfter(next) ...
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cursor.h"

namespace sq2 {

// Lookups a batch holds at most, unless the check's paths say otherwise.
inline constexpr uint32_t kLookupsPerBatch = 131072;

class LookupBatch {
public:
    // A batch of at most `maxLookups` lookups (at least one row's) and
    // kMaxKeyBytes key bytes.
    explicit LookupBatch(uint32_t maxLookups = kLookupsPerBatch) : maxLookups_(maxLookups) {}
    // Queues the entry of row `rowId` in the index at position `j`: its key,
    // or none (null: missing without a lookup).
    void Add(int32_t rowId, uint32_t j, const std::string *key);
    bool Empty() const { return lookups_.empty(); }
    // The batch holds as many key bytes or lookups as it takes.
    bool Full() const { return keys_.size() >= kMaxKeyBytes || lookups_.size() >= maxLookups_; }
    // Looks up every queued key of position j with `cursor` (open on that
    // index), in key order.
    void SearchInKeyOrder(uint32_t j, Cursor &cursor);
    // Calls `missing(rowId, j)` for every entry not found, in the order they
    // were queued, until it returns false; then false.
    template <class Missing>
    bool EachMissing(Missing &&missing) const {
        for (const Lookup &l : lookups_)
            if (!l.found && !missing(l.rowId, l.position)) return false;
        return true;
    }
    void Clear();

private:
    static constexpr size_t kMaxKeyBytes = size_t(6) << 20;
    uint32_t maxLookups_;
    struct Lookup {
        int32_t rowId;
        uint32_t position; // in the table's index list
        int64_t key;       // offset of the key in keys_, -1: missing, no lookup
        uint32_t keyLen;
        bool found;
    };
    // A queued lookup of one position, with the rank it is sorted by.
    struct Ranked {
        uint64_t rank;
        uint32_t at; // position in lookups_
    };
    // The lookups of position j, in the order they are to be made.
    void InKeyOrder(uint32_t j, std::vector<Ranked> &order) const;

    std::vector<Lookup> lookups_;
    std::string keys_;          // the batch's keys, one after the other
    std::vector<Ranked> order_; // of the position being looked up
};

} // namespace sq2
