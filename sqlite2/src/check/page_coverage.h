// Byte coverage of one b-tree page: the header, every cell of the chain and
// every free block of the free list each cover their bytes (cut at the page
// end), and every byte must be covered exactly once:
//
//   | header 8 | cell | cell | free block | cell | ... | free block |  = 1024
//
// A page whose parse saw its cells and free blocks tile it (ParsePage's
// `tiled`) needs no test here.
#pragma once
#include <cstdint>

#include "format.h"

namespace sq2 {

// Finds the lowest byte of the page covered not exactly once: `unused` when
// no range covers it, else it is used twice. False when there is none.
bool FirstMisuse(const uint8_t *page, const ByteOrder &bo, int &at, bool &unused);

} // namespace sq2
