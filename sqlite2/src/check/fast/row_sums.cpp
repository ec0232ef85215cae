// Row key sums taken by the b-tree walk's threads; see row_sums.h.
#include "row_sums.h"

#include "contract.h"
#include "page_parse.h"
#include "page_sums.h"

namespace sq2 {

struct RowSums::Table {
    const TableInfo *info = nullptr;
    std::vector<BucketSums> sums; // the threads' sums added up
    std::atomic<bool> failed{false};
    std::atomic<bool> walked{false}; // a walk started on its root
};

RowSums::RowSums(const Schema &schema, int walkers, uint32_t buckets, bool whenIdle)
    : schema_(schema), handOver_(walkers, whenIdle), walkers_(walkers), buckets_(buckets) {
    for (const TableInfo &t : schema.Tables()) {
        // Tables with no index, with no root, or with a root already planned are left out.
        if (t.indices.empty() || t.root <= 0 || byRoot_.count(uint32_t(t.root))) continue;
        bool usable = true;
        for (int id : t.indices) {
            const int32_t root = schema.Indices()[size_t(id)].root;
            // One index with no root, or with the table's own root, rules the whole table out.
            if (root <= 0 || root == t.root) usable = false;
        }
        if (!usable) continue;
        auto table = std::make_unique<Table>();
        table->info = &t;
        table->sums.assign(t.indices.size(), BucketSums(buckets));
        // Both maps give the table's place in tables_; each Table sits behind a unique_ptr because
        // its atomics cannot be moved when the vector grows.
        byInfo_[&t] = tables_.size();
        byRoot_[uint32_t(t.root)] = tables_.size();
        tables_.push_back(std::move(table));
    }
}

RowSums::~RowSums() = default;

int RowSums::TableOf(uint32_t root) {
    auto it = byRoot_.find(root);
    if (it == byRoot_.end()) return -1;
    // Looking a root up marks its table walked, so SumsOf() returns null for a planned table whose
    // tree no walk started.
    tables_[it->second]->walked = true;
    return int(it->second);
}

void RowSums::Prepare(Worker &w) const {
    // A worker's sums are sized once, on first need, with one vector per planned table.
    if (w.sums_.size() == tables_.size()) return;
    for (const auto &table : tables_) w.sums_.emplace_back(table->info->indices.size(), BucketSums(buckets_));
}

bool RowSums::Key(Worker &w, size_t table, const uint8_t *page, const uint16_t *cells, int count) {
    return SumRowKeys(w.cache_, page, cells, count, schema_.format, schema_.Indices(), *tables_[table]->info,
                      w.sums_[table].data(), w.scratch_);
}

void RowSums::KeyPage(Worker &w, int table, const Frame &f) {
    Table &tb = *tables_[size_t(table)];
    if (tb.failed) return;
    const PageParse &parse = ParseOf(f);
    // A page taken by Offer() is keyed by the thread that takes it, so it must not be keyed here
    // as well.
    if (handOver_.Offer(uint32_t(table), f, parse.cells, parse.cellCount)) return;
    Prepare(w);
    // Once a table has failed, its later pages are skipped (see the test above).
    if (!Key(w, size_t(table), f.data, parse.cells, parse.cellCount)) tb.failed = true;
}

void RowSums::Drain(Worker &w, const std::atomic<bool> &stop) {
    Prepare(w);
    // WalkDone() comes before Take(), so that once both threads reach this point, neither waits
    // for a walk that has ended.
    handOver_.WalkDone();
    for (;;) {
        const PageHandOver::Taken taken = handOver_.Take(w.handed_, stop);
        if (taken == PageHandOver::Taken::Stopped) {
            std::lock_guard<std::mutex> lock(mutex_);
            // A stopped worker's sums are never merged, and stopped_ makes SumsOf() return null
            // for every table.
            stopped_ = true;
            return;
        }
        if (taken == PageHandOver::Taken::AllDone) break;
        const PageHandOver::Page &page = w.handed_;
        Table &tb = *tables_[page.table];
        if (!tb.failed && !Key(w, page.table, page.data, page.cells, page.cellCount)) tb.failed = true;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // Sums merge under the lock, one worker at a time; each worker may merge only once.
    SQ2_CONTRACT(drained_ < walkers_);
    for (size_t t = 0; t < tables_.size(); ++t)
        for (size_t j = 0; j < w.sums_[t].size(); ++j) tables_[t]->sums[j].Add(w.sums_[t][j]);
    ++drained_;
}

const std::vector<BucketSums> *RowSums::SumsOf(const TableInfo &t) const {
    auto it = byInfo_.find(&t);
    // Sums count only when every walker drained to the end, none stopped, and no handed page was
    // left untaken.
    if (it == byInfo_.end() || stopped_ || drained_ != walkers_ || handOver_.Waiting() != 0) return nullptr;
    const Table &table = *tables_[it->second];
    return table.failed || !table.walked ? nullptr : &table.sums;
}

} // namespace sq2
