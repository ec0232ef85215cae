// The index pass; see index_check.h.
#include "index_check.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "cursor.h"
#include "index_key.h"
#include "record.h"
#include "row_key.h"

namespace sq2 {

namespace {

constexpr size_t kTableSlot = 1;
constexpr size_t kFirstIndexSlot = 2;
constexpr char kRootBelowTwo[] = "root page number less than 2";
constexpr char kMalformed[] = "database disk image is malformed";
constexpr char kIoError[] = "disk I/O error";
constexpr char kTooMuchData[] = "too much data for one table row";
// A batch of sorted lookups holds at most this many key bytes or lookups.
constexpr size_t kBatchKeyBytes = size_t(6) << 20;
constexpr size_t kBatchLookups = 131072;

class IndexPass {
 public:
  IndexPass(PageCache &cache, const Schema &schema, const std::function<bool(const std::string &)> &emit,
            const std::unordered_set<uint32_t> *walkedRoots, TableShortcut *shortcut)
      : cache_(cache), schema_(schema), emit_(emit), walkedRoots_(walkedRoots), shortcut_(shortcut) {}
  PassResult Run();

 private:
  // One index entry a row needs: the lookup (key in keys_) or none.
  struct Lookup {
    int32_t rowId;
    uint32_t j;        // position in the table's index list
    int64_t key;       // offset of the key in keys_, -1: missing, no lookup
    uint32_t keyLen;
    bool found;
  };

  Cursor &Slot(size_t i);
  PassResult Table(const TableInfo &t);
  bool SortedLookups(const TableInfo &t) const;
  // Looks up the batch in key order, then reports in row order. False when
  // the row sink asked to stop.
  bool Flush(const TableInfo &t);
  // Reports what a shortcut found.
  PassResult Report(const TableInfo &t, const TableAnswer &answer);
  bool Say(const std::string &row) {
    if (!emit_(row)) {
      aborted_ = true;
      return false;
    }
    return true;
  }

