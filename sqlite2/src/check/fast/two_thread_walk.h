// The b-tree check of a large file on two threads. The freelist is walked
// first, here; then each thread walks trees with a page cache of its own
// (over its own reader of the session) and reference counts that start from
// the freelist's, taking the roots one after the other, the trees of tables
// whose rows are keyed first (their walks carry the most work). The
// messages of each tree are kept apart.
//
//   this thread: freelist ------> counts F, freelist messages
//   thread 1: TreeChecker(F) --+                        +--> the report: freelist messages,
//   thread 2: TreeChecker(F) --+-- no page reached by --+    each tree's messages in the
//                                 both beyond F, no         roots' order, unused pages of
//                                 reference to a page       the merged counts
//                                 another tree reached
//
// A tree's messages depend on the pages reached before it only where it
// refers to one of them. When no tree refers to a page that another tree
// (or page 1) reached, each tree's messages are those of the check in order
// (btree_check.h), which walks the freelist first as well, and so is the
// whole report, byte for byte. Anything else (such a reference, a page
// reached on both threads, a report too large, a page left held) hands the
// check back to the check in order. Beside the walk the threads take the
// entry sums of the index trees (entry_sums.h) and the row key sums
// (row_sums.h).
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
// thread and on `helper`. True: `report` is the check's report (empty when
// it found nothing), `trees` holds what the walk learnt, `entrySums` the
// sums of the wanted index trees, and `rowSums` (may be null) the row key
// sums. False: run CheckTreesInOrder; `trees` and `entrySums` are as they were.
bool WalkTreesOnTwoThreads(PageCache &cache, uint32_t pageCount, const std::vector<std::string> &rootTexts,
                           TreeMap &trees, EntrySums &entrySums, RowSums *rowSums, HelperThread &helper,
                           std::string &report);

} // namespace sq2
