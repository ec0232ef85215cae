// The index pass; see index_check.h.
#include "index_check.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "cursor.h"
#include "index_key.h"
#include "key_set.h"
#include "record.h"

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
IndexPassLimits gLimits;
// Lookups and inserts go to the set in groups of about this many, so that
// their memory reads overlap.
constexpr size_t kLookupBatch = 64;
constexpr uint64_t kPrintSeed = 0x6A09E667F3BCC908ull;

PassResult failure(Rc rc) {
  PassResult r;
  r.rc = rc;
  r.error = rc == kIoErr ? kIoError : rc == kTooBig ? kTooMuchData
          : rc == kInternal ? kRootBelowTwo : kMalformed;
  return r;
}

class IndexPass {
 public:
  IndexPass(PageCache &cache, const Schema &schema,
            const std::function<bool(const std::string &)> &emit,
            const std::unordered_set<uint32_t> *walkedRoots,
            const std::unordered_map<uint32_t, uint64_t> *orderedRoots)
      : cache_(cache), schema_(schema), emit_(emit), walkedRoots_(walkedRoots),
        orderedRoots_(orderedRoots), set_(gLimits.setSlots) {}
  PassResult run();

 private:
  // One index entry a row needs: the lookup (key in keys_) or none.
  struct Lookup {
    int32_t rowId;
    uint32_t j;        // position in the table's index list
    int64_t key;       // offset of the key in keys_, -1: missing, no lookup
    uint32_t keyLen;
    bool found;
  };

  // A row missing from index j, kept until all parts are done.
  struct Miss {
    int64_t ordinal;   // position of the row in the scan
    uint32_t j;
    int32_t rowId;
  };
  // What one go over the table in parts gave.
  enum class Outcome { kDone, kMoreParts, kGiveUp };

