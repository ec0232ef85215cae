// The index pass from fingerprints; see fingerprint_pass.h.
#include "fingerprint_pass.h"
#include "fingerprint_pass_state.h"

#include <algorithm>
#include <new>
#include <unordered_set>

#include "btree_page.h"
#include "contract.h"
#include "cursor.h"
#include "payload.h"
#include "row_key.h"

namespace sq2 {

namespace {

// Lookups and inserts go to the set in groups of about this many, so that
// their memory reads overlap.
constexpr size_t kGroup = 64;
// Base of the per-position seeds (SeedOf): entries and row keys for index list position j both use
// this base plus j, so a fingerprint only matches fingerprints made for the same position, even
// when two positions share one index tree.
constexpr uint64_t kFingerprintSeed = 0x6A09E667F3BCC908ull;
// A table of at least CheckPaths::twoThreadPages pages has its rows keyed by
// two threads; the second set is filled by its own thread from
// CheckPaths::twoThreadEntries entries on.
constexpr int kHelperFrames = 64; // the helper scanner reads overflow pages only

// Limits copied into each FingerprintPass when it is built (FastPathRun passes
// CurrentFingerprintLimits()), so a change reaches only passes built afterwards.
FingerprintLimits g_limits;

} // namespace

FingerprintLimits CurrentFingerprintLimits() { return g_limits; }

void SetFingerprintLimits(const FingerprintLimits &limits) { g_limits = limits; }

// Two sets of half the configured slots each, never under 1,024 (setSlots 1,000 gives two sets of
// 1,024 slots); the helper scanner and its reader are made only when a second thread first needs
// them (HelperScanner).
FingerprintPass::FingerprintPass(PageCache &cache, const Schema &schema, const TreeMap &trees, const DamageReach &reach,
                                 const FingerprintLimits &limits, HelperThread &helperThread, const RowSums *rowSums,
                                 const EntrySums *entrySums, const CheckPaths &paths, uint32_t buckets)
    : cache_(cache), helperThread_(helperThread), rowSums_(rowSums), entrySums_(entrySums), schema_(schema),
      trees_(trees), reach_(reach), limits_(limits), paths_(paths),
      buckets_(buckets), sets_{FingerprintSet(std::max<size_t>(limits.setSlots / 2, 1024)),
                               FingerprintSet(std::max<size_t>(limits.setSlots / 2, 1024))},
      plan_(std::make_unique<Plan>()), mainScanner_(std::make_unique<Scanner>(cache)) {}

FingerprintPass::~FingerprintPass() = default;

uint64_t FingerprintPass::SeedOf(uint32_t j) { return kFingerprintSeed + j; }

// Whether the pass can answer for table t: its tree was walked without a break or foreign page,
// any claimed pages below it were walked by ReachOfDamage, and every index has a tree of its own
// that is regular beside its claimed pages, shaped, not marked manyDisordered, and whose claimed
// pages are in shape for FindHidden's search.
bool FingerprintPass::Covers(const TableInfo &t) const {
    if (trees_.owner.empty() || t.root <= 0) return false;
    const TreeFacts *table = trees_.Of(t.root);
    if (!table || table->walk.broken || table->walk.foreign) return false;
    if (!table->walk.claimed.empty() && !reach_.ClaimedOf(t.root)) return false;
    for (int id : t.indices) {
        const int32_t root = schema_.Indices()[size_t(id)].root;
        // An index with no root page, or rooted at the table's own root, would share the table's
        // owner mark, so its entries and the rows could not be told apart.
        if (root <= 0 || root == t.root) return false;
        const TreeFacts *index = trees_.Of(root);
        if (!index || !index->walk.RegularBesideClaimed() || !index->walk.shaped || index->walk.manyDisordered)
            return false;
        // Below the pages the freelist reached first the keys are searched
        // for as below pages out of order (FindHidden), in a tree in shape.
        const DamageReach::Claimed *claimed = reach_.ClaimedOf(root);
        if (!index->walk.claimed.empty() && !(claimed && claimed->shaped)) return false;
    }
    return true;
}

// Row or entry count of a tree: the cells the check counted on its walk plus those ReachOfDamage
// counted below claimed pages; e.g. 1,000 walked and 20 claimed cells give 1,020. Only called for
// roots Covers accepted, whose TreeFacts exist.
uint64_t FingerprintPass::CellsOf(int32_t root) const {
    const DamageReach::Claimed *claimed = reach_.ClaimedOf(root);
    return trees_.Of(root)->walk.cells + (claimed ? claimed->cells : 0);
}

// Owner marks in trees_.owner are the tree's id plus one, leaving 0 for pages no tree reached; a
// tree with id 4 marks its pages 5.
uint16_t FingerprintPass::OwnerOf(int32_t root) const { return uint16_t(trees_.Of(root)->id + 1); }

// Reads straight from the cache's source, not its frames, so what a page yields does not depend on
// the cache's history; pageNo is set first so the places KeyRow records name this page. False on a
// failed read or parse.
bool FingerprintPass::Scanner::ReadPage(uint32_t p) {
    pageNo = p;
    if (cache.Source().Read(p, page) != kOk) return false;
    return ParsePage(page, cache.GetByteOrder(), cells, cellCount);
}

const uint8_t *FingerprintPass::Scanner::CellKey(int i, std::string &buf, uint32_t &len) {
    return CellKeyAt(cache, page, cells[i], buf, len);
}

void FingerprintPass::Scanner::Clear() {
    misses.clear();
    pending.clear();
    rowKeysUsed = 0;
    fingerprints.clear();
    tails.clear();
    failed = false;
    failures.clear();
}

// Whether an entry of position j is one the cursor search could not reach (FindHidden); such
// entries stay out of the sets, so a row whose only entry is hidden is reported missing as a
// row-by-row lookup would. The pairs are sorted, so a binary search decides.
bool FingerprintPass::Hidden(uint32_t j, uint64_t fingerprint, uint32_t tail) const {
    const auto &prints = plan_->hiddenPrints[j];
    return !prints.empty() && std::binary_search(prints.begin(), prints.end(), std::make_pair(fingerprint, tail));
}

// Walks the given subtrees depth first and searches the index from its root for every key met;
// keys the search misses are hidden. Its own reader leaves the session's cache untouched. False on
// a page that will not read or parse, a key that cannot be built, or more keys than keptMisses;
// Answer then gives up on the table.
bool FingerprintPass::SearchSubtrees(int32_t root, const std::vector<uint32_t> &pages,
                                     std::vector<std::string> &hidden) {
    // The search goes exactly as the lookups' would: on a regular tree it
    // reads the same pages whatever cache it reads them through.
    ThreadReader reader(cache_, kHelperFrames);
    Cursor search(reader.cache);
    if (search.Open(uint32_t(root)) != kOk) return false;
    const ByteOrder &bo = cache_.GetByteOrder();
    std::unordered_set<uint32_t> met;
    std::vector<uint32_t> stack(pages.begin(), pages.end());
    uint8_t page[kPageSize + kPagePad] = {};
    uint16_t cells[kMaxCells] = {};
    std::string buf;
    size_t searched = 0;
    while (!stack.empty()) {
        const uint32_t p = stack.back();
        stack.pop_back();
        // A page reached twice is searched once, so its keys are neither counted against the limit
        // nor recorded twice.
        if (!met.insert(p).second) continue;
        int count = 0;
        if (reader.source->Read(p, page) != kOk || !ParsePage(page, bo, cells, count)) return false;
        for (int i = 0; i < count; ++i) {
            const CellInfo ci = CellAt(page, cells[i], bo);
            if (ci.leftChild != 0) stack.push_back(ci.leftChild);
            uint32_t len = 0;
            const uint8_t *key = CellKeyAt(reader.cache, page, cells[i], buf, len);
            if (!key) {
                if (len > uint32_t(kRowMax)) continue; // matches no key the pass builds
                return false;
            }
            if (++searched > limits_.keptMisses) return false;
            if (!search.Search(key, len)) hidden.emplace_back(reinterpret_cast<const char *>(key), len);
        }
        if (const uint32_t right = RightChild(page, bo); right != 0) stack.push_back(right);
    }
    return true;
}

// For each served tree the check found out of order or that has claimed pages, collects the keys a
// cursor search cannot find and records them per position as sorted (fingerprint, tail) pairs for
// Hidden. Ordered trees without claimed pages are skipped, leaving their hiddenPrints empty.
bool FingerprintPass::FindHidden() {
    for (Served &s : plan_->served) {
        const TreeWalk &walk = trees_.Of(s.root)->walk;
        const DamageReach::Claimed *claimed = reach_.ClaimedOf(s.root);
        if (walk.ordered && !claimed) continue;
        // The check did not go below the pages the freelist claimed: their
        // keys are searched for too.
        std::vector<uint32_t> subtrees = walk.disordered;
        if (claimed) subtrees.insert(subtrees.end(), walk.claimed.begin(), walk.claimed.end());
        if (!SearchSubtrees(s.root, subtrees, s.hidden)) return false;
        // Each position has its own seed, so one hidden key gives one pair for every position this
        // tree serves.
        for (uint32_t j : s.positions) {
            auto &prints = plan_->hiddenPrints[j];
            for (const std::string &key : s.hidden) {
                const auto *k = reinterpret_cast<const uint8_t *>(key.data());
                prints.push_back({Fingerprint(k, key.size(), SeedOf(j)), KeyTail(k, key.size())});
            }
            std::sort(prints.begin(), prints.end());
        }
    }
    return true;
}

// Adds the entries of the scanner's current page to the set for every position the tree serves,
// keeping only fingerprints in this part that are not hidden. They are buffered and inserted about
// kGroup at a time after a prefetch; once an insert fails, full stays set and later groups are
// dropped, but reading goes on, so a later unbuildable key still fails the call.
bool FingerprintPass::AddEntries(Scanner &scanner, const Served &served, FingerprintSet &set, uint32_t parts,
                                 uint32_t part, bool &full) {
    for (int i = 0; i < scanner.cellCount; ++i) {
        uint32_t len = 0;
        const uint8_t *key = scanner.CellKey(i, scanner.entry, len);
        if (!key) {
            if (len > uint32_t(kRowMax)) continue; // matches no key the pass builds
            return false;
        }
        const uint32_t tail = KeyTail(key, len);
        for (uint32_t j : served.positions) {
            uint64_t fingerprint = Fingerprint(key, len, SeedOf(j));
            if (PartOf(fingerprint, parts) != part || Hidden(j, fingerprint, tail)) continue;
            set.Prefetch(fingerprint);
            scanner.fingerprints.push_back(fingerprint);
            scanner.tails.push_back(tail);
        }
        // Checked after whole cells, so a group can exceed kGroup by up to one cell's positions
        // less one.
        if (scanner.fingerprints.size() >= kGroup) {
            if (!full)
                full = !set.InsertMany(scanner.fingerprints.data(), scanner.tails.data(), scanner.fingerprints.size());
            scanner.fingerprints.clear();
            scanner.tails.clear();
        }
    }
    return true;
}

// Answers the queued lookups against the sets. A fingerprint of 0 marks a key that could not be
// read; Fingerprint never returns 0, so such a lookup is always a miss. Past keep misses it gives
// up; otherwise the row key slots are freed for reuse.
bool FingerprintPass::AnswerPending(Scanner &scanner, size_t keep) {
    for (const Pending &p : scanner.pending) {
        SQ2_CONTRACT(p.set < 2 && p.row < scanner.rowKeysUsed);
        if (p.fingerprint != 0 && sets_[p.set].Contains(p.fingerprint, p.keyTail)) continue;
        if (scanner.misses.size() >= keep) return false;
        scanner.misses.push_back(Miss{scanner.rowKeys[p.row], p.position, p.rowId, p.place});
    }
    scanner.pending.clear();
    scanner.rowKeysUsed = 0;
    return true;
}

// Builds each index key of row i and queues a lookup into the set its position was planned for,
// keeping the row's table key while a lookup refers to it. Placed failures and unreadable keys
// have no fingerprint and so no part: they are recorded only in part 0, so each is counted once
// however many parts there are.
bool FingerprintPass::KeyRow(Scanner &scanner, const TableInfo &t, uint32_t parts, uint32_t part, int i) {
    const auto &indices = schema_.Indices();
    const PageRow row = PageRowAt(scanner.page, scanner.cells[i], cache_.GetByteOrder(), scanner.scratch);
    const int32_t rowId = row.rowId;
    uint32_t len = 0;
    const uint8_t *tk = scanner.CellKey(i, scanner.entry, len);
    if (!tk) return false;
    // The table key is kept while the row has lookups pending.
    if (scanner.rowKeysUsed == scanner.rowKeys.size()) scanner.rowKeys.emplace_back();
    const uint32_t rowAt = uint32_t(scanner.rowKeysUsed++);
    std::string &tableKey = scanner.rowKeys[rowAt];
    tableKey.assign(reinterpret_cast<const char *>(tk), len);
    const CellPlace place{scanner.pageNo, scanner.cells[i]};
    const size_t pendingBefore = scanner.pending.size();
    for (uint32_t j = 0; j < t.indices.size(); ++j) {
        const IndexInfo &ix = indices[size_t(t.indices[j])];
        bool readable = true;
        std::string_view key;
        const Rc rc = PageRowKey(scanner.cache, schema_.format, ix, t, row, scanner.scratch, key, readable);
        if (rc != kOk) {
            // The row-by-row pass stops at the first row whose key cannot be
            // built, after that row's earlier indices.
            Miss here{tableKey, j, rowId, place};
            // Of all failures met, the one first in row-by-row order (Miss ordering) is kept,
            // whichever part met it first.
            if (!scanner.failed || here < scanner.failure) {
                scanner.failed = true;
                scanner.failure = std::move(here);
                scanner.failRc = rc;
            }
            if (part == 0) {
                if (scanner.failures.size() >= limits_.keptMisses) return false;
                scanner.failures.push_back(PlacedFailure{place, j, rc});
            }
            break;
        }
        if (!readable) {
            if (part == 0) scanner.pending.push_back({rowAt, j, rowId, place, 0, 0, 0});
            continue;
        }
        const auto *k = reinterpret_cast<const uint8_t *>(key.data());
        uint64_t fingerprint = Fingerprint(k, key.size(), SeedOf(j));
        if (PartOf(fingerprint, parts) != part) continue;
        const uint32_t set = plan_->setOf[j];
        sets_[set].Prefetch(fingerprint);
        scanner.pending.push_back({rowAt, j, rowId, place, set, fingerprint, KeyTail(k, key.size())});
    }
    // No lookup was queued for this row, so its table key slot is handed back.
    if (scanner.pending.size() == pendingBefore) --scanner.rowKeysUsed;
    return true;
}

// Keys the rows on pages[from, to), answering lookups whenever kGroup are queued. Each of the two
// lanes may keep half the allowed misses, rounded up: keptMisses 5 gives 3 each.
bool FingerprintPass::KeyRows(Scanner &scanner, const TableInfo &t, uint32_t parts, uint32_t part,
                              const std::vector<uint32_t> &pages, size_t from, size_t to) {
    const size_t keep = (limits_.keptMisses + 1) / 2; // for each of two lanes
    SQ2_CONTRACT(from <= to && to <= pages.size());
    for (size_t at = from; at < to; ++at) {
        if (!scanner.ReadPage(pages[at])) return false;
        for (int i = 0; i < scanner.cellCount; ++i) {
            if (!KeyRow(scanner, t, parts, part, i)) return false;
            if (scanner.pending.size() >= kGroup && !AnswerPending(scanner, keep)) return false;
        }
    }
    return AnswerPending(scanner, keep);
}

// Small tables are keyed on this thread; from twoThreadPages pages on, the main scanner takes the
// first half and the helper scanner the rest (301 pages: 0 to 149 and 150 to 300). Both halves
// must succeed.
bool FingerprintPass::KeyAllRows(const TableInfo &t, uint32_t parts, uint32_t part) {
    const std::vector<uint32_t> &pages = plan_->rowPages;
    if (pages.size() < paths_.twoThreadPages) return KeyRows(*mainScanner_, t, parts, part, pages, 0, pages.size());
    Scanner &other = HelperScanner();
    const size_t half = pages.size() / 2;
    bool first = false, second = false;
    helperThread_.Run([&] { first = KeyRows(*mainScanner_, t, parts, part, pages, 0, half); },
                      [&] { second = KeyRows(other, t, parts, part, pages, half, pages.size()); });
    return first && second;
}

// Created once, with its own reader of kHelperFrames frames, and reused for every later table and
// part.
FingerprintPass::Scanner &FingerprintPass::HelperScanner() {
    if (!helperScanner_) {
        helperReader_ = std::make_unique<ThreadReader>(cache_, kHelperFrames);
        helperScanner_ = std::make_unique<Scanner>(helperReader_->cache);
    }
    return *helperScanner_;
}

// Prepares the pass for table t: groups the index positions by the tree holding their entries,
// spreads those trees over the two sets, lists the table's row pages and clears what FindHidden
// and FindDifferences fill.
void FingerprintPass::MakePlan(const TableInfo &t) {
    const auto &indices = schema_.Indices();
    Plan &plan = *plan_;
    plan.served.clear();
    plan.servedOf.assign(t.indices.size(), 0);
    for (uint32_t j = 0; j < t.indices.size(); ++j) {
        const int32_t root = indices[size_t(t.indices[j])].root;
        const uint16_t owner = OwnerOf(root);
        auto it =
            std::find_if(plan.served.begin(), plan.served.end(), [&](const Served &s) { return s.owner == owner; });
        if (it == plan.served.end())
            it = plan.served.insert(plan.served.end(), Served{owner, root, {}, CellsOf(root), 0, {}});
        it->positions.push_back(j);
        plan.servedOf[j] = uint32_t(it - plan.served.begin());
    }
    std::vector<Served *> bySize;
    for (Served &s : plan.served) bySize.push_back(&s);
    // Largest trees first, each to the set with fewer entries so far, ties to set 0: trees of 900,
    // 500 and 300 entries go to sets 0, 1 and 1, giving 900 and 800.
    std::stable_sort(bySize.begin(), bySize.end(),
                     [](const Served *a, const Served *b) { return a->cells > b->cells; });
    plan.setEntries[0] = plan.setEntries[1] = 0;
    plan.setOf.assign(t.indices.size(), 0);
    for (Served *s : bySize) {
        s->set = plan.setEntries[1] < plan.setEntries[0] ? 1 : 0;
        // Entries go in once for each position served (each has its own seed).
        plan.setEntries[s->set] += s->cells * s->positions.size();
        for (uint32_t j : s->positions) plan.setOf[j] = s->set;
    }
    plan.rowPages.clear();
    // Row pages in file order: those marked with the table's owner, then the claimed pages in the
    // order ReachOfDamage walked them.
    const uint16_t tableOwner = OwnerOf(t.root);
    for (uint32_t p = 1; p <= uint32_t(trees_.owner.size()); ++p)
        if (trees_.owner[p - 1] == tableOwner) plan.rowPages.push_back(p);
    if (const DamageReach::Claimed *claimed = reach_.ClaimedOf(t.root))
        plan.rowPages.insert(plan.rowPages.end(), claimed->pages.begin(), claimed->pages.end());
    plan.everyBucket = true;
    plan.differs.clear();
    plan.hiddenPrints.assign(t.indices.size(), {});
}

// Fills set k with this part's entries of every served tree planned for it: first the pages the
// owner map gives those trees, in page order, then their claimed pages; the last short group is
// inserted at the end. False when a page or key cannot be read.
bool FingerprintPass::FillSet(Scanner &scanner, uint32_t k, uint32_t parts, uint32_t part, bool &full) {
    const std::vector<Served> &served = plan_->served;
    scanner.fingerprints.clear();
    scanner.tails.clear();
    for (uint32_t p = 1; p <= uint32_t(trees_.owner.size()); ++p) {
        uint16_t owner = trees_.owner[p - 1];
        if (owner == 0) continue;
        auto it =
            std::find_if(served.begin(), served.end(), [&](const Served &s) { return s.owner == owner && s.set == k; });
        if (it == served.end()) continue;
        if (!scanner.ReadPage(p) || !AddEntries(scanner, *it, sets_[k], parts, part, full)) return false;
    }
    for (const Served &s : served) {
        const DamageReach::Claimed *claimed = s.set == k ? reach_.ClaimedOf(s.root) : nullptr;
        for (uint32_t p : claimed ? claimed->pages : std::vector<uint32_t>{})
            if (!scanner.ReadPage(p) || !AddEntries(scanner, s, sets_[k], parts, part, full)) return false;
    }
    if (!full && !scanner.fingerprints.empty())
        full = !sets_[k].InsertMany(scanner.fingerprints.data(), scanner.tails.data(), scanner.fingerprints.size());
    scanner.fingerprints.clear();
    scanner.tails.clear();
    return true;
}

// Fills both sets part by part and looks up every row's keys after each fill. An overflowing set
// ends the attempt with MoreParts; the scanners are cleared first, so misses found with fewer
// parts are dropped when Answer retries.
FingerprintPass::Step FingerprintPass::FillAndLookUpInParts(const TableInfo &t, uint32_t parts) {
    mainScanner_->Clear();
    if (helperScanner_) helperScanner_->Clear();
    for (uint32_t part = 0; part < parts; ++part) {
        bool full[2] = {false, false}, read[2] = {true, true};
        for (uint32_t k = 0; k < 2; ++k) {
            // Entries per part, with room for an uneven split.
            uint64_t expected = plan_->setEntries[k] / parts;
            expected += expected / 8 + 1;
            sets_[k].Reset(size_t(std::min<uint64_t>(expected, sets_[k].MaxEntries())));
        }
        // Set 1 is filled on the helper thread only from twoThreadEntries entries on; each thread
        // then writes only its own set and scanner.
        if (plan_->setEntries[1] >= paths_.twoThreadEntries) {
            Scanner &other = HelperScanner();
            helperThread_.Run([&] { read[0] = FillSet(*mainScanner_, 0, parts, part, full[0]); },
                              [&] { read[1] = FillSet(other, 1, parts, part, full[1]); });
        } else {
            for (uint32_t k = 0; k < 2; ++k) read[k] = FillSet(*mainScanner_, k, parts, part, full[k]);
        }
        if (!read[0] || !read[1]) return Step::GiveUp;
        if (full[0] || full[1]) return Step::MoreParts;
        if (!KeyAllRows(t, parts, part)) return Step::GiveUp;
    }
    return Step::Done;
}

// Turns the misses into per-row findings: the earlier failure of the two scanners ends the answer,
// and only misses ordered before it count. Without a failure, each position whose index holds a
// different number of entries than the table has rows is reported too, e.g. 1,020 rows against
// 1,019 entries.
TableAnswer FingerprintPass::Findings(const TableInfo &t, std::vector<Miss> misses) {
    // The scanners found their misses in file order; the row-by-row order is
    // that of the table keys, then of the index list.
    bool failed = mainScanner_->failed;
    Miss failure = mainScanner_->failure;
    Rc failRc = mainScanner_->failRc;
    if (helperScanner_ && helperScanner_->failed && (!failed || helperScanner_->failure < failure)) {
        failed = true;
        failure = helperScanner_->failure;
        failRc = helperScanner_->failRc;
    }
    std::sort(misses.begin(), misses.end());
    TableAnswer answer;
    answer.kind = TableAnswer::Kind::Findings;
    for (const Miss &miss : misses) {
        if (failed && !(miss < failure)) break;
        answer.missing.push_back(MissingRow{miss.rowId, miss.position});
    }
    if (failed) {
        answer.failure = failRc;
        return answer;
    }
    const auto &indices = schema_.Indices();
    const uint64_t rows = CellsOf(t.root);
    for (uint32_t j = 0; j < t.indices.size(); ++j)
        if (CellsOf(indices[size_t(t.indices[j])].root) != rows) answer.wrongCounts.push_back(j);
    if (answer.missing.empty() && answer.wrongCounts.empty()) answer.kind = TableAnswer::Kind::NothingFound;
    return answer;
}

// The answer by place: misses and key failures named by page and cell, sorted, with each index's
// entry count, for a table whose walk order need not be the cursor's.
TableAnswer FingerprintPass::Places(const TableInfo &t, const std::vector<Miss> &misses) {
    TableAnswer answer;
    answer.kind = TableAnswer::Kind::MissingAt;
    for (const Miss &miss : misses) answer.missingAt.push_back(PlacedMiss{miss.place, miss.position});
    std::sort(answer.missingAt.begin(), answer.missingAt.end());
    answer.failingAt = mainScanner_->failures;
    if (helperScanner_)
        answer.failingAt.insert(answer.failingAt.end(), helperScanner_->failures.begin(),
                                helperScanner_->failures.end());
    std::sort(answer.failingAt.begin(), answer.failingAt.end());
    for (int id : t.indices) answer.entryCounts.push_back(CellsOf(schema_.Indices()[size_t(id)].root));
    return answer;
}

// Hands back the buckets whose sums differ, per position, so only rows in those buckets need a
// lookup.
TableAnswer FingerprintPass::SomeLookups(const TableInfo &t) {
    TableAnswer answer;
    answer.kind = TableAnswer::Kind::LookUpSome;
    answer.buckets = buckets_;
    answer.lookUp = plan_->differs;
    for (int id : t.indices) answer.entryCounts.push_back(CellsOf(schema_.Indices()[size_t(id)].root));
    return answer;
}

// Misses of both scanners together. Findings in row order are given only when the table tree is
// regular and shaped and either in order or with nothing to report; otherwise the places.
TableAnswer FingerprintPass::Result(const TableInfo &t) {
    std::vector<Miss> misses = std::move(mainScanner_->misses);
    if (helperScanner_)
        for (Miss &miss : helperScanner_->misses) misses.push_back(std::move(miss));
    const bool failed = mainScanner_->failed || (helperScanner_ && helperScanner_->failed);
    const TreeWalk &table = trees_.Of(t.root)->walk;
    // A regular, shaped table tree: the check's walk met the cursor's rows,
    // each once; in search order also in the cursor's order.
    const bool proper = table.Regular() && table.shaped;
    if (proper && (table.ordered || (misses.empty() && !failed))) return Findings(t, std::move(misses));
    return Places(t, misses);
}

TableAnswer FingerprintPass::Answer(const TableInfo &t) {
    try {
        MakePlan(t);
        mainScanner_->Clear();
        if (helperScanner_) helperScanner_->Clear();
        if (!FindHidden()) return TableAnswer{};
        // When FindDifferences succeeds the sets are not filled: a bucket marked in differs gives
        // a LookUpSome answer, none gives Result from the just cleared scanners, with no misses.
        plan_->everyBucket = !FindDifferences(t);
        if (!plan_->everyBucket) {
            // Only the rows of the buckets whose sums differ can be missing.
            for (const std::vector<bool> &d : plan_->differs)
                if (std::find(d.begin(), d.end(), true) != d.end()) return SomeLookups(t);
            return Result(t);
        }
        const uint64_t most = std::max(plan_->setEntries[0], plan_->setEntries[1]);
        // Enough parts that each set's share fits in nine tenths of its room: with MaxEntries
        // 1,000 and 2,000 entries in the larger set, 2,000 / 900 + 1 gives 3 parts; each overflow
        // doubles them to 6, 12 and so on.
        uint32_t parts = uint32_t(most / (sets_[0].MaxEntries() / 10 * 9) + 1);
        for (;;) {
            const Step s = FillAndLookUpInParts(t, parts);
            if (s == Step::Done) return Result(t);
            // A read failure or too many misses ends the attempt with the empty answer below.
            if (s == Step::GiveUp) break;
            parts *= 2; // a part came out larger than the set holds
        }
    } catch (const std::bad_alloc &) {
        // Out of room before anything was reported: the lookups need less.
    }
    // An empty TableAnswer: the pass answers nothing for this table.
    return TableAnswer{};
}

} // namespace sq2
