// The rows of one tree, read in key order once the survey has given every
// page its owner: the walk enters only the tree's own pages, each once.
//
//   page: left(c0), c0, left(c1), c1, ..., right child
//
// Each cell is handed out with what it is: a row of the tree's shape, a
// row with another number of columns, a row whose overflow chain is
// damaged (it runs into a page that is not its own, or past the end of
// the file, where pages read as zeros), or a cell that is not a whole,
// readable row (an index entry, damaged sizes or offsets, a chain that
// ends early).
#pragma once
#include <cstdint>
#include <functional>
#include <string_view>

#include "page_owners.h"
#include "reach_marks.h"
#include "source_pages.h"
#include "survey.h"

namespace salvage {

enum class RowKind { Row, OtherShape, DamagedChain, Unreadable };

struct SourceRow {
    uint32_t page = 0;
    int32_t rowId = 0;
    int columns = -1;
    RowKind kind = RowKind::Unreadable;
    std::string_view record; // all but Unreadable: valid during the call
};

// Calls `visit` for every cell of the tree `owner` (rooted at `root`) in key
// order, but those a reader handed out already (`handed`, when given);
// `columns` is the shape of its rows (kAnyColumns: any). Stops when `visit`
// returns false, and then returns false.
bool WalkRows(SourcePages &pages, PageOwners &owners, Owner owner, uint32_t root, int columns,
              const DamagedCells &damaged, const ReachMarks *handed,
              const std::function<bool(const SourceRow &)> &visit);

} // namespace salvage