  PageCache &cache_;
  const Schema &schema_;
  const std::function<bool(const std::string &)> &emit_;
  const std::unordered_set<uint32_t> *walkedRoots_;
  TableShortcut *shortcut_;
  std::vector<std::unique_ptr<Cursor>> slots_;
  ColumnValue value_;   // the column value being keyed (its buffer is reused)
  bool aborted_ = false;
  std::vector<Lookup> batch_;
  std::string keys_;   // the batch's keys, one after the other
};

bool IndexPass::SortedLookups(const TableInfo &t) const {
  if (!walkedRoots_ || !walkedRoots_->count(uint32_t(t.root))) return false;
  for (int id : t.indices) {
    int32_t root = schema_.Indices()[size_t(id)].root;
    if (root != 0 && !walkedRoots_->count(uint32_t(root))) return false;
  }
  return true;
}

bool IndexPass::Flush(const TableInfo &t) {
  const auto &indices = schema_.Indices();
  // Lookups go in key order: sorted first by 8 key bytes after the batch's
  // common prefix, which is cheaper than comparing whole keys.
  struct Item {
    uint64_t rank;
    uint32_t at;   // position in batch_
  };
  std::vector<Item> items;
  const auto *base = reinterpret_cast<const uint8_t *>(keys_.data());
  for (uint32_t j = 0; j < t.indices.size(); ++j) {
    items.clear();
    size_t common = SIZE_MAX;
    const uint8_t *first = nullptr;
    for (uint32_t i = 0; i < batch_.size(); ++i) {
      const Lookup &l = batch_[i];
      if (l.j != j || l.key < 0) continue;
      const uint8_t *k = base + l.key;
      if (!first) {
        first = k;
        common = l.keyLen;
      } else {
        size_t c = 0;
        size_t lim = std::min<size_t>(common, l.keyLen);
        while (c < lim && k[c] == first[c]) ++c;
        common = c;
      }
      items.push_back({0, i});
    }
    for (Item &it : items) {
      const Lookup &l = batch_[it.at];
      for (size_t b = 0; b < 8; ++b)
        it.rank = it.rank << 8 | (common + b < l.keyLen ? base[size_t(l.key) + common + b] : 0);
    }
    // Ranks order keys as the tree does (a smaller rank is a smaller key);
    // equal ranks are settled by the whole keys, so that each lookup's key
    // is not below the one before, which SearchAfter needs.
    std::sort(items.begin(), items.end(), [&](const Item &a, const Item &b) {
      if (a.rank != b.rank) return a.rank < b.rank;
      const Lookup &x = batch_[a.at], &y = batch_[b.at];
      std::string_view kx(keys_.data() + x.key, x.keyLen), ky(keys_.data() + y.key, y.keyLen);
      int c = kx.compare(ky);
      return c != 0 ? c < 0 : a.at < b.at;
    });
    Cursor &c = Slot(kFirstIndexSlot + j);
    bool firstLookup = true;
    for (const Item &it : items) {
      Lookup &l = batch_[it.at];
      l.found = firstLookup ? c.Search(base + l.key, l.keyLen) : c.SearchAfter(base + l.key, l.keyLen);
      firstLookup = false;
    }
  }
  bool go = true;
  for (const Lookup &l : batch_) {
    if (l.found) continue;
    const IndexInfo &ix = indices[size_t(t.indices[l.j])];
    if (!Say("rowid " + std::to_string(l.rowId) + " missing from index " + ix.name)) {
      go = false;
      break;
    }
  }
  batch_.clear();
  keys_.clear();
  return go;
}

Cursor &IndexPass::Slot(size_t i) {
  while (slots_.size() <= i) slots_.push_back(std::make_unique<Cursor>(cache_));
  return *slots_[i];
}

PassResult IndexPass::Table(const TableInfo &t) {
  const auto &indices = schema_.Indices();
  if (t.root <= 0) return PassFailure(kInternal);
  Cursor &tc = Slot(kTableSlot);
  Rc rc = tc.Open(uint32_t(t.root));
  if (rc != kOk) return PassFailure(rc);
  for (size_t j = 0; j < t.indices.size(); ++j) {
    const IndexInfo &ix = indices[size_t(t.indices[j])];
    if (ix.root == 0) continue;
    if (ix.root < 0) return PassFailure(kInternal);
    rc = Slot(kFirstIndexSlot + j).Open(uint32_t(ix.root));
    if (rc != kOk) return PassFailure(rc);
  }
  if (shortcut_ && shortcut_->Covers(t)) {
    const TableAnswer answer = shortcut_->Answer(t);
    if (answer.kind == TableAnswer::Kind::NothingFound) return PassResult{};
    if (answer.kind == TableAnswer::Kind::Findings) return Report(t, answer);
  }
  int64_t rows = 0;
  bool done = false;
  rc = tc.First(done);
  std::string key;
  const bool sorted = SortedLookups(t);
  Rc keyFailure = kOk;
  while (rc == kOk && !done && keyFailure == kOk) {
    ++rows;
    PayloadLoc row = tc.Current();
    int32_t rowId = RowIdOf(row);
    for (size_t j = 0; j < t.indices.size(); ++j) {
      const IndexInfo &ix = indices[size_t(t.indices[j])];
      bool readable = true;
      Rc krc = BuildIndexKey(cache_, schema_.format, ix, t, row, rowId, value_, key, readable);
      if (krc != kOk) {
        keyFailure = krc;
        break;
      }
      if (sorted) {
        Lookup l{rowId, uint32_t(j), -1, 0, false};
        if (ix.root != 0 && readable) {
          l.key = int64_t(keys_.size());
          l.keyLen = uint32_t(key.size());
          keys_ += key;
        }
        batch_.push_back(l);
        continue;
      }
      bool found = ix.root != 0 && readable && Slot(kFirstIndexSlot + j).Search(key);
      if (!found && !Say("rowid " + std::to_string(rowId) + " missing from index " + ix.name))
        return PassResult{};
    }
    if (keyFailure != kOk) break;
    if ((keys_.size() >= kBatchKeyBytes || batch_.size() >= kBatchLookups) && !Flush(t)) return PassResult{};
    rc = tc.Next(done);
  }
  if (!batch_.empty() && !Flush(t)) return PassResult{};
  if (keyFailure != kOk) return PassFailure(keyFailure);
  if (rc != kOk) return PassFailure(rc);
  for (size_t j = 0; j < t.indices.size(); ++j) {
    const IndexInfo &ix = indices[size_t(t.indices[j])];
    if (ix.root == 0) continue;
    Cursor &ic = Slot(kFirstIndexSlot + j);
    int64_t count = 0;
    rc = ic.First(done);
    while (rc == kOk && !done) {
      ++count;
      rc = ic.Next(done);
    }
    if (rc != kOk) return PassFailure(rc);
    if (count != rows && !Say("wrong # of entries in index " + ix.name)) return PassResult{};
  }
  return PassResult{};
}

PassResult IndexPass::Report(const TableInfo &t, const TableAnswer &answer) {
  const auto &indices = schema_.Indices();
  for (const MissingRow &m : answer.missing)
    if (!Say("rowid " + std::to_string(m.rowId) + " missing from index " + indices[size_t(t.indices[m.j])].name))
      return PassResult{};
  if (answer.failure != kOk) return PassFailure(answer.failure);
  for (uint32_t j : answer.wrongCounts)
    if (!Say("wrong # of entries in index " + indices[size_t(t.indices[j])].name)) return PassResult{};
  return PassResult{};
}

PassResult IndexPass::Run() {
  for (int id : schema_.RegistryOrder()) {
    const TableInfo &t = schema_.Tables()[size_t(id)];
    if (t.indices.empty()) continue;
    PassResult r = Table(t);
    if (aborted_) r.aborted = true;
    if (r.rc != kOk || r.aborted) return r;
  }
  return PassResult{};
}

}  // namespace

PassResult PassFailure(Rc rc) {
  PassResult r;
  r.rc = rc;
  r.error = rc == kIoErr ? kIoError : rc == kTooBig ? kTooMuchData
          : rc == kInternal ? kRootBelowTwo : kMalformed;
  return r;
}

PassResult CheckIndices(PageCache &cache, const Schema &schema,
                        const std::function<bool(const std::string &)> &emit,
                        const std::unordered_set<uint32_t> *walkedRoots, TableShortcut *shortcut) {
  IndexPass pass(cache, schema, emit, walkedRoots, shortcut);
  return pass.Run();
}

}  // namespace sq2
