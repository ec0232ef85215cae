// Row key sums taken by the b-tree walk's threads; see row_sums.h.
#include "row_sums.h"

#include <algorithm>
#include <iterator>
#include <thread>

#include "contract.h"

namespace sq2 {

struct RowSums::Table {
  const TableInfo *info = nullptr;
  std::vector<FingerprintSum> sums;          // the threads' sums added up
  std::atomic<bool> failed{false};
  std::atomic<bool> walked{false};     // a walk started on its root
};

RowSums::RowSums(const Schema &schema, int walkers, bool whenIdle)
    : schema_(schema), handed_(kWaiting), walking_(walkers), walkers_(walkers), whenIdle_(whenIdle) {
  for (const TableInfo &t : schema.Tables()) {
    if (t.indices.empty() || t.root <= 0 || byRoot_.count(uint32_t(t.root))) continue;
    bool usable = true;
    for (int id : t.indices) {
      const int32_t root = schema.Indices()[size_t(id)].root;
      if (root <= 0 || root == t.root) usable = false;
    }
    if (!usable) continue;
    auto table = std::make_unique<Table>();
    table->info = &t;
    table->sums.assign(t.indices.size(), FingerprintSum{});
    byInfo_[&t] = tables_.size();
    byRoot_[uint32_t(t.root)] = tables_.size();
    tables_.push_back(std::move(table));
  }
}

RowSums::~RowSums() = default;

int RowSums::TableOf(uint32_t root) {
  auto it = byRoot_.find(root);
  if (it == byRoot_.end()) return -1;
  tables_[it->second]->walked = true;
  return int(it->second);
}

void RowSums::Prepare(Worker &w) const {
  if (w.sums_.size() == tables_.size()) return;
  for (const auto &table : tables_) w.sums_.emplace_back(table->info->indices.size());
}

bool RowSums::Key(Worker &w, size_t table, const uint8_t *page, const uint16_t *cells, int count) {
  return SumRowKeys(w.cache_, page, cells, count, schema_.format, schema_.Indices(), *tables_[table]->info,
                    w.sums_[table].data(), w.scratch_);
}

void RowSums::Page(Worker &w, int table, const Frame &f) {
  Table &tb = *tables_[size_t(table)];
  if (tb.failed) return;
  if ((!whenIdle_ || idle_.load(std::memory_order_relaxed)) && waitingNow_.load(std::memory_order_relaxed) < kWaiting) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (waiting_ < kWaiting) {
      SQ2_CONTRACT(f.cellCount >= 0 && f.cellCount <= kMaxCells);
      Item &item = handed_[waiting_];
      item.table = uint32_t(table);
      item.cellCount = f.cellCount;
      std::copy(f.cells, f.cells + f.cellCount, item.cells);
      std::copy(std::begin(f.data), std::end(f.data), item.data);
      waitingNow_.store(++waiting_, std::memory_order_relaxed);
      return;
    }
  }
  Prepare(w);
  if (!Key(w, size_t(table), f.data, f.cells, f.cellCount)) tb.failed = true;
}

void RowSums::Drain(Worker &w, const std::atomic<bool> &stop) {
  Prepare(w);
  const int walkingBefore = walking_.fetch_sub(1);
  SQ2_CONTRACT(walkingBefore > 0);   // once for each walking thread
  idle_ = true;
  for (;;) {
    uint32_t table = 0;
    int count = 0;
    bool got = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stop) {
        stopped_ = true;
        return;
      }
      if (waiting_ > 0) {
        SQ2_CONTRACT(waiting_ <= kWaiting);
        const Item &item = handed_[--waiting_];
        waitingNow_.store(waiting_, std::memory_order_relaxed);
        table = item.table;
        count = item.cellCount;
        std::copy(item.cells, item.cells + count, w.cells_);
        std::copy(std::begin(item.data), std::end(item.data), w.page_);
        got = true;
      } else if (walking_.load() == 0) {
        break;
      }
    }
    if (!got) {
      std::this_thread::yield();   // the other walk may hand over more
      continue;
    }
    Table &tb = *tables_[table];
    if (!tb.failed && !Key(w, table, w.page_, w.cells_, count)) tb.failed = true;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  SQ2_CONTRACT(drained_ < walkers_);
  for (size_t t = 0; t < tables_.size(); ++t)
    for (size_t j = 0; j < w.sums_[t].size(); ++j) tables_[t]->sums[j].Add(w.sums_[t][j]);
  ++drained_;
}

const std::vector<FingerprintSum> *RowSums::SumsOf(const TableInfo &t) const {
  auto it = byInfo_.find(&t);
  if (it == byInfo_.end() || stopped_ || drained_ != walkers_ || waiting_ != 0) return nullptr;
  const Table &table = *tables_[it->second];
  return table.failed || !table.walked ? nullptr : &table.sums;
}

}  // namespace sq2
