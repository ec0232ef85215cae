// Pages, cells and record shapes of the source; see source_pages.h.
#include "source_pages.h"

#include <cstring>

#include "record.h"

namespace salvage {

namespace {
// Frames of the salvage's own cache: a tree's upper pages and the pages of
// an overflow chain stay in it while the leaves go by.
constexpr int kCacheFrames = 2048;
// Record offsets a header may hold before it is read in one piece.
constexpr uint32_t kHeaderChunk = 3 * 256;
} // namespace

// Page 1 is fetched once and held for the object's whole life, then released in the destructor;
// when the fetch fails, page1_ is null and the destructor has nothing to release.
SourcePages::SourcePages(const PageSource &source, const ByteOrder &order) : cache_(source) {
    cache_.SetByteOrder(order);
    cache_.SetCapacity(kCacheFrames);
    if (cache_.Get(1, page1_) != sq2::kOk) page1_ = nullptr;
}

SourcePages::~SourcePages() {
    if (page1_) cache_.Release(page1_);
}

bool SourcePages::Read(uint32_t pgno, uint8_t *out) {
    // Page 0 and numbers past the page count are refused before the cache is asked.
    if (pgno == 0 || pgno > PageCount()) return false;
    Frame *f = nullptr;
    if (cache_.Get(pgno, f) != sq2::kOk) return false;
    // The frame is released right after the copy, so no frame stays held; `out` must hold
    // kPageSize bytes.
    std::memcpy(out, f->data, sq2::kPageSize);
    cache_.Release(f);
    return true;
}

bool SourcePages::Load(uint32_t pgno, TreePage &page) {
    page.pgno = pgno;
    page.count = 0;
    page.parsed = false;
    if (!Read(pgno, page.data)) return false;
    // The padding after the page is zeroed so that parsing a cell near the page's end reads zeros,
    // not bytes left over from an earlier page.
    std::memset(page.data + sq2::kPageSize, 0, sq2::kPagePad);
    // When ParsePage returns false, `cells` and `count` keep whatever it collected before it
    // stopped.
    page.parsed = sq2::ParsePage(page.data, Order(), page.cells, page.count);
    page.rightChild = sq2::RightChild(page.data, Order());
    return true;
}

int SourcePages::RecordColumns(const sq2::PayloadLoc &loc) {
    const uint32_t d = loc.dataSize;
    if (d == 0) return -1;
    const uint32_t w = sq2::record_detail::OffsetWidth(d);
    sq2::PayloadReader reader(cache_, loc);
    uint8_t first[3];
    // The first W bytes of the data are the first offset, which is also the header's size; data
    // shorter than W cannot hold it.
    if (d < w || !reader.Read(loc.keySize, w, first)) return -1;
    const uint32_t headerBytes = sq2::record_detail::OffsetAt(first, int(w));
    // The header must be a whole number of offsets, at least two of them (so at least one column),
    // and it must lie inside the data. Example: W = 1, D = 10, header 3 gives offsets at bytes 0,
    // 1 and 2.
    if (headerBytes % w != 0 || headerBytes < 2 * w || headerBytes > d) return -1;
    // Every offset at least the one before it; the last one the record's end.
    uint8_t chunk[kHeaderChunk];
    // Starting from headerBytes lets the first offset, which equals it, pass; each later offset
    // must not fall below the one before it.
    uint32_t previous = headerBytes;
    // 768 is a multiple of 1, 2 and 3, so for those widths no offset is split across two chunks.
    for (uint32_t at = 0; at < headerBytes; at += kHeaderChunk) {
        const uint32_t n = std::min(kHeaderChunk, headerBytes - at);
        if (!reader.Read(uint64_t(loc.keySize) + at, n, chunk)) return -1;
        for (uint32_t i = 0; i < n; i += w) {
            const uint32_t offset = sq2::record_detail::OffsetAt(chunk + i, int(w));
            if (offset < previous || offset > d) return -1;
            previous = offset;
        }
    }
    // The last offset must be the record's end, D.
    if (previous != d) return -1;
    // F + 1 offsets give F columns: a header of 3 bytes with W = 1 gives 2.
    return int(headerBytes / w) - 1;
}

CellFacts SourcePages::InspectAt(const uint8_t *page, int offset) {
    const sq2::CellInfo info = sq2::CellAt(page, offset, Order());
    CellFacts facts;
    facts.leftChild = info.leftChild;
    facts.keySize = info.keySize;
    facts.dataSize = info.dataSize;
    facts.overflow = info.overflow;
    facts.overflowPages = sq2::OverflowPages(info.payload);
    const sq2::PayloadLoc loc = sq2::PayloadAt(page, offset, Order());
    facts.rowId = sq2::RowIdOf(loc);
    // Only 4-byte keys are checked for a record; for any other key `columns` stays -1, so IsRow is
    // false.
    if (info.keySize == sq2::kRowIdKeySize) facts.columns = RecordColumns(loc);
    return facts;
}

bool SourcePages::RecordAt(const uint8_t *page, int offset, std::string &buffer, std::string_view &record) {
    const sq2::CellInfo info = sq2::CellAt(page, offset, Order());
    const uint32_t start = uint32_t(offset) + sq2::kCellHeader + info.keySize;
    // When the whole payload is local and the data ends inside the page, `record` views the page's
    // bytes directly and `buffer` is left untouched.
    if (info.payload <= uint32_t(sq2::kMaxLocal) && start + info.dataSize <= uint32_t(sq2::kPageSize)) {
        record = std::string_view(reinterpret_cast<const char *>(page + start), info.dataSize);
        return true;
    }
    const sq2::PayloadLoc loc = sq2::PayloadAt(page, offset, Order());
    buffer.resize(info.dataSize);
    sq2::PayloadReader reader(cache_, loc);
    // Otherwise the data is gathered through the payload reader. `record` points at `buffer` even
    // after a partial read, and the function then returns false.
    const bool whole = reader.Read(info.keySize, info.dataSize, reinterpret_cast<uint8_t *>(buffer.data()));
    record = buffer;
    return whole;
}

bool SourcePages::ChainInFile(const CellFacts &cell) {
    uint8_t page[sq2::kPageSize];
    uint32_t pgno = cell.overflow;
    for (uint32_t i = 0; i < cell.overflowPages; ++i) {
        // A zero link before the counted number of pages, or a page that cannot be read, means the
        // chain ends early.
        if (pgno == 0 || !Read(pgno, page)) return false;
        // Each overflow page's link field gives the next page; the last page's link is never
        // looked at.
        pgno = Order().U32(page + sq2::kOvflNext);
    }
    return true;
}

} // namespace salvage
