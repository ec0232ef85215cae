// Sums of index entries taken by the b-tree walk; see entry_sums.h.
#include "entry_sums.h"

#include "page_parse.h"
#include "page_sums.h"

namespace sq2 {

void EntrySums::Watch(uint32_t root, const Frame &page) {
    if (root != root_) {
        root_ = root;
        tree_ = wanted_->count(root) ? &(trees_[root] = Tree{BucketSums(buckets_), true}) : nullptr;
    }
    if (!tree_ || !tree_->summed) return;
    const PageParse &parse = ParseOf(page);
    if (!SumLocalEntries(page.data, parse.cells, parse.cellCount, bo_, tree_->sum))
        tree_->summed = false; // the fingerprint pass adds this tree up itself
}

const BucketSums *EntrySums::SumOf(uint32_t root) const {
    auto it = trees_.find(root);
    return it != trees_.end() && it->second.summed ? &it->second.sum : nullptr;
}

void EntrySums::Add(const EntrySums &other) {
    for (const auto &[root, tree] : other.trees_) trees_[root] = tree;
}

} // namespace sq2
