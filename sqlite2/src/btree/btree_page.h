// Decoding of one b-tree page: the page header, the cells linked in key order,
// the free blocks, and the parse rule that decides whether a page is well
// formed.
//
//   page:  0 right child (U32) | 4 first cell (U16) | 6 first free (U16) | cells and free blocks ...
//   cell:  0 left child (U32) | 4 key size lo (U16) | 6 next cell (U16) | 8 key hi | 9 data hi
//          | 10 data size lo (U16) | 12 payload: key bytes then data bytes
//          payload <= 236: all of it, padded to a multiple of 4
//          payload  > 236: first 236 bytes, then at 248 the first overflow page (U32)
//   free:  0 block size (U16) | 2 next free block (U16)
#pragma once
#include <cstdint>

#include "contract.h"
#include "format.h"

namespace sq2 {

struct CellInfo {
    uint32_t leftChild = 0;
    uint32_t keySize = 0;  // K
    uint32_t dataSize = 0; // D
    uint32_t payload = 0;  // K + D
    uint16_t next = 0;
    int size = 0;          // bytes the cell occupies on the page
    uint32_t overflow = 0; // first overflow page when payload > 236
};

// Size a cell with `payload` bytes occupies on its page.
inline int CellSize(uint32_t payload) {
    if (payload > uint32_t(kMaxLocal)) return kOverflowCellSize;
    return kCellHeader + int((payload + 3) & ~3u);
}
// Number of overflow pages a payload needs.
uint32_t OverflowPages(uint32_t payload);
// The key size K and the data size D of the cell at page offset `off`
// (< kPageSize) of a padded page buffer.
inline uint32_t CellKeySize(const uint8_t *page, int off, const ByteOrder &bo) {
    return bo.U16(page + off + kCellKeyLo) + 65536u * page[off + kCellKeyHi];
}
inline uint32_t CellDataSize(const uint8_t *page, int off, const ByteOrder &bo) {
    return bo.U16(page + off + kCellDataLo) + 65536u * page[off + kCellDataHi];
}
// Decodes the cell at page offset `off` (< kPageSize) of a padded page buffer.
inline CellInfo CellAt(const uint8_t *page, int off, const ByteOrder &bo) {
    SQ2_CONTRACT(off >= 0 && off < kPageSize); // callers pass offsets they have bounded
    const uint8_t *c = page + off;
    CellInfo ci;
    ci.leftChild = bo.U32(c + kCellLeftChild);
    ci.keySize = CellKeySize(page, off, bo);
    ci.dataSize = CellDataSize(page, off, bo);
    ci.payload = ci.keySize + ci.dataSize;
    ci.next = bo.U16(c + kCellNext);
    ci.size = CellSize(ci.payload);
    if (ci.payload > uint32_t(kMaxLocal) && off + kCellOverflowPtr + kPageNumberSize <= kPageSize)
        ci.overflow = bo.U32(c + kCellOverflowPtr);
    return ci;
}

inline uint32_t RightChild(const uint8_t *page, const ByteOrder &bo) { return bo.U32(page + kHdrRightChild); }
inline uint16_t FirstCell(const uint8_t *page, const ByteOrder &bo) { return bo.U16(page + kHdrFirstCell); }
inline uint16_t FirstFree(const uint8_t *page, const ByteOrder &bo) { return bo.U16(page + kHdrFirstFree); }

// The page parse rule. Collects cell offsets in chain order into `cells`
// (room for kMaxCells); on failure keeps the cells that passed every test.
// A repeated offset or a cell beyond kMaxCells is a failure. `tiled`, when
// given, tells for a page that parses whether the header, the cells and
// then the free blocks, in chain order, each start where the one before
// ends and the last ends with the page: then no byte of it is unused or
// used twice.
bool ParsePage(const uint8_t *page, const ByteOrder &bo, uint16_t *cells, int &count, bool *tiled = nullptr);

} // namespace sq2