  Cursor &slot(size_t i);
  PassResult table(const TableInfo &t);
  bool sortedLookups(const TableInfo &t) const;
  bool walkOnce(const TableInfo &t) const;
  // The pass over one table with one walk per index; `gaveUp` when it left
  // the table to the lookups (nothing reported for it then).
  PassResult walkedTable(const TableInfo &t, bool &gaveUp);
  // A lookup waiting for its answer; print 0: missing without a lookup.
  struct Pending {
    Miss miss;
    uint64_t print;
    uint32_t tail;
  };
  // Walks and scans for `parts` parts; fills counts_, misses_, rows_.
  Outcome goInParts(const TableInfo &t, uint32_t parts, PassResult &result);
  // Answers the pending lookups together and reports (one part) or keeps
  // (several parts) the missing rows in order. kMoreParts: go on.
  Outcome settle(const TableInfo &t, uint32_t parts);
  // Walks index j, counting its entries and keeping the prints of part
  // `part`; false when the walk failed or the set is full (`full`).
  bool walkIndex(uint32_t j, uint32_t parts, uint32_t part, bool &full);
  // Entries of the table's index trees, as the b-tree check counted them.
  uint64_t entriesOf(const TableInfo &t) const;
  static uint64_t seedOf(uint32_t j) { return kPrintSeed + j; }
  static uint32_t partOf(uint64_t print, uint32_t parts) { return uint32_t((print >> 40) % parts); }
  // Looks up the batch in key order, then reports in row order. False when
  // the row sink asked to stop.
  bool flush(const TableInfo &t);
  // Builds the key of the current row for index `ix`; `readable` false when
  // value bytes could not all be read.
  Rc buildKey(const IndexInfo &ix, const TableInfo &t, const PayloadLoc &row, int32_t rowId,
              std::string &key, bool &readable);
  bool say(const std::string &row) {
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
  const std::unordered_map<uint32_t, uint64_t> *orderedRoots_;
  std::vector<std::unique_ptr<Cursor>> slots_;
  KeySet set_;
  std::vector<int64_t> counts_;
  std::vector<Miss> misses_;
  std::vector<Pending> pending_;
  std::vector<uint64_t> prints_;
  std::vector<uint32_t> tails_;
  std::vector<uint8_t> found_;
  int64_t rows_ = 0;
  std::string entry_;   // an index entry's key read through its overflow chain
  ColumnValue value_;   // the column value being keyed (its buffer is reused)
  bool aborted_ = false;
  std::vector<Lookup> batch_;
  std::string keys_;   // the batch's keys, one after the other
};

bool IndexPass::sortedLookups(const TableInfo &t) const {
  if (!walkedRoots_ || !walkedRoots_->count(uint32_t(t.root))) return false;
  for (int id : t.indices) {
    int32_t root = schema_.indices()[size_t(id)].root;
    if (root != 0 && !walkedRoots_->count(uint32_t(root))) return false;
  }
  return true;
}

bool IndexPass::walkOnce(const TableInfo &t) const {
  if (!sortedLookups(t) || !orderedRoots_) return false;
  for (int id : t.indices) {
    int32_t root = schema_.indices()[size_t(id)].root;
    if (root != 0 && !orderedRoots_->count(uint32_t(root))) return false;
  }
  return true;
}

uint64_t IndexPass::entriesOf(const TableInfo &t) const {
  uint64_t total = 0;
  for (int id : t.indices) {
    int32_t root = schema_.indices()[size_t(id)].root;
    if (root != 0) total += orderedRoots_->at(uint32_t(root));
  }
  return total;
}

bool IndexPass::walkIndex(uint32_t j, uint32_t parts, uint32_t part, bool &full) {
  Cursor &c = slot(kFirstIndexSlot + j);
  bool done = false;
  int64_t n = 0;
  prints_.clear();
  tails_.clear();
  Rc rc = c.first(done);
  while (rc == kOk && !done) {
    ++n;
    uint32_t len = 0;
    const uint8_t *key = c.localKey(len);
    if (!key) {
      PayloadLoc e = c.current();
      // Longer than any key the pass builds: it can match none.
      if (e.keySize > uint32_t(kRowMax)) {
        rc = c.next(done);
        continue;
      }
      entry_.resize(e.keySize);
      PayloadReader reader(cache_, e);
      if (!reader.read(0, e.keySize, reinterpret_cast<uint8_t *>(entry_.data()))) return false;
      key = reinterpret_cast<const uint8_t *>(entry_.data());
      len = e.keySize;
    }
    uint64_t print = keyPrint(key, len, seedOf(j));
    if (!full && partOf(print, parts) == part) {
      prints_.push_back(print);
      tails_.push_back(keyTail(key, len));
      if (prints_.size() >= kLookupBatch) full = !set_.insertMany(prints_.data(), tails_.data(), prints_.size());
    }
    if (prints_.size() >= kLookupBatch) {
      prints_.clear();
      tails_.clear();
    }
    rc = c.next(done);
  }
  if (!full && !prints_.empty()) full = !set_.insertMany(prints_.data(), tails_.data(), prints_.size());
  prints_.clear();
  tails_.clear();
  counts_[j] = n;
  return rc == kOk;
}

IndexPass::Outcome IndexPass::settle(const TableInfo &t, uint32_t parts) {
  size_t n = pending_.size();
  prints_.clear();
  tails_.clear();
  for (const Pending &p : pending_)
    if (p.print != 0) {
      prints_.push_back(p.print);
      tails_.push_back(p.tail);
    }
  found_.resize(prints_.size());
  set_.containsMany(prints_.data(), tails_.data(), prints_.size(), reinterpret_cast<bool *>(found_.data()));
  size_t at = 0;
  for (size_t i = 0; i < n; ++i) {
    const Pending &p = pending_[i];
    if (p.print != 0 && found_[at++]) continue;
    if (parts == 1) {
      const IndexInfo &ix = schema_.indices()[size_t(t.indices[p.miss.j])];
      if (!say("rowid " + std::to_string(p.miss.rowId) + " missing from index " + ix.name)) return Outcome::kDone;
    } else {
      if (misses_.size() >= gLimits.keptMisses) return Outcome::kGiveUp;
      misses_.push_back(p.miss);
    }
  }
  pending_.clear();
  prints_.clear();
  tails_.clear();
  return Outcome::kMoreParts;   // go on
}

IndexPass::Outcome IndexPass::goInParts(const TableInfo &t, uint32_t parts, PassResult &result) {
  const auto &indices = schema_.indices();
  const size_t m = t.indices.size();
  Cursor &tc = slot(kTableSlot);
  std::string key;
  misses_.clear();
  pending_.clear();
  int64_t stopAt = INT64_MAX;   // the row where a failure ends the scan
  uint32_t stopJ = 0;
  Rc failed = kOk;
  // Entries per part as the b-tree check counted them, with room for an
  // uneven split.
  uint64_t expected = entriesOf(t) / parts;
  expected += expected / 8 + 1;
  for (uint32_t part = 0; part < parts; ++part) {
    set_.reset(size_t(std::min<uint64_t>(expected, set_.maxEntries())));
    bool full = false;
    for (uint32_t j = 0; j < m; ++j)
      if (indices[size_t(t.indices[j])].root != 0 && !walkIndex(j, parts, part, full))
        return Outcome::kGiveUp;
    if (full) return Outcome::kMoreParts;
    bool done = false;
    int64_t row = 0;
    Rc rc = tc.first(done);
    for (; rc == kOk && !done && row <= stopAt; ++row) {
      PayloadLoc loc = tc.current();
      int32_t rowId = rowIdOf(loc);
      for (uint32_t j = 0; j < m; ++j) {
        if (row == stopAt && j == stopJ) break;
        const IndexInfo &ix = indices[size_t(t.indices[j])];
        bool readable = true;
        Rc krc = buildKey(ix, t, loc, rowId, key, readable);
        if (krc != kOk) {
          stopAt = row;
          stopJ = j;
          failed = krc;
          break;
        }
        if (ix.root == 0 || !readable) {
          if (part == 0) pending_.push_back({{row, j, rowId}, 0, 0});
          continue;
        }
        const auto *k = reinterpret_cast<const uint8_t *>(key.data());
        uint64_t print = keyPrint(k, key.size(), seedOf(j));
        if (partOf(print, parts) == part) pending_.push_back({{row, j, rowId}, print, keyTail(k, key.size())});
      }
      if (pending_.size() >= kLookupBatch) {
        Outcome o = settle(t, parts);
        if (o != Outcome::kMoreParts) return o;
      }
      if (row == stopAt) break;
      rc = tc.next(done);
    }
    Outcome o = settle(t, parts);
    if (o != Outcome::kMoreParts) return o;
    if (rc != kOk && row < stopAt) {   // the scan itself failed after `row` rows
      stopAt = row;
      stopJ = 0;
      failed = rc;
    }
    rows_ = row;
  }
  // Every part reported its misses in row order; together they go by row,
  // then by the index's place in the list.
  std::sort(misses_.begin(), misses_.end(), [](const Miss &a, const Miss &b) {
    return a.ordinal != b.ordinal ? a.ordinal < b.ordinal : a.j < b.j;
  });
  for (const Miss &miss : misses_)
    if (!say("rowid " + std::to_string(miss.rowId) + " missing from index " +
             indices[size_t(t.indices[miss.j])].name))
      return Outcome::kDone;
  if (failed != kOk) {
    result = failure(failed);
    return Outcome::kDone;
  }
  for (uint32_t j = 0; j < m; ++j) {
    const IndexInfo &ix = indices[size_t(t.indices[j])];
    if (ix.root != 0 && counts_[j] != rows_ && !say("wrong # of entries in index " + ix.name))
      return Outcome::kDone;
  }
  return Outcome::kDone;
}

PassResult IndexPass::walkedTable(const TableInfo &t, bool &gaveUp) {
  gaveUp = false;
  counts_.assign(t.indices.size(), 0);
  uint32_t parts = uint32_t(entriesOf(t) / (set_.maxEntries() / 10 * 9) + 1);
  for (;;) {
    PassResult result;
    Outcome o = goInParts(t, parts, result);
    if (o == Outcome::kDone) return result;
    if (o == Outcome::kGiveUp) {
      gaveUp = true;
      return PassResult{};
    }
    // The entries did not fit: split them into parts the set can hold.
    int64_t walked = 0;
    for (int64_t c : counts_) walked += c;
    uint64_t need = uint64_t(walked) / (set_.maxEntries() / 10 * 9) + 1;
    parts = uint32_t(std::max<uint64_t>(need, uint64_t(parts) * 2));
  }
}

bool IndexPass::flush(const TableInfo &t) {
  const auto &indices = schema_.indices();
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
    // is not below the one before, which searchAfter needs.
    std::sort(items.begin(), items.end(), [&](const Item &a, const Item &b) {
      if (a.rank != b.rank) return a.rank < b.rank;
      const Lookup &x = batch_[a.at], &y = batch_[b.at];
      std::string_view kx(keys_.data() + x.key, x.keyLen), ky(keys_.data() + y.key, y.keyLen);
      int c = kx.compare(ky);
      return c != 0 ? c < 0 : a.at < b.at;
    });
    Cursor &c = slot(kFirstIndexSlot + j);
    bool firstLookup = true;
    for (const Item &it : items) {
      Lookup &l = batch_[it.at];
      l.found = firstLookup ? c.search(base + l.key, l.keyLen) : c.searchAfter(base + l.key, l.keyLen);
      firstLookup = false;
    }
  }
  bool go = true;
  for (const Lookup &l : batch_) {
    if (l.found) continue;
    const IndexInfo &ix = indices[size_t(t.indices[l.j])];
    if (!say("rowid " + std::to_string(l.rowId) + " missing from index " + ix.name)) {
      go = false;
      break;
    }
  }
  batch_.clear();
  keys_.clear();
  return go;
}

