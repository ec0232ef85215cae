// Payload reading through overflow chains; see payload.h.
#include "payload.h"

#include <algorithm>
#include <cstring>

namespace sq2 {

PayloadLoc PayloadOf(const Frame &f, int off, const ByteOrder &bo) { return PayloadAt(f.data, off, bo); }

PayloadLoc PayloadAt(const uint8_t *page, int off, const ByteOrder &bo) {
    PayloadLoc loc;
    CellInfo ci = CellAt(page, off, bo);
    loc.keySize = ci.keySize;
    loc.dataSize = ci.dataSize;
    loc.payload = ci.payload;
    loc.overflow = ci.overflow;
    int start = off + kCellHeader;
    // Local bytes run from the end of the cell header up to kMaxLocal, clipped at the page end;
    // e.g. a cell at offset 1000 starts its payload at 1012, leaving 12 bytes.
    int avail = std::max(0, std::min(kMaxLocal, kPageSize - start));
    loc.localLen = uint16_t(avail);
    std::memcpy(loc.local, page + start, size_t(avail));
    return loc;
}

bool PayloadReader::SeekPage(uint64_t index) {
    // The same chain page again needs no fetch; its answer is whether the chain broke on the way
    // to it.
    if (index == pageIndex_) return !broken_;
    // Going backwards, or the first use, restarts from the cell's first overflow page, since the
    // chain links only forward.
    if (index < pageIndex_ || pageIndex_ == UINT64_MAX) {
        pageIndex_ = UINT64_MAX;
        broken_ = false;
        nextNo_ = loc_.overflow;
    }
    while (pageIndex_ == UINT64_MAX || pageIndex_ < index) {
        if (broken_) return false;
        uint32_t no = nextNo_;
        // The index advances before the pointer is checked, so a 0 pointer makes this index and,
        // through broken_, every later one unreadable until a restart.
        pageIndex_ = pageIndex_ == UINT64_MAX ? 0 : pageIndex_ + 1;
        if (no == 0) {
            broken_ = true;
            return false;
        }
        Frame *fr = nullptr;
        if (cache_.Get(no, fr) != kOk) {
            broken_ = true;
            return false;
        }
        // The page is copied and released at once, so the reader holds no frame between calls.
        std::memcpy(page_, fr->data, kPageSize);
        cache_.Release(fr);
        nextNo_ = cache_.GetByteOrder().U32(page_ + kOvflNext);
    }
    return !broken_;
}

bool PayloadReader::Read(uint64_t at, uint32_t n, uint8_t *out) {
    // This path needs the range to lie within the copied local bytes, and either within the first
    // kMaxLocal bytes or in a payload small enough to sit wholly in the cell.
    if (at + n <= loc_.localLen && (at + n <= uint64_t(kMaxLocal) || loc_.payload <= uint32_t(kMaxLocal))) {
        std::memcpy(out, loc_.local + at, n); // wholly inside the cell
        return true;
    }
    bool all = true;
    while (n > 0) {
        // Offsets below kMaxLocal, or any offset of a payload of at most kMaxLocal bytes, belong
        // to the cell; the rest map onto the overflow chain.
        if (at < uint64_t(kMaxLocal) || loc_.payload <= uint32_t(kMaxLocal)) {
            // Inside the cell (small payloads: bytes physically in the page).
            uint32_t take = 0;
            if (at < loc_.localLen) {
                take = std::min<uint64_t>(n, loc_.localLen - at);
                std::memcpy(out, loc_.local + at, take);
            } else {
                // Past the copied bytes, a small payload has no overflow chain, so the whole rest
                // reads as zeros; a large one zeroes only up to kMaxLocal, and the loop then turns
                // to overflow pages.
                take = loc_.payload <= uint32_t(kMaxLocal) ? n : uint32_t(std::min<uint64_t>(n, kMaxLocal - at));
                std::memset(out, 0, take);
                all = false;
            }
            at += take;
            out += take;
            n -= take;
            continue;
        }
        // With kMaxLocal 236 and 1020 bytes a page, offset 1300 gives rel 1064, chain page 1, 44
        // bytes into it.
        uint64_t rel = at - kMaxLocal;
        uint64_t index = rel / kOverflowData;
        uint32_t inPage = uint32_t(rel % kOverflowData);
        uint32_t take = std::min<uint32_t>(n, kOverflowData - inPage);
        if (SeekPage(index)) {
            std::memcpy(out, page_ + kOvflData + inPage, take);
        } else {
            std::memset(out, 0, take);
            all = false;
        }
        at += take;
        out += take;
        n -= take;
    }
    return all;
}

namespace {
constexpr uint32_t kCompareChunk = kOverflowData;
}

int CompareKeys(PageCache &cache, const PayloadLoc &a, const PayloadLoc &b) {
    uint32_t common = std::min(a.keySize, b.keySize);
    // Both payloads are small and their common key prefix is in the copied cells, so no overflow
    // page is fetched.
    if (a.payload <= uint32_t(kMaxLocal) && b.payload <= uint32_t(kMaxLocal) && common <= a.localLen &&
        common <= b.localLen) {
        // Both keys lie in their cells: the bytes the readers would give.
        int c = common ? std::memcmp(a.local, b.local, common) : 0;
        if (c != 0) return c;
        return a.keySize < b.keySize ? -1 : a.keySize > b.keySize ? 1 : 0;
    }
    PayloadReader ra(cache, a), rb(cache, b);
    uint8_t ba[kCompareChunk], bb[kCompareChunk];
    for (uint32_t at = 0; at < common;) {
        uint32_t n = std::min(kCompareChunk, common - at);
        // Read results are ignored here, so unreadable bytes take part in the comparison as zeros.
        ra.Read(at, n, ba);
        rb.Read(at, n, bb);
        int c = std::memcmp(ba, bb, n);
        if (c != 0) return c;
        at += n;
    }
    // Equal common bytes: the shorter key sorts first.
    return a.keySize < b.keySize ? -1 : a.keySize > b.keySize ? 1 : 0;
}

bool CompareCellKey(PageCache &cache, const PayloadLoc &cell, const uint8_t *key, uint32_t keyLen, int &result) {
    PayloadReader r(cache, cell);
    uint32_t common = std::min(cell.keySize, keyLen);
    uint8_t buf[kCompareChunk];
    // Local part first, then one overflow page at a time.
    uint32_t at = 0;
    while (at < common) {
        // Chunks end at kMaxLocal and then every kCompareChunk bytes after it, so each read past
        // the local part stays within one overflow page (236..1255 is chain page 0).
        uint32_t boundary = at < uint32_t(kMaxLocal) ? uint32_t(kMaxLocal) : at + kCompareChunk;
        uint32_t n = std::min(common, boundary) - at;
        // Any unreadable byte ends the comparison with false and leaves result unchanged.
        if (!r.Read(at, n, buf)) return false;
        int c = std::memcmp(buf, key + at, n);
        if (c != 0) {
            result = c;
            return true;
        }
        at += n;
    }
    result = cell.keySize < keyLen ? -1 : cell.keySize > keyLen ? 1 : 0;
    return true;
}

const uint8_t *CellKeyAt(PageCache &cache, const uint8_t *page, int off, std::string &buf, uint32_t &len) {
    const ByteOrder &bo = cache.GetByteOrder();
    const CellInfo ci = CellAt(page, off, bo);
    const uint32_t start = uint32_t(off) + kCellHeader;
    len = ci.keySize;
    // A key wholly inside the page is returned in place, without a copy.
    if (ci.payload <= uint32_t(kMaxLocal) && start + ci.keySize <= uint32_t(kPageSize)) return page + start;
    // The size is checked before buf is resized, so a huge stored key size never drives an
    // allocation.
    if (ci.keySize > uint32_t(kRowMax)) return nullptr;
    const PayloadLoc loc = PayloadAt(page, off, bo);
    buf.resize(ci.keySize);
    PayloadReader reader(cache, loc);
    if (!reader.Read(0, ci.keySize, reinterpret_cast<uint8_t *>(buf.data()))) return nullptr;
    // The returned pointer lives in buf and stays valid only until buf changes.
    return reinterpret_cast<const uint8_t *>(buf.data());
}

} // namespace sq2
