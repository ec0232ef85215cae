// The statement `pragma integrity_check` over the pages read under one
// shared lock: its steps in the reader's order, and the one interface
// through which the faster paths (check/fast/) plug in.
//
//   root texts    the schema table's rootpage fields, first seen first,
//                 in hash-set order (the schema cursor stays open on page
//                 2 until the check is over)
//   b-tree check  a faster walk's report, or the check in order's
//                 (btree_check.h); then the faster paths judge whether its
//                 findings leave the index pass free of the page cache's
//                 history. When they do not and a faster walk gave the
//                 report, the check in order runs after all, for the page
//                 cache it leaves behind. A report is one row: the heading
//                 "*** in database main ***" and its messages.
//   cookie        the schema changed since it was read: the caller reads
//                 it again and runs the check again
//   index pass    index_check.h, with the faster paths' lookups in key
//                 order and their table shortcut
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "btree_check.h"
#include "index_check.h"
#include "outcome.h"
#include "page_cache.h"
#include "schema.h"

namespace sq2 {

// Where the check in order notes what it learns for the faster paths.
struct TreeNotes {
    TreeMap *trees = nullptr;         // what it learns of the trees (null: nothing)
    const PageWatch *watch = nullptr; // shown every tree page it enters (null: none)
};

// The faster paths of one run of the check. Each gives the check's answer
// byte for byte, or leaves the step to the check in order.
class FastPaths {
public:
    virtual ~FastPaths() = default;
    // Walks the trees faster than the check in order; true when `report`
    // is then the b-tree check's report (with its messages; empty when it
    // found nothing).
    virtual bool WalkTrees(const std::vector<std::string> &rootTexts, std::string &report) = 0;
    // Before each walk of the check in order: forgets what an earlier walk
    // learnt, and says where this one notes.
    virtual TreeNotes StartCheckInOrder() = 0;
    // After the b-tree check: true when its findings leave the index pass's
    // answers free of the page cache's history.
    virtual bool JudgeDamage() = 0;
    // After a b-tree check that found nothing the index pass may look keys
    // up in key order, in batches of at most this many lookups; 0: one row
    // after the other.
    virtual uint32_t SortedLookupsPerBatch() const = 0;
    // The index pass's table shortcut (null: none); asked after JudgeDamage.
    virtual TableShortcut *IndexShortcut() = 0;
};

// What the check runs over: the page cache of one shared lock with page 1
// held, the file's page count, and the schema (loaded under this lock or an
// earlier one).
struct CheckInput {
    PageCache &cache;
    uint32_t pageCount;
    const Schema &schema;
    const Frame &page1;
};

using RowSink = std::function<bool(const std::string &)>;

// Runs the check once: rows to `row` (false: stop; the outcome is then
// Outcome::Stopped()). `schemaChanged` is set, with an Ok outcome, when the schema
// cookie no longer matches `input.schema` after the b-tree check (the
// index pass did not run). "ok" is the caller's to give.
Outcome RunIntegrityCheck(const CheckInput &input, const RowSink &row, FastPaths &fast, bool &schemaChanged);

} // namespace sq2
