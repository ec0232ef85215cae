// The b-tree check of the database file: every page must be reached exactly
// once, from the freelist or from one of the trees whose roots the schema
// table lists, and every tree page must be well formed, ordered and fully
// covered by cells and free blocks.
//
//   page 1 (header, pre-counted) -> freelist trunks -> leaf page numbers
//   roots (hash-set order) -> tree pages -> left children / right child
//                                        -> overflow chains
//   then: pages 1..N never reached -> "Page n is never used"
//
// Messages come in the reader's order and texts, joined by LF.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "fingerprint_set.h"
#include "page_cache.h"
#include "page_source.h"
#include "row_sums.h"
#include "helper_thread.h"

namespace sq2 {

// Part A deeper than this stops descending (its subtree shows as never
// used); the reader has no such limit, real files never come near it.
inline constexpr size_t kMaxCheckDepth = 2048;

// Largest Part A report (message bytes) the engine builds. A page count far
// beyond the file (a journal may ask for up to 2^31 pages, all of them then
// "never used") would otherwise make the report, and the time to build it,
// grow without bound; past this size the check stops and the statement fails
// with "out of memory", as it would once the report no longer fits.
inline constexpr size_t kMaxReportBytes = size_t(16) << 20;

// Runs the check over the roots (stored texts of the rootpage fields, in
// hash-set order). Returns the messages, each preceded by one LF (empty
// when there is none). `tooLarge` is set (and nothing returned) when the
// report outgrew kMaxReportBytes.
//
// With `trees` set and extras.twoThreads, the trees are walked by two
// threads first (each with a page cache of its own); that is the answer only
// when it found nothing at all, otherwise the check runs in order.
// `trees` (may be null) receives what the walk learnt about the trees; it
// means something only when the check found nothing. A tree in search order
// is a proper search tree, so a search finds a key exactly when an in-order
// walk meets it:
//   - every page that has a right child has a left child in every cell,
//     and no cell of a page without one has a left child;
//   - no page but an empty leaf root is empty;
//   - the keys of the in-order walk go strictly up (the reader's check
//     compares a key only with the one before it on the way down; this
//     also compares each page's last key with the bound from above).
struct TreeFacts {
  uint64_t cells = 0;   // entries of the tree
  uint16_t id = 0;      // the tree's number in `owner`
  // For the roots the caller asked for: the sum of the fingerprints of the
  // entries (fingerprint_set.h, kSumSeed), when every entry's key lay in its cell.
  bool summed = false;
  FingerprintSum sum;
};
struct TreeMap {
  // The trees in search order, by root.
  std::unordered_map<uint32_t, TreeFacts> ordered;
  // For pages 1..N (index p - 1): the id + 1 of the tree the page belongs
  // to, 0 for other pages. Kept only up to kMaxOwnerPages pages and 65,534
  // trees (2 bytes a page); empty otherwise.
  std::vector<uint16_t> owner;
};
inline constexpr uint32_t kMaxOwnerPages = uint32_t(1) << 22;

// What the walk does besides checking (all optional, and only with
// `trees`; the row key sums only with two threads).
struct WalkExtras {
  // The trees are walked by two threads first (check_paths.h says from
  // what size on).
  bool twoThreads = false;
  // The roots whose entries the walk adds up in TreeFacts::sum.
  const std::unordered_set<uint32_t> *sumRoots = nullptr;
  // The check's helper thread.
  HelperThread *helper = nullptr;
  // Row key sums the two threads take as they walk (row_sums.h).
  RowSums *rowSums = nullptr;
};
std::string CheckBTrees(PageCache &cache, uint32_t pageCount, const std::vector<std::string> &rootTexts,
                        bool &tooLarge, TreeMap *trees = nullptr, const WalkExtras &extras = {});

// The check's own digit reader for a root text (sign, digits, 32-bit wrap).
int32_t RootNumber(std::string_view text);

}  // namespace sq2
