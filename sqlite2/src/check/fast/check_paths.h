// Which of the check's faster paths run, and from what size on. Every one of
// them gives the answer of the plain path, byte for byte; the sizes only say
// where they pay off. Tests and the differential fuzz target choose other
// settings, so that small files take every path too.
//
//   plain    one thread: the trees walked in order, every row's index keys
//            looked up one after the other
//   default  two threads from 4,096 pages; lookups in key order after a
//            b-tree check that found nothing, and the fingerprint pass also
//            after one whose findings leave the index pass free of the page
//            cache's history (damage_reach.h)
//   forced   every path from the smallest file on: the two-thread walk with
//            the row key sums and the page hand-over, both threads in the
//            fingerprint pass, lookups in key order in batches of a few rows
#pragma once
#include <cstdint>

#include "lookup_batch.h"

namespace sq2 {

struct CheckPaths {
    // Files of at least this many pages have their trees walked by two
    // threads, the rows' key sums taken beside the walk (two_thread_walk.h,
    // row_sums.h).
    uint32_t parallelPages = 4096;
    // Row key sums: a walking thread hands pages over only once the other
    // thread has no tree left (false: whenever a slot is free).
    bool handOverWhenIdle = true;
    // After a b-tree check that found nothing: index lookups in key order, in
    // batches (index_check.h).
    bool sortedLookups = true;
    // Those lookups go in batches of at most this many (at least one row's).
    uint32_t lookupsPerBatch = kLookupsPerBatch;
    // After a b-tree check that found nothing, or whose findings leave the
    // index pass free of the page cache's history: the index pass from
    // fingerprints for tables whose index trees allow it (fingerprint_pass.h).
    bool fingerprints = true;
    // The fingerprint pass reads pages on two threads from this many pages
    // (rows to key, pages to add up), and fills its second set on its own
    // thread from this many entries.
    uint32_t twoThreadPages = 256;
    uint64_t twoThreadEntries = 8192;

    static CheckPaths Plain();
    static CheckPaths Forced();
};

// The paths the checks that start from now on take (CheckPaths{} unless
// set). Set them only while no check runs.
CheckPaths CurrentCheckPaths();
void SetCheckPaths(const CheckPaths &paths);

} // namespace sq2
