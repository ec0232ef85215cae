// Reading a cell's payload (key bytes followed by data bytes), which starts
// inside the cell and continues through a chain of overflow pages:
//
//   cell:      | header 12 | payload bytes 0..235 | first overflow page (U32) |
//   overflow:  | next overflow page (U32) | payload bytes (1020 per page) |
//
// A payload location is copied out of its page (local bytes, the first
// overflow page number, the sizes), so it stays valid after the page is
// released. Overflow pages are fetched through the session cache one at a
// time. A chain that ends early (pointer 0) or a page that cannot be read
// makes the rest of the payload "unreadable"; unreadable bytes read as zeros
// and the reader reports that they were not all readable.
#pragma once
#include <cstdint>
#include <string>

#include "btree_page.h"
#include "page_cache.h"

namespace sq2 {

struct PayloadLoc {
    uint32_t keySize = 0;
    uint32_t dataSize = 0;
    uint32_t payload = 0;
    uint32_t overflow = 0; // first overflow page (payload > 236)
    uint16_t localLen = 0; // payload bytes present in the cell
    uint8_t local[kMaxLocal] = {};
};

// Copies the payload location of the cell at `off` of a held frame, or of
// a padded page buffer.
PayloadLoc PayloadOf(const Frame &f, int off, const ByteOrder &bo);
PayloadLoc PayloadAt(const uint8_t *page, int off, const ByteOrder &bo);

// Sequential reader over one payload; reading backwards restarts the chain.
class PayloadReader {
public:
    PayloadReader(PageCache &cache, const PayloadLoc &loc) : cache_(cache), loc_(loc) {}
    // Reads n bytes at payload offset `at` into out (zeros where unreadable).
    // Returns true when every byte was readable.
    bool Read(uint64_t at, uint32_t n, uint8_t *out);

private:
    bool SeekPage(uint64_t index); // makes chain page `index` current

    PageCache &cache_;
    const PayloadLoc &loc_;
    uint64_t pageIndex_ = UINT64_MAX; // which chain page `page_` is
    uint32_t nextNo_ = 0;
    bool broken_ = false;     // chain ended before `pageIndex_`
    uint8_t page_[kPageSize]; // filled by SeekPage before any use
};

// The key bytes of the cell at `off` of a padded page buffer: in the page,
// or read into `buf` when they continue on overflow pages; `len` is the key
// size. Null when they cannot all be read, or when the key is longer than
// kRowMax (longer than any key the engine builds).
const uint8_t *CellKeyAt(PageCache &cache, const uint8_t *page, int off, std::string &buf, uint32_t &len);

// Compares the K key bytes of two payloads as the b-tree orders keys
// (memcmp over the shorter, then length). Unreadable bytes count as zeros.
int CompareKeys(PageCache &cache, const PayloadLoc &a, const PayloadLoc &b);

// Compares a cell's key with a key in memory. Returns false when key bytes
// that the comparison needs cannot be read.
bool CompareCellKey(PageCache &cache, const PayloadLoc &cell, const uint8_t *key, uint32_t keyLen, int &result);

} // namespace sq2
