// The index pass for one table, answered from fingerprints of the index
// entries instead of one lookup per row and index, when the b-tree check
// found nothing or its findings leave the pass's answers free of the page
// cache's history (damage_reach.h).
//
// Every index tree of the table must be regular and shaped (TreeWalk): its
// pages parse, each is reached once, and a cursor's walk meets each of its
// cells once, so the b-tree check's count of cells is the count of entries.
// In such a tree in search order a search finds a key exactly when the tree
// holds it. In one whose keys leave search order on some pages, a search
// still finds every key held outside the subtrees of those pages: on its
// way down every page it passes is sorted and every key below lies within
// its bounds (tree_checker.h notes the pages where that breaks). So the keys
// held in those subtrees are searched for here, one by one, exactly as the
// lookups search; a key that is not found is "hidden", and a row's key is
// found exactly when the tree holds it and it is not hidden.
//
// Sums answer first: the sums of the fingerprints (fingerprint.h) of each
// index tree's entries and of each index's row keys, bucket by bucket of
// the keys' last four bytes (a row's table key). The b-tree check has mostly
// taken them already (entries as it walked the index trees: entry_sums.h;
// rows on a large file: row_sums.h); what is missing is read here, the pages
// taken by two threads in turns of a few pages each. The rows counted are
// those of the pages the b-tree check walked (and of the pages below a tree
// page the freelist reached first, damage_reach.h), each page once; a
// cursor's walk of the table meets only such rows, some perhaps twice.
// Where a bucket's sums agree (after the hidden keys are taken out of the
// entries'), every row of that bucket is found. When every bucket agrees,
// no row is missing, and when the table's tree is regular and shaped the
// b-tree check's count of cells is the count of rows: the pass answers (for
// another tree the index pass walks the table to count them). When
// some buckets differ, the index pass walks the table as the lookups do and
// looks up only the keys of the rows in those buckets
// (TableAnswer::LookUpSome).
//
// A row whose index keys cannot all be built or read adds nothing to the
// sums; its bucket is looked up for every index, so that the lookups fail at
// it, or find what the row-by-row pass finds, as they come to it.
//
// When the sums cannot be known (a page or a row's table key cannot be
// read, too many rows cannot be keyed), fingerprint sets of the entries find
// what is missing:
//
//   pages of the indices  --> set += fingerprint(entry), hidden keys left out  (fingerprint_set.h)
//   pages of the table    --> key_j(row): in set? else a missing row
//   cells(index) != rows  --> a wrong count of entries
//
// When the table's tree is regular, shaped and in search order, the missing
// rows are reported sorted by table key and then index list position (the
// order of the row-by-row pass), up to the first row whose record cannot be
// keyed (the statement fails there, as it would row by row). Otherwise the
// pass names the places of the missing rows and of the rows that cannot be
// keyed, and the index pass walks the table to them (TableAnswer::MissingAt).
//
// The work is shared by two threads: the index trees are spread over two
// sets, each filled by its own thread, and a large table's rows are keyed
// by two threads, each over half of its pages (the sets are only read
// then). When the sets cannot hold all entries, the entries are split by
// fingerprint into parts that they can hold, and the pages are read once per
// part. The missing rows are kept until the table is done (at most
// FingerprintLimits::keptMisses); past that, when a page cannot be read or
// when memory runs out, the pass hands the table back to the lookups. It
// reports nothing itself: the index pass reports what it found
// (index_check.h, TableShortcut).
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "btree_check.h"
#include "check_paths.h"
#include "damage_reach.h"
#include "entry_sums.h"
#include "fingerprint_set.h"
#include "helper_thread.h"
#include "index_check.h"
#include "page_cache.h"
#include "record.h"
#include "row_key.h"
#include "row_sums.h"
#include "schema.h"

namespace sq2 {

// How much the fingerprint pass may hold: the slots of its two fingerprint
// sets together (a power of two; 12 bytes each) and the missing rows it
// keeps until a table is done (about 40 bytes each). The defaults bound them
// to 6 MiB and under 3 MiB; tests make them small to drive the pass
// through several parts and its fall-back.
struct FingerprintLimits {
    size_t setSlots = size_t(1) << 19;
    size_t keptMisses = 65536;
};
// The limits of the passes that start from now on (FingerprintLimits{}
// unless set). Set them only while no check runs.
FingerprintLimits CurrentFingerprintLimits();
void SetFingerprintLimits(const FingerprintLimits &limits);

class FingerprintPass : public TableShortcut {
public:
    // `trees`: what the b-tree check learnt of the trees; `reach`: that its
    // findings leave the answers free of the cache's history, and the pages
    // the freelist claimed; `rowSums` (may be null): the rows' key sums,
    // when taken beside it; `entrySums` (may be null): the index entries'
    // sums it took, `buckets` buckets each; `paths`: from what size on two
    // threads read pages.
    FingerprintPass(PageCache &cache, const Schema &schema, const TreeMap &trees, const DamageReach &reach,
                    const FingerprintLimits &limits, HelperThread &helperThread, const RowSums *rowSums,
                    const EntrySums *entrySums, const CheckPaths &paths, uint32_t buckets);
    ~FingerprintPass() override;

