// The faster paths of one run of the check; see fast_path_run.h.
#include "fast_path_run.h"

#include "two_thread_walk.h"

namespace sq2 {

namespace {

// The roots of every index the index pass will check.
std::unordered_set<uint32_t> IndexRootsOf(const Schema &schema) {
    std::unordered_set<uint32_t> roots;
    for (const TableInfo &t : schema.Tables())
        for (int id : t.indices) {
            int32_t r = schema.Indices()[size_t(id)].root;
            if (r > 0) roots.insert(uint32_t(r));
        }
    return roots;
}

// How many bucketed sums a walk takes at most: one per index, one per
// index list position.
size_t SumsOf(const Schema &schema) {
    size_t n = schema.Indices().size();
    for (const TableInfo &t : schema.Tables()) n += t.indices.size();
    return n;
}

} // namespace

FastPathRun::FastPathRun(const CheckPaths &chosen, PageCache &cache, const Schema &schema, uint32_t pageCount)
    : cache_(cache), schema_(schema), pageCount_(pageCount), paths_(chosen),
      large_(chosen.fingerprints && pageCount >= chosen.parallelPages), indexRoots_(IndexRootsOf(schema)),
      buckets_(KeyBuckets(SumsOf(schema))), entrySums_(cache.GetByteOrder(), indexRoots_, buckets_),
      watch_([this](uint32_t root, const Frame &f) { entrySums_.Watch(root, f); }) {
    if (large_) {
        helper_.Start();
        rowSums_ = std::make_unique<RowSums>(schema, 2, buckets_, paths_.handOverWhenIdle); // the walk's two threads
    }
}

bool FastPathRun::WalkTrees(const std::vector<std::string> &rootTexts, std::string &report) {
    return large_ &&
           WalkTreesOnTwoThreads(cache_, pageCount_, rootTexts, trees_, entrySums_, rowSums_.get(), helper_, report);
}

TreeNotes FastPathRun::StartCheckInOrder() {
    // The row key sums of a two-thread walk that gave up are not used.
    trees_ = TreeMap{};
    entrySums_ = EntrySums(cache_.GetByteOrder(), indexRoots_, buckets_);
    rowSums_.reset();
    if (!paths_.fingerprints) return {};
    return {&trees_, &watch_};
}

bool FastPathRun::JudgeDamage() {
    reach_ = paths_.fingerprints ? ReachOfDamage(cache_, schema_, trees_) : DamageReach{};
    return reach_.contained;
}

TableShortcut *FastPathRun::IndexShortcut() {
    if (!reach_.contained) return nullptr;
    if (!fingerprints_)
        fingerprints_ = std::make_unique<FingerprintPass>(cache_, schema_, trees_, reach_, CurrentFingerprintLimits(),
                                                          helper_, rowSums_.get(), &entrySums_, paths_, buckets_);
    return fingerprints_.get();
}

} // namespace sq2
