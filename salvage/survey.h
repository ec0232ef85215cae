// The survey: which pages belong to which tree, before any row is read.
//
// Each tree is walked from its root in key order. A page that a table's
// tree points to is taken for the table only when it looks like a page of
// it: most of its cells rows with the table's number of columns and row
// ids between the keys around the pointer. A page the engine's reader of
// the tree reaches (reader_path.h) needs only the rows' shape: what a
// reader reads through the table is the table's, whatever its keys. A page that does not (a damaged
// pointer into another table, an index or free space), a pointer out of the
// file, a second pointer to one page, an empty child page or a tree too
// deep is not followed; the key range it stood for is a hole of the tree.
// Pages outside every tree may later fill such a hole (salvage.h says how).
//
//   pointer from page P between keys lo and hi -> page C
//     C in the file, unclaimed, most cells rows of the shape in (lo, hi)
//     (of the shape, when the reader reached C)
//       -> C is the tree's; its cells' pointers are followed in turn
//     otherwise -> hole (lo, hi), and C stays for whoever else claims it
//
// Overflow chains are claimed after every tree (a chain that runs into a
// page of a tree, or into a page another chain has, leaves its cell
// unreadable), then the freelist.
#pragma once
#include <cstdint>
#include <map>
#include <unordered_set>
#include <vector>

#include "page_owners.h"
#include "reach_marks.h"
#include "source_pages.h"

namespace salvage {

// A key range, open at both ends, that a tree's pointers could not give
// rows for.
struct Hole {
    int64_t lo = 0;
    int64_t hi = 0;
};

inline constexpr int kAnyColumns = -1;
inline constexpr int64_t kBelowAll = int64_t(INT32_MIN) - 1;
inline constexpr int64_t kAboveAll = int64_t(INT32_MAX) + 1;

struct TreeFacts {
    uint64_t cells = 0;           // cells on the tree's pages
    uint64_t rows = 0;            // of those, rows (of any number of columns)
    uint64_t pagesUnreadable = 0; // pages pointed to that could not be read or taken
    std::vector<Hole> holes;
    int64_t minRowId = kAboveAll; // of the rows
    int64_t maxRowId = kBelowAll;
    std::map<int, uint64_t> rowsByColumns;
};

// Cells whose overflow chain could not be read whole: page and cell index.
using DamagedCells = std::unordered_set<uint64_t>;
inline uint64_t CellId(uint32_t pgno, int cell) { return uint64_t(pgno) << 8 | uint64_t(cell); }

// Walks a tree of rows with `columns` columns (kAnyColumns: any), claiming
// its pages for `owner`, and adds what it learns to `facts`; `reached`
// (when given) holds the cells the tree's reader handed out.
void SurveyTree(SourcePages &pages, PageOwners &owners, Owner owner, uint32_t root, int columns, TreeFacts &facts,
                const ReachMarks *reached = nullptr);
// Walks an index's tree, claiming its pages.
void SurveyIndex(SourcePages &pages, PageOwners &owners, uint32_t root);
// Claims the overflow chains of the rows on the pages of trees owners[first
// .. last], and of every cell of index pages when `indices`; cells whose
// chain ends early or runs into a claimed page go to `damaged`.
void ClaimOverflowChains(SourcePages &pages, PageOwners &owners, Owner first, Owner last, bool indices,
                         DamagedCells &damaged);

// The freelist's pages (page 1's list of trunks, each with its leaves).
struct FreelistFacts {
    std::vector<uint32_t> leaves; // leaves claimed as free, in list order
    uint64_t trunks = 0;
};
void ClaimFreelist(SourcePages &pages, PageOwners &owners, FreelistFacts &facts);

} // namespace salvage
