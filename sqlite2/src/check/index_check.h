// The index pass: for every table of the registry (hash order) that has
// indices, scan its rows; for every row and every index of the table's list
// build the index key from the row and look it up in the index; then count
// each index's entries against the table's rows.
//
//   table cursor (slot 1) --row--> key = fields(row) + BE32(rowid^0x80000000)
//        \--> index cursor (slot 2+j): Search(key) ? ok : "rowid %d missing from index %s"
//   after the scan: count(index) != rows -> "wrong # of entries in index %s"
//
// Cursors stay open until their slot is reused by the next table, as the
// reader's do (this decides which pages stay held in the page cache).
//
// Lookups in key order: the page cache's state changes answers only on
// damaged trees (a remembered failed parse, a zero frame left by a failed
// read, a parent link that is not the page's real parent). When the b-tree
// check found nothing and every root the pass opens is one of the roots it
// walked, every page the pass can reach parsed cleanly and has exactly one
// parent, so a lookup's answer depends on the bytes alone. The pass then
// collects the keys of a batch of rows, looks them up sorted by index and
// key (neighbouring keys share their pages, which stay in the cache), and
// reports the rows missing from an index in row order, as the row-by-row
// lookups would.
//
// One read of each tree: when in addition every tree of a table is in
// search order (btree_check.h), the pass answers the table from
// fingerprints of its index entries (fingerprint_pass.h).
#pragma once
#include <functional>
#include <string>
#include <unordered_set>

#include "btree_check.h"
#include "check_paths.h"
#include "page_cache.h"
#include "schema.h"

namespace sq2 {

struct PassResult {
  Rc rc = kOk;
  std::string error;   // text when rc != kOk
  bool aborted = false;   // the row sink asked to stop
};

// The failed statement's result for an engine code.
PassResult PassFailure(Rc rc);

// How much the fingerprint pass may hold: the slots of its two fingerprint
// sets together (a power of two; 12 bytes each) and the missing rows it
// keeps until a table is done (about 40 bytes each). The defaults bound them to 12 MiB
// and under 3 MiB; tests make them small to drive the pass through several
// parts and its fall-back.
struct FingerprintLimits {
  size_t setSlots = size_t(1) << 20;
  size_t keptMisses = 65536;
};
void SetFingerprintLimits(const FingerprintLimits &limits);

// `emit` receives each finding row; returning false stops the pass.
// `walkedRoots`: the roots of a b-tree check that found nothing, or null;
// `trees`: what that check learnt about the trees, or null; `helper`: the
// check's helper thread, or null; `rowSums`: row key sums taken beside that
// check, or null; `paths`: when the fingerprint pass takes two threads.
PassResult CheckIndices(PageCache &cache, const Schema &schema,
                        const std::function<bool(const std::string &)> &emit,
                        const std::unordered_set<uint32_t> *walkedRoots,
                        const TreeMap *trees = nullptr, HelperThread *helper = nullptr,
                        const RowSums *rowSums = nullptr, const CheckPaths &paths = {});

}  // namespace sq2
