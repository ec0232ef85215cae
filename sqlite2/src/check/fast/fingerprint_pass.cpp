// The index pass from fingerprints; see fingerprint_pass.h.
#include "fingerprint_pass.h"

#include <algorithm>
#include <new>

#include "btree_page.h"
#include "contract.h"
#include "payload.h"
#include "row_key.h"

namespace sq2 {

namespace {

// Lookups and inserts go to the set in groups of about this many, so that
// their memory reads overlap.
constexpr size_t kGroup = 64;
constexpr uint64_t kPrintSeed = 0x6A09E667F3BCC908ull;
// A table of at least CheckPaths::twoThreadPages pages has its rows keyed by
// two threads; the second set is filled by its own thread from
// CheckPaths::twoThreadEntries entries on.
constexpr int kHelperFrames = 64;   // the helper lane reads overflow pages only

}  // namespace

PrintPass::PrintPass(PageCache &cache, const Schema &schema, const TreeMap &trees, const IndexPassLimits &limits,
                     TwoThreads &threads, const RowSums *rowSums, const CheckPaths &paths)
    : cache_(cache),
      threads_(threads),
      rowSums_(rowSums),
      schema_(schema),
      trees_(trees),
      limits_(limits),
      paths_(paths),
      sets_{KeySet(std::max<size_t>(limits.setSlots / 2, 1024)), KeySet(std::max<size_t>(limits.setSlots / 2, 1024))},
      main_(cache) {}

uint64_t PrintPass::SeedOf(uint32_t j) { return kPrintSeed + j; }

bool PrintPass::Covers(const TableInfo &t) const {
  if (trees_.owner.empty() || t.root <= 0 || !trees_.ordered.count(uint32_t(t.root))) return false;
  for (int id : t.indices) {
    int32_t root = schema_.Indices()[size_t(id)].root;
    if (root != 0 && (root < 0 || !trees_.ordered.count(uint32_t(root)))) return false;
  }
  return true;
}

uint64_t PrintPass::CellsOf(int32_t root) const { return trees_.ordered.at(uint32_t(root)).cells; }

bool PrintPass::Lane::ReadPage(uint32_t p) {
  if (cache.Source().Read(p, page) != kOk) return false;
  return ParsePage(page, cache.GetByteOrder(), cells, cellCount);
}

const uint8_t *PrintPass::Lane::CellKey(int i, std::string &buf, uint32_t &len) {
  return CellKeyAt(cache, page, cells[i], buf, len);
}

void PrintPass::Lane::Clear() {
  misses.clear();
  pending.clear();
  rowKeysUsed = 0;
  prints.clear();
  tails.clear();
  failed = false;
}

bool PrintPass::AddEntries(Lane &lane, const std::vector<uint32_t> &js, KeySet &set, uint32_t parts,
                           uint32_t part, bool &full) {
  for (int i = 0; i < lane.cellCount; ++i) {
    uint32_t len = 0;
    const uint8_t *key = lane.CellKey(i, lane.entry, len);
    if (!key) {
      if (len > uint32_t(kRowMax)) continue;   // matches no key the pass builds
      return false;
    }
    for (uint32_t j : js) {
      uint64_t print = KeyPrint(key, len, SeedOf(j));
      if (PartOf(print, parts) != part) continue;
      set.Prefetch(print);
      lane.prints.push_back(print);
      lane.tails.push_back(KeyTail(key, len));
    }
    if (lane.prints.size() >= kGroup) {
      if (!full) full = !set.InsertMany(lane.prints.data(), lane.tails.data(), lane.prints.size());
      lane.prints.clear();
      lane.tails.clear();
    }
  }
  return true;
}

bool PrintPass::Settle(Lane &lane, size_t keep) {
  for (const Pending &p : lane.pending) {
    SQ2_CONTRACT(p.set < 2 && p.row < lane.rowKeysUsed);
    if (p.print != 0 && sets_[p.set].Contains(p.print, p.tail)) continue;
    if (lane.misses.size() >= keep) return false;
    lane.misses.push_back(Miss{lane.rowKeys[p.row], p.j, p.rowId});
  }
  lane.pending.clear();
  lane.rowKeysUsed = 0;
  return true;
}

bool PrintPass::ScanRows(Lane &lane, const TableInfo &t, uint32_t parts, uint32_t part,
                         const std::vector<uint32_t> &pages, size_t from, size_t to) {
  const auto &indices = schema_.Indices();
  const ByteOrder &bo = cache_.GetByteOrder();
  const size_t keep = (limits_.keptMisses + 1) / 2;   // for each of two lanes
  SQ2_CONTRACT(from <= to && to <= pages.size());
  for (size_t at = from; at < to; ++at) {
    if (!lane.ReadPage(pages[at])) return false;
    for (int i = 0; i < lane.cellCount; ++i) {
      const PageRow row = PageRowAt(lane.page, lane.cells[i], bo, lane.scratch);
      const int32_t rowId = row.rowId;
      uint32_t len = 0;
      const uint8_t *tk = lane.CellKey(i, lane.entry, len);
      if (!tk) return false;
      // The table key is kept while the row has lookups pending.
      if (lane.rowKeysUsed == lane.rowKeys.size()) lane.rowKeys.emplace_back();
      const uint32_t rowAt = uint32_t(lane.rowKeysUsed++);
      std::string &tableKey = lane.rowKeys[rowAt];
      tableKey.assign(reinterpret_cast<const char *>(tk), len);
      const size_t pendingBefore = lane.pending.size();
      for (uint32_t j = 0; j < t.indices.size(); ++j) {
        const IndexInfo &ix = indices[size_t(t.indices[j])];
        bool readable = true;
        std::string_view key;
        const Rc rc = PageRowKey(lane.cache, schema_.format, ix, t, row, lane.scratch, key, readable);
        if (rc != kOk) {
          // The row-by-row pass stops at the first row (in key order) whose
          // key cannot be built, after that row's earlier indices.
          Miss here{tableKey, j, rowId};
          if (!lane.failed || here < lane.failure) {
            lane.failed = true;
            lane.failure = std::move(here);
            lane.failRc = rc;
          }
          break;
        }
        if (ix.root == 0 || !readable) {
          if (part == 0) lane.pending.push_back({rowAt, j, rowId, 0, 0, 0});
          continue;
        }
        const auto *k = reinterpret_cast<const uint8_t *>(key.data());
        uint64_t print = KeyPrint(k, key.size(), SeedOf(j));
        if (PartOf(print, parts) != part) continue;
        const uint32_t set = plan_.setOf[j];
        sets_[set].Prefetch(print);
        lane.pending.push_back({rowAt, j, rowId, set, print, KeyTail(k, key.size())});
      }
      if (lane.pending.size() == pendingBefore) --lane.rowKeysUsed;
      if (lane.pending.size() >= kGroup && !Settle(lane, keep)) return false;
    }
  }
  return Settle(lane, keep);
}

bool PrintPass::ScanAllRows(const TableInfo &t, uint32_t parts, uint32_t part) {
  const std::vector<uint32_t> &pages = plan_.rowPages;
  if (pages.size() < paths_.twoThreadPages) return ScanRows(main_, t, parts, part, pages, 0, pages.size());
  Lane &other = Helper();
  const size_t half = pages.size() / 2;
  bool first = false, second = false;
  threads_.Run([&] { first = ScanRows(main_, t, parts, part, pages, 0, half); },
               [&] { second = ScanRows(other, t, parts, part, pages, half, pages.size()); });
  return first && second;
}

PrintPass::Lane &PrintPass::Helper() {
  if (!helper_) {
    helperReader_ = std::make_unique<ThreadReader>(cache_, kHelperFrames);
    helper_ = std::make_unique<Lane>(helperReader_->cache);
  }
  return *helper_;
}

uint16_t PrintPass::OwnerOf(int32_t root) const { return uint16_t(trees_.ordered.at(uint32_t(root)).id + 1); }

void PrintPass::MakePlan(const TableInfo &t) {
  const auto &indices = schema_.Indices();
  Plan &plan = plan_;
  plan.served.clear();
  for (uint32_t j = 0; j < t.indices.size(); ++j) {
    int32_t root = indices[size_t(t.indices[j])].root;
    if (root == 0) continue;
    uint16_t owner = OwnerOf(root);
    auto it = std::find_if(plan.served.begin(), plan.served.end(), [&](const Served &s) { return s.owner == owner; });
    if (it == plan.served.end()) it = plan.served.insert(plan.served.end(), Served{owner, {}, CellsOf(root), 0});
    it->js.push_back(j);
  }
  std::vector<Served *> bySize;
  for (Served &s : plan.served) bySize.push_back(&s);
  std::stable_sort(bySize.begin(), bySize.end(), [](const Served *a, const Served *b) { return a->cells > b->cells; });
  plan.loads[0] = plan.loads[1] = 0;
  plan.setOf.assign(t.indices.size(), 0);
  for (Served *s : bySize) {
    s->set = plan.loads[1] < plan.loads[0] ? 1 : 0;
    // Entries go in once for each position served (each has its own seed).
    plan.loads[s->set] += s->cells * s->js.size();
    for (uint32_t j : s->js) plan.setOf[j] = s->set;
  }
  plan.rowPages.clear();
  const uint16_t tableOwner = OwnerOf(t.root);
  for (uint32_t p = 1; p <= uint32_t(trees_.owner.size()); ++p)
    if (trees_.owner[p - 1] == tableOwner) plan.rowPages.push_back(p);
}

bool PrintPass::FillSet(Lane &lane, uint32_t k, uint32_t parts, uint32_t part, bool &full) {
  const std::vector<Served> &served = plan_.served;
  lane.prints.clear();
  lane.tails.clear();
  for (uint32_t p = 1; p <= uint32_t(trees_.owner.size()); ++p) {
    uint16_t owner = trees_.owner[p - 1];
    if (owner == 0) continue;
    auto it = std::find_if(served.begin(), served.end(),
                           [&](const Served &s) { return s.owner == owner && s.set == k; });
    if (it == served.end()) continue;
    if (!lane.ReadPage(p) || !AddEntries(lane, it->js, sets_[k], parts, part, full)) return false;
  }
  if (!full && !lane.prints.empty()) full = !sets_[k].InsertMany(lane.prints.data(), lane.tails.data(), lane.prints.size());
  lane.prints.clear();
  lane.tails.clear();
  return true;
}

PrintPass::Step PrintPass::GoInParts(const TableInfo &t, uint32_t parts, PassResult &result) {
  const auto &indices = schema_.Indices();
  const size_t m = t.indices.size();
  main_.Clear();
  if (helper_) helper_->Clear();
  for (uint32_t part = 0; part < parts; ++part) {
    bool full[2] = {false, false}, read[2] = {true, true};
    for (uint32_t k = 0; k < 2; ++k) {
      // Entries per part, with room for an uneven split.
      uint64_t expected = plan_.loads[k] / parts;
      expected += expected / 8 + 1;
      sets_[k].Reset(size_t(std::min<uint64_t>(expected, sets_[k].MaxEntries())));
    }
    if (plan_.loads[1] >= paths_.twoThreadEntries) {
      Lane &other = Helper();
      threads_.Run([&] { read[0] = FillSet(main_, 0, parts, part, full[0]); },
                   [&] { read[1] = FillSet(other, 1, parts, part, full[1]); });
    } else {
      for (uint32_t k = 0; k < 2; ++k) read[k] = FillSet(main_, k, parts, part, full[k]);
    }
    if (!read[0] || !read[1]) return Step::GiveUp;
    if (full[0] || full[1]) return Step::MoreParts;
    if (!ScanAllRows(t, parts, part)) return Step::GiveUp;
  }
  // The lanes found their misses in file order; the row-by-row order is
  // that of the table keys, then of the index list.
  std::vector<Miss> misses = std::move(main_.misses);
  bool failed = main_.failed;
  Miss failure = main_.failure;
  Rc failRc = main_.failRc;
  if (helper_) {
    for (Miss &miss : helper_->misses) misses.push_back(std::move(miss));
    if (helper_->failed && (!failed || helper_->failure < failure)) {
      failed = true;
      failure = helper_->failure;
      failRc = helper_->failRc;
    }
  }
  std::sort(misses.begin(), misses.end());
  for (const Miss &miss : misses) {
    if (failed && !(miss < failure)) break;
    reported_ = true;
    if (!(*emit_)("rowid " + std::to_string(miss.rowId) + " missing from index " +
                  indices[size_t(t.indices[miss.j])].name)) {
      result.aborted = true;
      return Step::Done;
    }
  }
  if (failed) {
    result = PassFailure(failRc);
    return Step::Done;
  }
  const uint64_t rows = CellsOf(t.root);
  for (uint32_t j = 0; j < m; ++j) {
    const IndexInfo &ix = indices[size_t(t.indices[j])];
    if (ix.root == 0 || CellsOf(ix.root) == rows) continue;
    reported_ = true;
    if (!(*emit_)("wrong # of entries in index " + ix.name)) {
      result.aborted = true;
      return Step::Done;
    }
  }
  return Step::Done;
}

PassResult PrintPass::Run(const TableInfo &t, const std::function<bool(const std::string &)> &emit, bool &gaveUp) {
  gaveUp = false;
  emit_ = &emit;
  try {
    if (SumsAgree(t)) return PassResult{};
  } catch (const std::bad_alloc &) {
    // nothing was reported: the sets or the lookups answer
  }
  MakePlan(t);
  const uint64_t most = std::max(plan_.loads[0], plan_.loads[1]);
  uint32_t parts = uint32_t(most / (sets_[0].MaxEntries() / 10 * 9) + 1);
  for (;;) {
    PassResult result;
    Step s = Step::GiveUp;
    reported_ = false;
    try {
      s = GoInParts(t, parts, result);
    } catch (const std::bad_alloc &) {
      // Out of room before anything was reported: the lookups need less.
      if (reported_) throw;
    }
    if (s == Step::Done) return result;
    if (s == Step::GiveUp) {
      gaveUp = true;
      return PassResult{};
    }
    parts *= 2;   // a part came out larger than the set holds
  }
}

}  // namespace sq2