Cursor &IndexPass::slot(size_t i) {
  while (slots_.size() <= i) slots_.push_back(std::make_unique<Cursor>(cache_));
  return *slots_[i];
}

Rc IndexPass::buildKey(const IndexInfo &ix, const TableInfo &t, const PayloadLoc &row,
                       int32_t rowId, std::string &key, bool &readable) {
  key.clear();
  readable = true;
  PayloadReader reader(cache_, row);
  ColumnValue &v = value_;
  for (int col : ix.columns) {
    const sql::ColumnDef &cd = t.columns[size_t(col)];
    KeyField f;
    f.textClass = cd.textClass;
    if (col == t.integerKey) {
      f.isRowId = true;
    } else {
      uint32_t room = key.size() < size_t(kRowMax) ? uint32_t(kRowMax - key.size()) : 0;
      Rc rc = decodeColumn(reader, row, col, room, v);
      if (rc != kOk) return rc;
      if (!v.readable) readable = false;
      f.isNull = v.isNull;
      f.bytes = &v.bytes;
    }
    appendKeyField(f, rowId, schema_.format, key);
    if (key.size() + 4 > size_t(kRowMax)) return kTooBig;
  }
  appendRowIdKey(rowId, key);
  return kOk;
}

PassResult IndexPass::table(const TableInfo &t) {
  const auto &indices = schema_.indices();
  if (t.root <= 0) return failure(kInternal);
  Cursor &tc = slot(kTableSlot);
  Rc rc = tc.open(uint32_t(t.root));
  if (rc != kOk) return failure(rc);
  for (size_t j = 0; j < t.indices.size(); ++j) {
    const IndexInfo &ix = indices[size_t(t.indices[j])];
    if (ix.root == 0) continue;
    if (ix.root < 0) return failure(kInternal);
    rc = slot(kFirstIndexSlot + j).open(uint32_t(ix.root));
    if (rc != kOk) return failure(rc);
  }
  if (walkOnce(t)) {
    bool gaveUp = false;
    PassResult r = walkedTable(t, gaveUp);
    if (!gaveUp) return r;
  }
  int64_t rows = 0;
  bool done = false;
  rc = tc.first(done);
  std::string key;
  const bool sorted = sortedLookups(t);
  Rc keyFailure = kOk;
  while (rc == kOk && !done && keyFailure == kOk) {
    ++rows;
    PayloadLoc row = tc.current();
    int32_t rowId = rowIdOf(row);
    for (size_t j = 0; j < t.indices.size(); ++j) {
      const IndexInfo &ix = indices[size_t(t.indices[j])];
      bool readable = true;
      Rc krc = buildKey(ix, t, row, rowId, key, readable);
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
      bool found = ix.root != 0 && readable && slot(kFirstIndexSlot + j).search(key);
      if (!found && !say("rowid " + std::to_string(rowId) + " missing from index " + ix.name))
        return PassResult{};
    }
    if (keyFailure != kOk) break;
    if ((keys_.size() >= kBatchKeyBytes || batch_.size() >= kBatchLookups) && !flush(t)) return PassResult{};
    rc = tc.next(done);
  }
  if (!batch_.empty() && !flush(t)) return PassResult{};
  if (keyFailure != kOk) return failure(keyFailure);
  if (rc != kOk) return failure(rc);
  for (size_t j = 0; j < t.indices.size(); ++j) {
    const IndexInfo &ix = indices[size_t(t.indices[j])];
    if (ix.root == 0) continue;
    Cursor &ic = slot(kFirstIndexSlot + j);
    int64_t count = 0;
    rc = ic.first(done);
    while (rc == kOk && !done) {
      ++count;
      rc = ic.next(done);
    }
    if (rc != kOk) return failure(rc);
    if (count != rows && !say("wrong # of entries in index " + ix.name)) return PassResult{};
  }
  return PassResult{};
}

PassResult IndexPass::run() {
  for (int id : schema_.registryOrder()) {
    const TableInfo &t = schema_.tables()[size_t(id)];
    if (t.indices.empty()) continue;
    PassResult r = table(t);
    if (aborted_) r.aborted = true;
    if (r.rc != kOk || r.aborted) return r;
  }
  return PassResult{};
}

}  // namespace

void setIndexPassLimits(const IndexPassLimits &limits) { gLimits = limits; }

PassResult checkIndices(PageCache &cache, const Schema &schema,
                        const std::function<bool(const std::string &)> &emit,
                        const std::unordered_set<uint32_t> *walkedRoots,
                        const std::unordered_map<uint32_t, uint64_t> *orderedRoots) {
  IndexPass pass(cache, schema, emit, walkedRoots, orderedRoots);
  return pass.run();
}

}  // namespace sq2
