// B-tree page decoding and the parse rule; see btree_page.h for the layout.
#include "btree_page.h"

#include <bitset>

namespace sq2 {

namespace {
constexpr int kLastCellStart = kPageSize - kMinCell;    // 1008
constexpr int kLastFreeStart = kPageSize - kFreeHeader; // 1020
} // namespace

uint32_t OverflowPages(uint32_t payload) {
    if (payload <= uint32_t(kMaxLocal)) return 0;
    return (payload - kMaxLocal + kOverflowData - 1) / kOverflowData;
}

bool ParsePage(const uint8_t *page, const ByteOrder &bo, uint16_t *cells, int &count, bool *tiled) {
    count = 0;
    if (tiled) *tiled = false;
    int used = 0;
    // Where the header, the cells and the free blocks reach when each starts
    // where the one before it ends (in chain order); -1 once one does not.
    int reach = kPageHeader;
    std::bitset<kPageSize> seen;
    int o = FirstCell(page, bo);
    while (o != 0) {
        if (o > kLastCellStart || o < kPageHeader || o % kCellAlign != 0) return false;
        if (seen[o] || count >= kMaxCells) return false; // loop / too many cells
        seen[o] = true;
        CellInfo ci = CellAt(page, o, bo);
        if (o + ci.size > kPageSize) return false;
        used += ci.size;
        reach = reach == o ? o + ci.size : -1;
        cells[count++] = uint16_t(o);
        o = ci.next;
    }
    int64_t free = 0;
    int f = FirstFree(page, bo);
    while (f != 0) {
        if (f > kLastFreeStart || f < kPageHeader) return false;
        const int size = bo.U16(page + f + kFreeSize);
        free += size;
        reach = reach == f && size <= kPageSize - f ? f + size : -1;
        int n = bo.U16(page + f + kFreeNext);
        if (n != 0 && n <= f) return false;
        f = n;
    }
    if (tiled) *tiled = reach == kPageSize;
    if (count == 0 && free == 0) return true;
    return free == kUsable - used;
}

} // namespace sq2
