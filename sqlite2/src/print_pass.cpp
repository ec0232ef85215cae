// The index pass from fingerprints; see print_pass.h.
#include "print_pass.h"

#include <algorithm>

#include "btree_page.h"
#include "payload.h"
#include "row_key.h"

namespace sq2 {

namespace {

// Lookups and inserts go to the set in groups of about this many, so that
// their memory reads overlap.
constexpr size_t kGroup = 64;
// Base of the per-position seeds.
constexpr uint64_t kPrintSeed = 0x6A09E667F3BCC908ull;

}  // namespace

PrintPass::PrintPass(PageCache &cache, const Schema &schema, const TreeMap &trees, const IndexPassLimits &limits)
    : cache_(cache), schema_(schema), trees_(trees), limits_(limits), set_(limits.setSlots) {}

// Each index-list position gets its own seed, so a tree serving two positions gets each cell
// entered once per position and looked up per position.
uint64_t PrintPass::seedOf(uint32_t j) { return kPrintSeed + j; }

// True only when tree ownership is known, the table root is an ordered tree, and every index root
// is either 0 or an ordered tree; a negative index root fails.
bool PrintPass::covers(const TableInfo &t) const {
  if (trees_.owner.empty() || t.root <= 0 || !trees_.ordered.count(uint32_t(t.root))) return false;
  for (int id : t.indices) {
    int32_t root = schema_.indices()[size_t(id)].root;
    if (root != 0 && (root < 0 || !trees_.ordered.count(uint32_t(root)))) return false;
  }
  return true;
}

// at() throws when the root is not in trees_.ordered, so callers need the roots covers checks.
uint64_t PrintPass::cellsOf(int32_t root) const { return trees_.ordered.at(uint32_t(root)).cells; }

// The page is read straight from the page source into page_, not through the frame cache, and its
// cell offsets are parsed into cells_.
bool PrintPass::readPage(uint32_t p) {
  if (cache_.source().read(p, page_) != kOk) return false;
  return parsePage(page_, cache_.byteOrder(), cells_, cellCount_);
}

const uint8_t *PrintPass::cellKey(int i, std::string &buf, uint32_t &len) {
  int off = cells_[i];
  CellInfo ci = cellAt(page_, off, cache_.byteOrder());
  uint32_t start = uint32_t(off) + kCellHeader;
  len = ci.keySize;
  // A key lying wholly within the page is returned in place. A key longer than kRowMax returns
  // null with len set, so callers can tell it from a read failure.
  if (ci.payload <= uint32_t(kMaxLocal) && start + ci.keySize <= uint32_t(kPageSize)) return page_ + start;
  if (ci.keySize > uint32_t(kRowMax)) return nullptr;
  PayloadLoc loc = payloadAt(page_, off, cache_.byteOrder());
  buf.resize(ci.keySize);
  PayloadReader reader(cache_, loc);
  if (!reader.read(0, ci.keySize, reinterpret_cast<uint8_t *>(buf.data()))) return nullptr;
  return reinterpret_cast<const uint8_t *>(buf.data());
}

bool PrintPass::addEntries(const std::vector<uint32_t> &js, uint32_t parts, uint32_t part, bool &full) {
  for (int i = 0; i < cellCount_; ++i) {
    uint32_t len = 0;
    const uint8_t *key = cellKey(i, entry_, len);
    if (!key) {
      // Any other null means the overflow chain could not be read, and the whole pass gives up.
      if (len > uint32_t(kRowMax)) continue;   // matches no key the pass builds
      return false;
    }
    for (uint32_t j : js) {
      uint64_t print = keyPrint(key, len, seedOf(j));
      // Only prints falling in this part are entered; each key is checked in exactly one part.
      if (partOf(print, parts) != part) continue;
      set_.prefetch(print);
      prints_.push_back(print);
      tails_.push_back(keyTail(key, len));
    }
    // Inserts go in batches. Once the set is full, later batches are dropped but the page is still
    // walked, and goInParts retries with more parts.
    if (prints_.size() >= kGroup) {
      if (!full) full = !set_.insertMany(prints_.data(), tails_.data(), prints_.size());
      prints_.clear();
      tails_.clear();
    }
  }
  return true;
}

// Pending entries with print 0 count as misses without a lookup; the others are looked up
// together.
PrintPass::Step PrintPass::settle() {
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
  for (Pending &p : pending_) {
    // at advances only for entries that have a print, which keeps found_ aligned with prints_.
    if (p.print != 0 && found_[at++]) continue;
    if (misses_.size() >= limits_.keptMisses) return Step::kGiveUp;
    misses_.push_back(std::move(p.miss));
  }
  pending_.clear();
  prints_.clear();
  tails_.clear();
  // The caller only checks for kGiveUp; this value means "carry on".
  return Step::kMoreParts;   // go on
}

PrintPass::Step PrintPass::scanRows(const TableInfo &t, uint32_t parts, uint32_t part) {
  const auto &indices = schema_.indices();
  // trees_.owner holds a tree's id + 1, and 0 marks a page that belongs to no tree.
  const uint16_t owner = uint16_t(trees_.ordered.at(uint32_t(t.root)).id + 1);
  const ByteOrder &bo = cache_.byteOrder();
  // Rows are visited in file page order, one table page at a time, not in key order.
  for (uint32_t p = 1; p <= uint32_t(trees_.owner.size()); ++p) {
    if (trees_.owner[p - 1] != owner) continue;
    if (!readPage(p)) return Step::kGiveUp;
    for (int i = 0; i < cellCount_; ++i) {
      PayloadLoc row = payloadAt(page_, cells_[i], bo);
      int32_t rowId = rowIdOf(row);
      uint32_t len = 0;
      const uint8_t *tk = cellKey(i, entry_, len);
      if (!tk) return Step::kGiveUp;
      tableKey_.assign(reinterpret_cast<const char *>(tk), len);
      for (uint32_t j = 0; j < t.indices.size(); ++j) {
        const IndexInfo &ix = indices[size_t(t.indices[j])];
        bool readable = true;
        Rc rc = buildIndexKey(cache_, schema_.format, ix, t, row, rowId, value_, key_, readable);
        if (rc != kOk) {
          // The row-by-row pass stops at the first row (in key order) whose
          // key cannot be built, after that row's earlier indices.
          Miss here{tableKey_, j, rowId};
          // Because rows come in file order, only the failure earliest in Miss order (table key,
          // then index position) is kept.
          if (!failed_ || here < failure_) {
            failed_ = true;
            failure_ = std::move(here);
            failRc_ = rc;
          }
          // The row's later indices are not built.
          break;
        }
        if (ix.root == 0 || !readable) {
          // Such an entry cannot be looked up, so it is queued once, in part 0, with print 0, and
          // settle reports it as missing however many parts there are.
          if (part == 0) pending_.push_back({{tableKey_, j, rowId}, 0, 0});
          continue;
        }
        const auto *k = reinterpret_cast<const uint8_t *>(key_.data());
        uint64_t print = keyPrint(k, key_.size(), seedOf(j));
        if (partOf(print, parts) != part) continue;
        set_.prefetch(print);
        pending_.push_back({{tableKey_, j, rowId}, print, keyTail(k, key_.size())});
      }
      // Settles in groups so that lookups overlap.
      if (pending_.size() >= kGroup && settle() == Step::kGiveUp) return Step::kGiveUp;
    }
  }
  return settle();
}

PrintPass::Step PrintPass::goInParts(const TableInfo &t, uint32_t parts, PassResult &result) {
  const auto &indices = schema_.indices();
  const size_t m = t.indices.size();
  misses_.clear();
  pending_.clear();
  failed_ = false;
  // The index trees and the positions of the index list each serves (two
  // indices may name one root).
  struct Served {
    uint16_t owner;
    std::vector<uint32_t> js;
  };
  // Groups index positions by tree so each index tree's pages are read once per part.
  std::vector<Served> served;
  uint64_t expected = 0;
  for (uint32_t j = 0; j < m; ++j) {
    int32_t root = indices[size_t(t.indices[j])].root;
    if (root == 0) continue;
    uint16_t owner = uint16_t(trees_.ordered.at(uint32_t(root)).id + 1);
    auto it = std::find_if(served.begin(), served.end(), [&](const Served &s) { return s.owner == owner; });
    if (it == served.end()) it = served.insert(served.end(), Served{owner, {}});
    it->js.push_back(j);
    // A tree serving two positions is counted twice, matching its double insertion.
    expected += cellsOf(root);
  }
  // Entries per part, with room for an uneven split.
  expected /= parts;
  // For example, 1000 cells over 2 parts gives 500, then 500 + 62 + 1 = 563 slots.
  expected += expected / 8 + 1;
  for (uint32_t part = 0; part < parts; ++part) {
    set_.reset(size_t(std::min<uint64_t>(expected, set_.maxEntries())));
    bool full = false;
    prints_.clear();
    tails_.clear();
    for (uint32_t p = 1; p <= uint32_t(trees_.owner.size()); ++p) {
      uint16_t owner = trees_.owner[p - 1];
      if (owner == 0) continue;
      auto it = std::find_if(served.begin(), served.end(), [&](const Served &s) { return s.owner == owner; });
      if (it == served.end()) continue;
      if (!readPage(p) || !addEntries(it->js, parts, part, full)) return Step::kGiveUp;
    }
    if (!full && !prints_.empty()) full = !set_.insertMany(prints_.data(), tails_.data(), prints_.size());
    // A part overflowed the set; run doubles the parts and starts over, and this call's misses are
    // cleared on the next call.
    if (full) return Step::kMoreParts;
    if (scanRows(t, parts, part) == Step::kGiveUp) return Step::kGiveUp;
  }
  // Every part found its misses in file order; the row-by-row order is that
  // of the table keys, then of the index list.
  std::sort(misses_.begin(), misses_.end());
  for (const Miss &miss : misses_) {
    // Misses at or after the failure are not reported, as a pass that stopped at that row would
    // not reach them.
    if (failed_ && !(miss < failure_)) break;
    if (!(*emit_)("rowid " + std::to_string(miss.rowId) + " missing from index " +
               indices[size_t(t.indices[miss.j])].name)) {
      result.aborted = true;
      return Step::kDone;
    }
  }
  // The failure result comes after the earlier misses are reported, and the count check is
  // skipped.
  if (failed_) {
    result = passFailure(failRc_);
    return Step::kDone;
  }
  const uint64_t rows = cellsOf(t.root);
  for (uint32_t j = 0; j < m; ++j) {
    const IndexInfo &ix = indices[size_t(t.indices[j])];
    // Each index with a tree must hold exactly as many entries as the table has rows.
    if (ix.root != 0 && cellsOf(ix.root) != rows && !(*emit_)("wrong # of entries in index " + ix.name)) {
      result.aborted = true;
      return Step::kDone;
    }
  }
  return Step::kDone;
}

PassResult PrintPass::run(const TableInfo &t, const std::function<bool(const std::string &)> &emit, bool &gaveUp) {
  gaveUp = false;
  emit_ = &emit;
  uint64_t total = 0;
  for (int id : t.indices) {
    int32_t root = schema_.indices()[size_t(id)].root;
    if (root != 0) total += cellsOf(root);
  }
  // Each part is sized to expect at most 90% of the set. For example, maxEntries 1,000,000 gives
  // 900,000 per part, so 2,000,000 entries make 2 + 1 = 3 parts.
  uint32_t parts = uint32_t(total / (set_.maxEntries() / 10 * 9) + 1);
  for (;;) {
    PassResult result;
    Step s = goInParts(t, parts, result);
    if (s == Step::kDone) return result;
    if (s == Step::kGiveUp) {
      gaveUp = true;
      return PassResult{};
    }
    // For example, 3 parts become 6.
    parts *= 2;   // a part came out larger than the set holds
  }
}

}  // namespace sq2
