// One cell of a new b-tree page, made from an entry's key and data:
//
//   | left child (U32) | key size lo (U16) | next (U16) | key hi | data hi |
//   | data size lo (U16) | payload: key bytes, then data bytes ...       |
//
//   payload <= 236 bytes: all of it in the cell, zero-padded to a multiple
//                         of 4 (cell of 12 + that many bytes)
//   payload  > 236 bytes: its first 236 bytes, then the first overflow
//                         page (U32); the rest on overflow pages of
//                         1020 bytes each (cell of 252 bytes)
//
// The overflow pages are written when the cell is made; the left child
// and the next-cell offset are filled in when the cell is laid out on its
// page (new_page.h), so one cell can still move between pages.
#pragma once
#include <cstdint>

#include "format.h"
#include "page_writer.h"

namespace sq2 {

// Largest key or data size a cell can state (24 bits).
inline constexpr uint32_t kMaxEntryPart = 0xFFFFFFu;

struct NewCell {
    uint16_t size = 0;                     // bytes the cell takes on its page
    uint32_t leftChild = 0;                // written into the cell by the layout
    uint8_t bytes[kOverflowCellSize] = {}; // the cell as it goes onto the page
};

// Makes the cell of an entry, writing its overflow pages. False when the
// key or the data is longer than kMaxEntryPart or a page write failed.
bool MakeCell(PageWriter &pages, const uint8_t *key, uint32_t keyLen, const uint8_t *data, uint32_t dataLen,
              NewCell &cell);

} // namespace sq2
