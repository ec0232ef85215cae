// Sums of the index keys that the rows of tables need (fingerprint.h,
// page_sums.h), taken on a large file by the two threads of the b-tree walk
// (two_thread_walk.h):
//
//   walk of a table's tree: every page it enters (parsed, in a held frame)
//       --> keyed there, while the other thread still walks trees of its own
//       --> else handed over (page_handover.h) while a slot is free; with
//           every slot taken, keyed there
//   a thread with no tree left: takes pages handed over and keys them,
//   until no walk can add more
//
// (Tests and the fuzzer hand pages over whenever a slot is free, also while
// both threads walk: whenIdle false.)
//
// So the rows are keyed where the walk already holds their pages. A row
// that cannot be keyed marks its table's sums unknown. The index pass uses
// the sums only when the b-tree check found nothing: then each table's tree
// is a proper tree, its walk met each of its pages exactly once, and every
// page was keyed once, here or by the other thread (fingerprint_pass.h).
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "fingerprint.h"
#include "page_cache.h"
#include "page_handover.h"
#include "row_key.h"
#include "schema.h"

namespace sq2 {

class RowSums {
public:
    // Plans the tables of `schema` that have indices, every one with a root
    // page other than the table's; `walkers` threads will walk the trees.
    // `whenIdle`: pages are handed over only once a thread has no tree left
    // (otherwise whenever a slot is free). Sums have `buckets` buckets.
    RowSums(const Schema &schema, int walkers, uint32_t buckets, bool whenIdle = true);
    ~RowSums();

    // What one thread needs: a page cache of its own (for overflow pages and
    // the pages it reads), its own sums until it is done.
    class Worker {
    public:
        explicit Worker(PageCache &cache) : cache_(cache) {}

    private:
        friend class RowSums;
        PageCache &cache_;
        PageHandOver::Page handed_; // a page taken from the other thread
        RowKeyScratch scratch_;
        std::vector<std::vector<BucketSums>> sums_; // per table
    };

    // True when `root` is the root of a planned table (such trees are best
    // walked first).
    bool IsTable(uint32_t root) const { return byRoot_.count(root) != 0; }
    // The table whose tree has root `root` (its number here), or -1. A walk
    // that starts on such a root calls KeyPage() for every page it enters.
    int TableOf(uint32_t root);
    // Keys the rows of a page of `table` (parsed, held) or hands it over.
    void KeyPage(Worker &w, int table, const Frame &f);
    // Called once by each thread when its walk has no tree left (or stopped):
    // keys handed-over pages until none is left and every walk is done, or
    // `stop` is set. Then its sums count.
    void Drain(Worker &w, const std::atomic<bool> &stop);
    // After every Drain() returned: the sums of t's rows for each position of
    // its index list, or null when they are not known.
    const std::vector<BucketSums> *SumsOf(const TableInfo &t) const;

private:
    struct Table;
    bool Key(Worker &w, size_t table, const uint8_t *page, const uint16_t *cells, int count);
    void Prepare(Worker &w) const;

    const Schema &schema_;
    std::vector<std::unique_ptr<Table>> tables_;
    std::unordered_map<const TableInfo *, size_t> byInfo_;
    std::unordered_map<uint32_t, size_t> byRoot_;
    PageHandOver handOver_;
    std::mutex mutex_; // for the rest
    const int walkers_;
    const uint32_t buckets_;
    int drained_ = 0; // Drain() calls that ran to the end
    bool stopped_ = false;
};

} // namespace sq2
