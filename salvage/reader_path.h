// The rows a reader of the source reaches: the engine's own cursor walks a
// tree from its root as a reader's statement walks it (select rowid, *
// from T), entering every page a pointer leads to whatever keys it holds,
// and stops where the reader stops (a page that does not parse, a cycle, a
// child page without cells). A row a reader of a table reaches is that
// table's row, whatever the survey (survey.h) made of its page.
//
//   cursor: left(c0), c0, left(c1), c1, ..., right child     (cursor.h)
//   a page the walk enters again (two pointers to it) hands its cells once
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "reach_marks.h"
#include "row_walk.h"
#include "source_pages.h"

namespace salvage {

// One cell a reader's cursor stands on: its page's bytes and the cell's
// place in them.
struct ReaderCell {
    uint32_t pgno = 0;
    int cell = 0;   // in chain order
    int offset = 0; // in the page
    const uint8_t *page = nullptr;
};

// Walks the tree at `root` with the engine's cursor and calls `visit` for
// each cell it reaches that `marks` does not hold yet, marking it. Stops
// where the cursor stops, or when `visit` returns false (then false).
bool WalkReaderCells(SourcePages &pages, uint32_t root, ReachMarks &marks,
                     const std::function<bool(const ReaderCell &)> &visit);

// The same walk handing out rows: a row of the tree's shape (`columns`;
// kAnyColumns: any) as RowKind::Row (its overflow chain read as the reader
// reads it, wherever it runs), a row of another shape, or a cell that is
// not a readable row.
bool WalkReaderPath(SourcePages &pages, uint32_t root, int columns, ReachMarks &marks,
                    const std::function<bool(const SourceRow &)> &visit);

} // namespace salvage
