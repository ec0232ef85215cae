// Page layout of a new file; see new_page.h.
#include "new_page.h"

#include <cstring>

#include "contract.h"

namespace sq2 {

void LayOutPage(const NewCell *const *cells, int count, uint32_t rightChild, const ByteOrder &order, uint8_t *page) {
    // Zeroing first leaves every header field and gap that is not set below at 0.
    std::memset(page, 0, kPageSize);
    order.PutU32(page + kHdrRightChild, rightChild);
    int at = kPageHeader;
    for (int i = 0; i < count; ++i) {
        const NewCell &cell = *cells[i];
        SQ2_CONTRACT(at + cell.size <= kPageSize);
        std::memcpy(page + at, cell.bytes, cell.size);
        // The left child and the next offset are written over the copied bytes, so the same cell
        // can be laid out on any page.
        order.PutU32(page + at + kCellLeftChild, cell.leftChild);
        // The last cell links to 0. For example, a 16-byte cell at 8 that is not last gets next =
        // 24.
        const int next = i + 1 < count ? at + cell.size : 0;
        order.PutU16(page + at + kCellNext, uint16_t(next));
        at += cell.size;
    }
    // With no cells, the first-cell field is 0 and the whole page from 8 on is one free block of
    // 1016 bytes.
    order.PutU16(page + kHdrFirstCell, uint16_t(count > 0 ? kPageHeader : 0));
    // When the cells fill the page exactly, there is no free block and the first-free field stays
    // 0.
    if (at < kPageSize) {
        order.PutU16(page + at + kFreeSize, uint16_t(kPageSize - at));
        order.PutU16(page + at + kFreeNext, 0);
        order.PutU16(page + kHdrFirstFree, uint16_t(at));
    }
}

} // namespace sq2
