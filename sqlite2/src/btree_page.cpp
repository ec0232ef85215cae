// B-tree page decoding and the parse rule; see btree_page.h for the layout.
#include "btree_page.h"

#include <bitset>

namespace sq2 {

namespace {
constexpr int kLastCellStart = kPageSize - kMinCell;   // 1008
constexpr int kLastFreeStart = kPageSize - 4;          // 1020
constexpr int kCellAlign = 4;
}  // namespace

int cellSize(uint32_t payload) {
  if (payload > uint32_t(kMaxLocal)) return kOverflowCellSize;
  // Local payload is rounded up to a multiple of 4 after the header; e.g. payload 5 gives 12 + 8 =
  // 20 bytes.
  return kCellHeader + int((payload + 3) & ~3u);
}

uint32_t overflowPages(uint32_t payload) {
  if (payload <= uint32_t(kMaxLocal)) return 0;
  // Ceiling division of the bytes past kMaxLocal; e.g. payload 1300 leaves 1064 bytes, which need
  // 2 pages of 1020.
  return (payload - kMaxLocal + kOverflowData - 1) / kOverflowData;
}

CellInfo cellAt(const uint8_t *page, int off, const ByteOrder &bo) {
  const uint8_t *c = page + off;
  CellInfo ci;
  ci.leftChild = bo.u32(c + kCellLeftChild);
  ci.keySize = bo.u16(c + kCellKeyLo) + 65536u * c[kCellKeyHi];
  ci.dataSize = bo.u16(c + kCellDataLo) + 65536u * c[kCellDataHi];
  ci.payload = ci.keySize + ci.dataSize;
  ci.next = bo.u16(c + kCellNext);
  ci.size = cellSize(ci.payload);
  // The overflow pointer is read only when its 4 bytes fit inside the page; otherwise this
  // function does not set it.
  if (ci.payload > uint32_t(kMaxLocal) && off + kCellOverflowPtr + 4 <= kPageSize)
    ci.overflow = bo.u32(c + kCellOverflowPtr);
  return ci;
}

uint32_t rightChild(const uint8_t *page, const ByteOrder &bo) {
  return bo.u32(page + kHdrRightChild);
}
uint16_t firstCell(const uint8_t *page, const ByteOrder &bo) {
  return bo.u16(page + kHdrFirstCell);
}
uint16_t firstFree(const uint8_t *page, const ByteOrder &bo) {
  return bo.u16(page + kHdrFirstFree);
}

bool parsePage(const uint8_t *page, const ByteOrder &bo, uint16_t *cells, int &count) {
  count = 0;
  int used = 0;
  std::bitset<kPageSize> seen;
  int o = firstCell(page, bo);
  while (o != 0) {
    // A cell offset must be 4-aligned, lie past the page header and leave room for a minimal cell.
    if (o > kLastCellStart || o < kPageHeader || o % kCellAlign != 0) return false;
    if (seen[o] || count >= kMaxCells) return false;   // loop / too many cells
    seen[o] = true;
    CellInfo ci = cellAt(page, o, bo);
    // On any failure, cells and count keep the cells accepted so far.
    if (o + ci.size > kPageSize) return false;
    used += ci.size;
    cells[count++] = uint16_t(o);
    o = ci.next;
  }
  int64_t free = 0;
  int f = firstFree(page, bo);
  while (f != 0) {
    if (f > kLastFreeStart || f < kPageHeader) return false;
    free += bo.u16(page + f + kFreeSize);
    int n = bo.u16(page + f + kFreeNext);
    // Free blocks must come in strictly rising order, which also ends any loop in their chain.
    if (n != 0 && n <= f) return false;
    f = n;
  }
  // A page with neither cells nor free space passes as empty; otherwise the free sizes and cell
  // sizes must cover kUsable exactly.
  if (count == 0 && free == 0) return true;
  return free == kUsable - used;
}

}  // namespace sq2
