// Cells of new pages and their overflow chains; see new_cell.h.
#include "new_cell.h"

#include <algorithm>
#include <cstring>

#include "btree_page.h"

namespace sq2 {

namespace {

// Copies payload bytes [at, at + n) (key, then data) to `out`.
void CopyPayload(const uint8_t *key, uint32_t keyLen, const uint8_t *data, uint64_t at, uint32_t n, uint8_t *out) {
    if (at < keyLen) {
        const uint32_t fromKey = uint32_t(std::min<uint64_t>(n, keyLen - at));
        std::memcpy(out, key + at, fromKey);
        out += fromKey;
        n -= fromKey;
        at = keyLen;
    }
    if (n > 0) std::memcpy(out, data + (at - keyLen), n);
}

// Writes the payload past the cell's local part onto a chain of new
// overflow pages; returns the chain's first page (0 on failure).
uint32_t WriteOverflowChain(PageWriter &pages, const uint8_t *key, uint32_t keyLen, const uint8_t *data,
                            uint64_t payload) {
    const ByteOrder &order = pages.Order();
    uint8_t page[kPageSize];
    uint64_t at = kMaxLocal;
    uint32_t first = pages.Allocate();
    for (uint32_t pgno = first; pgno != 0;) {
        const uint32_t n = uint32_t(std::min<uint64_t>(kOverflowData, payload - at));
        const bool last = at + n == payload;
        const uint32_t next = last ? 0 : pages.Allocate();
        std::memset(page, 0, kPageSize);
        order.PutU32(page + kOvflNext, next);
        CopyPayload(key, keyLen, data, at, n, page + kOvflData);
        if (!pages.Write(pgno, page) || (!last && next == 0)) return 0;
        at += n;
        pgno = next;
    }
    return first;
}

} // namespace

bool MakeCell(PageWriter &pages, const uint8_t *key, uint32_t keyLen, const uint8_t *data, uint32_t dataLen,
              NewCell &cell) {
    if (keyLen > kMaxEntryPart || dataLen > kMaxEntryPart) return false;
    const ByteOrder &order = pages.Order();
    const uint64_t payload = uint64_t(keyLen) + dataLen;
    cell = NewCell{};
    cell.size = uint16_t(CellSize(uint32_t(payload)));
    uint8_t *c = cell.bytes;
    order.PutU16(c + kCellKeyLo, uint16_t(keyLen));
    c[kCellKeyHi] = uint8_t(keyLen >> 16);
    c[kCellDataHi] = uint8_t(dataLen >> 16);
    order.PutU16(c + kCellDataLo, uint16_t(dataLen));
    const uint32_t local = uint32_t(std::min<uint64_t>(payload, kMaxLocal));
    CopyPayload(key, keyLen, data, 0, local, c + kCellHeader);
    if (payload <= uint64_t(kMaxLocal)) return true;
    const uint32_t first = WriteOverflowChain(pages, key, keyLen, data, payload);
    order.PutU32(c + kCellOverflowPtr, first);
    return first != 0;
}

} // namespace sq2
