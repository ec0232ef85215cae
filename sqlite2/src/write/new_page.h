// Lays out one b-tree page of a new file, as the format's writer leaves a
// page it has just filled:
//
//   0   right child (U32) | first cell = 8 (U16) | first free block (U16)
//   8   cell 0 | cell 1 | ... | cell n-1      (in key order, each linked to
//                                             the next, the last to 0)
//   ... one free block over the rest of the page (size, next = 0), when
//       any bytes are left; cell sizes are multiples of 4, so the block
//       is too, and at least 4 bytes long.
//
// An empty page (a tree with no entries) is one free block of 1016 bytes.
#pragma once
#include <cstdint>

#include "format.h"
#include "new_cell.h"

namespace sq2 {

// Fills `page` (kPageSize bytes) with `cells` (their sizes must add up to
// at most kUsable) and the right child.
void LayOutPage(const NewCell *const *cells, int count, uint32_t rightChild, const ByteOrder &order, uint8_t *page);

} // namespace sq2