    // True when the pass can answer for `t`: every index tree it has is
    // regular and shaped (with at most kMaxDisorderedPages pages out of
    // order; below pages the freelist reached first, shaped too), its own
    // tree has nothing broken, and the b-tree check kept the page owners.
    bool Covers(const TableInfo &t) const override;
    // Nothing found, the rows missing from t's indices (or their places), or
    // (the sets could not hold what they needed, a page could not be read,
    // memory ran out) handed back to the lookups.
    TableAnswer Answer(const TableInfo &t) override;

private:
    enum class Step { Done, MoreParts, GiveUp };
    // What the pass keeps of a table (fingerprint_pass_state.h).
    struct Miss;
    struct Pending;
    struct Served;
    struct Plan;
    struct Scanner;
    // Finds the hidden keys of the table's index trees whose keys leave
    // search order; false when there are too many to keep.
    bool FindHidden();
    // Searches for the keys of the subtrees of an index tree's pages out of
    // order; those not found go to `hidden`.
    bool SearchSubtrees(int32_t root, const std::vector<uint32_t> &pages, std::vector<std::string> &hidden);
    // Marks the buckets whose sums differ for every index list position;
    // false when the sums cannot be known (every bucket is to be gone over).
    bool FindDifferences(const TableInfo &t);
    struct SumPlan;
    void PlanSums(const TableInfo &t, SumPlan &plan) const;
    // Adds up the pages of the plan into the main scanner's sums (with the
    // helper thread for many pages); false when a page cannot be read or
    // keyed.
    bool ReadSums(const TableInfo &t, const SumPlan &plan);
    // Adds the fingerprints of the entries of the scanner's page to `sum`; false when
    // an entry cannot be read.
    static bool SumEntries(Scanner &scanner, BucketSums &sum);
    // Adds the fingerprints of the keys of the rows of the scanner's page, index
    // position j to sums[j]; false when a row cannot be read or keyed.
    bool SumRows(Scanner &scanner, const TableInfo &t, BucketSums *sums) const;
    void MakePlan(const TableInfo &t);
    bool Hidden(uint32_t j, uint64_t fingerprint, uint32_t tail) const;
    // Fills the sets part by part and looks the rows' keys up in them.
    Step FillAndLookUpInParts(const TableInfo &t, uint32_t parts);
    // The answer from what the scanners found.
    TableAnswer Result(const TableInfo &t);
    // The index pass looks up the rows of the buckets whose sums differ.
    TableAnswer SomeLookups(const TableInfo &t);
    // Missing rows in the row-by-row pass's order, for a table in search order.
    TableAnswer Findings(const TableInfo &t, std::vector<Miss> misses);
    // The places of the missing rows, for the index pass to walk to.
    TableAnswer Places(const TableInfo &t, const std::vector<Miss> &misses);
    // Puts the entries of part `part` of the trees that go to set k into it;
    // false when a page cannot be read, `full` when the set ran out of room.
    bool FillSet(Scanner &scanner, uint32_t k, uint32_t parts, uint32_t part, bool &full);
    bool AddEntries(Scanner &scanner, const Served &served, FingerprintSet &set, uint32_t parts, uint32_t part,
                    bool &full);
    Scanner &HelperScanner();
    // Keys the rows of pages [from, to) of `pages` and looks them up; false:
    // give the table up.
    bool KeyRows(Scanner &scanner, const TableInfo &t, uint32_t parts, uint32_t part,
                 const std::vector<uint32_t> &pages, size_t from, size_t to);
    // Keys one row and queues its lookups; false: give the table up.
    bool KeyRow(Scanner &scanner, const TableInfo &t, uint32_t parts, uint32_t part, int i);
    // Runs KeyRows over all the table's pages, split between two threads
    // when there are many.
    bool KeyAllRows(const TableInfo &t, uint32_t parts, uint32_t part);
    // Answers the scanner's pending lookups together; false when that makes
    // too many misses.
    bool AnswerPending(Scanner &scanner, size_t keep);
    uint64_t CellsOf(int32_t root) const;
    // The tree's mark in TreeMap::owner.
    uint16_t OwnerOf(int32_t root) const;
    static uint64_t SeedOf(uint32_t j);
    static uint32_t PartOf(uint64_t fingerprint, uint32_t parts) { return uint32_t((fingerprint >> 40) % parts); }

    PageCache &cache_;
    HelperThread &helperThread_;
    const RowSums *rowSums_;
    const EntrySums *entrySums_;
    const Schema &schema_;
    const TreeMap &trees_;
    const DamageReach &reach_;
    const FingerprintLimits limits_;
    const CheckPaths paths_;
    const uint32_t buckets_;
    // Two sets, each with half the slots: while the table's rows are keyed
    // they are only read; while they are filled, each has its own thread.
    FingerprintSet sets_[2];
    std::unique_ptr<Plan> plan_; // of the table being checked
    std::unique_ptr<Scanner> mainScanner_;
    // The second thread's scanner, made on first use.
    std::unique_ptr<ThreadReader> helperReader_;
    std::unique_ptr<Scanner> helperScanner_;
};

} // namespace sq2
