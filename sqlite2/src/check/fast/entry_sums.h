// The fingerprint sums of the entries of index trees (page_sums.h), taken
// as the b-tree check walks them: the check shows each page it enters to
// Watch() (a PageWatch, tree_checker.h), so the fingerprint pass need not
// read those trees a second time.
//
//   page of a wanted root's tree --> that tree's sum += its entries
//   an entry whose key is not wholly in its cell --> the tree is not summed
//
// One object serves one walk: the pages of a tree come one after the
// other, from the tree's root on. The two-thread walk keeps one per thread
// and adds them up afterwards.
#pragma once
#include <cstdint>
#include <unordered_map>
#include <unordered_set>

#include "fingerprint.h"
#include "format.h"
#include "page_cache.h"

namespace sq2 {

class EntrySums {
public:
    // Sums the trees whose roots are in `wanted` (which must outlive this),
    // `buckets` buckets each.
    EntrySums(const ByteOrder &bo, const std::unordered_set<uint32_t> &wanted, uint32_t buckets)
        : bo_(bo), wanted_(&wanted), buckets_(buckets) {}

    // Empty sums of the same trees, for another walk.
    EntrySums Fresh() const { return EntrySums(bo_, *wanted_, buckets_); }

    // A page of the tree of `root`, parsed and held.
    void Watch(uint32_t root, const Frame &page);
    // The sum of the entries of the tree of `root`, when it was walked and
    // every entry's key lay in its cell; null otherwise.
    const BucketSums *SumOf(uint32_t root) const;
    // Takes over the sums another walk took (of other trees).
    void Add(const EntrySums &other);

private:
    struct Tree {
        BucketSums sum;
        bool summed = true;
    };

    ByteOrder bo_;
    const std::unordered_set<uint32_t> *wanted_;
    uint32_t buckets_;
    std::unordered_map<uint32_t, Tree> trees_;
    uint32_t root_ = 0;    // of the tree being walked
    Tree *tree_ = nullptr; // its sums, null when it is not wanted
};

} // namespace sq2
