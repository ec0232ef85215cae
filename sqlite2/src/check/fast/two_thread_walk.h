// The b-tree check of a large file on two threads: each walks trees with a
// page cache of its own (over its own reader of the session) and reference
// counts of its own, taking the roots one after the other, the trees of
// tables whose rows are keyed first (their walks carry the most work).
//
//   thread 1: TreeChecker --+                  +--> counts merged: freelist,
//   thread 2: TreeChecker --+-- both silent? --+    unused pages silent?
//                              no page twice?          --> nothing found
//
// The answer can only be "nothing found": no message from either walker,
// no page reached by both, no page left held, and then, against the merged
// counts, nothing from the freelist and no unused page. Anything else
// (the file has damage to report) hands the check back to the check in
// order (btree_check.h), so that its messages come in the reader's order.
// Beside the walk the threads take the entry sums of the index trees
// (entry_sums.h) and the row key sums (row_sums.h).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "btree_check.h"
#include "entry_sums.h"
#include "helper_thread.h"
#include "page_cache.h"
#include "row_sums.h"

namespace sq2 {

// Walks the trees of the roots (stored root texts, hash-set order) on this
// thread and on `helper`. True: nothing found; then `trees` holds what the
// walk learnt, `entrySums` the sums of the wanted index trees, and
// `rowSums` (may be null) the row key sums. False: run CheckBTrees; `trees`
// and `entrySums` are as they were.
bool WalkTreesOnTwoThreads(PageCache &cache, uint32_t pageCount, const std::vector<std::string> &rootTexts,
                           TreeMap &trees, EntrySums &entrySums, RowSums *rowSums, HelperThread &helper);

} // namespace sq2
