// Row key sums taken beside the b-tree check; see row_sums.h.
#include "row_sums.h"

#include <thread>

#include "btree_page.h"
#include "row_key.h"

namespace sq2 {

namespace {
// The root and the level below it are split into pieces; deeper subtrees are
// walked whole by the thread that takes them.
constexpr uint32_t kSplitLevels = 2;
}  // namespace

// Per-table state shared by all worker threads. `sums` only receives the merged worker sums in
// work(), under mutex_. `failed` and `pages` are atomics because several threads may walk pieces
// of the same table at once.
struct RowSums::Table {
  const TableInfo *info = nullptr;
  std::vector<PrintSum> sums;          // filled in by the workers
  std::atomic<bool> failed{false};
  std::atomic<uint32_t> pages{0};      // pages visited so far
};

// One thread's private buffers. `page` has kPagePad extra bytes because sumRowKeys takes a padded
// buffer. `sums` is laid out like tables_ (one PrintSum per index-list position), so a thread adds
// its prints without locking and merges them once at the end of work().
struct RowSums::Worker {
  explicit Worker(PageCache &c) : cache(c) {}
  PageCache &cache;
  uint8_t page[kPageSize + kPagePad] = {};
  uint16_t cells[kMaxCells] = {};
  RowKeyScratch scratch;
  std::vector<std::vector<PrintSum>> sums;   // per table, merged at the end
  std::vector<uint32_t> stack, children;
};

RowSums::RowSums(const Schema &schema, uint32_t pageCount) : schema_(schema), pageCount_(pageCount) {
  for (const TableInfo &t : schema.tables()) {
    // A table is planned only when it has indices and its root lies inside the file; anything else
    // is never planned, so sumsOf gives null for it.
    if (t.indices.empty() || t.root <= 0 || uint32_t(t.root) > pageCount) continue;
    bool usable = true;
    for (int id : t.indices) {
      const int32_t root = schema.indices()[size_t(id)].root;
      // An index whose root is unknown (0 or negative), or which shares the table's root, leaves
      // the whole table unplanned.
      if (root <= 0 || root == t.root) usable = false;
    }
    if (!usable) continue;
    auto table = std::make_unique<Table>();
    table->info = &t;
    table->sums.assign(t.indices.size(), PrintSum{});
    // byInfo_ keys on the TableInfo's address inside the schema. sumsOf must therefore be given
    // the same TableInfo object, not a copy.
    byInfo_[&t] = tables_.size();
    // Each table starts as one level-0 piece at its root. Splitting it into more pieces happens in
    // runPiece.
    todo_.push_back(Piece{uint32_t(tables_.size()), uint32_t(t.root), 0});
    tables_.push_back(std::move(table));
  }
}

RowSums::~RowSums() = default;

bool RowSums::take(Piece &piece, const std::atomic<bool> &stop) {
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // A set `stop` is recorded in stopped_ so that sumsOf reports every table as unknown
      // afterwards.
      if (stop) {
        stopped_ = true;
        return false;
      }
      if (!todo_.empty()) {
        piece = todo_.back();
        todo_.pop_back();
        ++busy_;
        return true;
      }
      // Nothing is queued and nothing is running, so no piece can appear any more and the walk is
      // over. If pieces are still busy, the loop yields and looks again.
      if (busy_ == 0) return false;
    }
    std::this_thread::yield();   // a piece being split may add more
  }
}

bool RowSums::visit(Table &table, uint32_t page, Worker &w, std::vector<uint32_t> &children) {
  // The fetch_add counts visits over all threads of the table and returns the count before this
  // visit. With pageCount_ 100, the 101st visit fails, which ends a walk that loops back into the
  // tree.
  if (page == 0 || page > pageCount_ || table.pages.fetch_add(1) >= pageCount_) return false;
  int count = 0;
  const ByteOrder &bo = w.cache.byteOrder();
  if (w.cache.source().read(page, w.page) != kOk || !parsePage(w.page, bo, w.cells, count)) return false;
  // The table's position in tables_ selects this worker's sums row for it.
  const size_t t = byInfo_.at(table.info);
  if (!sumRowKeys(w.cache, w.page, w.cells, count, schema_.format, schema_.indices(), *table.info, w.sums[t].data(),
                  w.scratch))
    return false;
  // Every cell's left child and then the page's right child are listed; 0 means there is none, as
  // on a leaf. The order does not matter to the result, because the prints are added.
  for (int i = 0; i < count; ++i) {
    const uint32_t left = cellAt(w.page, w.cells[i], bo).leftChild;
    if (left != 0) children.push_back(left);
  }
  if (const uint32_t right = rightChild(w.page, bo); right != 0) children.push_back(right);
  return true;
}

void RowSums::runPiece(const Piece &piece, Worker &w, const std::atomic<bool> &stop) {
  Table &table = *tables_[piece.table];
  if (table.failed) return;
  // Levels 0 and 1 are visited one page at a time, and their children are queued one level deeper.
  // With kSplitLevels at 2, the root's grandchildren become pieces that are walked whole.
  if (piece.level < kSplitLevels) {
    w.children.clear();
    if (!visit(table, piece.page, w, w.children)) {
      table.failed = true;
      return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    for (uint32_t child : w.children) todo_.push_back(Piece{piece.table, child, piece.level + 1});
    return;
  }
  // A piece below the split levels is walked depth first on the worker's own stack. visit pushes
  // each page's children straight onto that stack.
  w.stack.assign(1, piece.page);
  // Cut short when the b-tree check found something (then take() notes it).
  while (!w.stack.empty() && !table.failed && !stop) {
    const uint32_t page = w.stack.back();
    w.stack.pop_back();
    // A failed visit marks the table, which ends this loop. Pieces of the same table that start
    // later return at once.
    if (!visit(table, page, w, w.stack)) table.failed = true;
  }
}

void RowSums::work(PageCache &cache, const std::atomic<bool> &stop) {
  Worker w(cache);
  // emplace_back(n) gives each table n default PrintSums, one per index-list position.
  for (const auto &table : tables_) w.sums.emplace_back(table->info->indices.size());
  Piece piece{};
  while (take(piece, stop)) {
    runPiece(piece, w, stop);
    // busy_ falls only after runPiece has queued its children. take() therefore never sees the
    // pieces gone while children are still about to be added.
    std::lock_guard<std::mutex> lock(mutex_);
    --busy_;
  }
  // The merge takes the lock because every thread adds into the same tables_ sums. Sums of failed
  // tables are merged too, but sumsOf never hands them out.
  std::lock_guard<std::mutex> lock(mutex_);
  for (size_t t = 0; t < tables_.size(); ++t)
    for (size_t j = 0; j < w.sums[t].size(); ++j) tables_[t]->sums[j].add(w.sums[t][j]);
}

const std::vector<PrintSum> *RowSums::sumsOf(const TableInfo &t) const {
  auto it = byInfo_.find(&t);
  // Null when the table was not planned, when any work() call gave up, or when pieces are still
  // queued or running. The shared state is read without the lock, so this must only run once every
  // work() call has returned.
  if (it == byInfo_.end() || stopped_ || !todo_.empty() || busy_ != 0) return nullptr;
  const Table &table = *tables_[it->second];
  return table.failed ? nullptr : &table.sums;
}

}  // namespace sq2
