// The index pass: for every table of the registry (hash order) that has
// indices, scan its rows; for every row and every index of the table's list
// build the index key from the row and look it up in the index; then count
// each index's entries against the table's rows.
//
//   table cursor (slot 1) --row--> key = fields(row) + BE32(rowid^0x80000000)
//        \--> index cursor (slot 2+j): search(key) ? ok : "rowid %d missing from index %s"
//   after the scan: count(index) != rows -> "wrong # of entries in index %s"
//
// Cursors stay open until their slot is reused by the next table, as the
// reader's do (this decides which pages stay held in the page cache).
#pragma once
#include <functional>
#include <string>

#include "page_cache.h"
#include "schema.h"

namespace sq2 {

struct PassResult {
  Rc rc = kOk;
  std::string error;   // text when rc != kOk
  bool aborted = false;   // the row sink asked to stop
};

// `emit` receives each finding row; returning false stops the pass.
PassResult checkIndices(PageCache &cache, const Schema &schema,
                        const std::function<bool(const std::string &)> &emit);

}  // namespace sq2
