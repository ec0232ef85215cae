// The source database's pages as the salvage reads them: each b-tree page
// parsed afresh (never the check's remembered verdicts), its cells looked
// at one by one, and a row's record checked for the shape a writer gives
// it.
//
//   table cell:  key = 4 bytes (the row id, big-endian, sign bit flipped)
//                data = record: | off[0] .. off[F] | values ... |
//                with W-byte offsets (W from the data size D), off[0] =
//                W * (F + 1), offsets never decreasing, off[F] = D
//
// Anything else in a table's tree (an index entry, a cell whose sizes or
// offsets were damaged) is not a row of the table.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "btree_page.h"
#include "page_cache.h"
#include "payload.h"
#include "row_id_key.h"

namespace salvage {

using sq2::ByteOrder;
using sq2::Frame;
using sq2::PageCache;
using sq2::PageSource;

// One b-tree page, parsed by the format's rule; on a failed parse the cells
// collected before the failure are kept.
struct TreePage {
    uint32_t pgno = 0;
    bool parsed = false; // the page passed the parse rule
    int count = 0;       // cells collected, in chain order
    uint16_t cells[sq2::kMaxCells] = {};
    uint32_t rightChild = 0;
    uint8_t data[sq2::kPageSize + sq2::kPagePad] = {};
};

// What one cell says of itself.
struct CellFacts {
    uint32_t leftChild = 0;
    uint32_t keySize = 0;
    uint32_t dataSize = 0;
    uint32_t overflow = 0; // first overflow page, when the payload spills
    uint32_t overflowPages = 0;
    int32_t rowId = 0; // the first 4 payload bytes as a row id
    int columns = -1;  // the record's columns by its offsets; -1: not a record a writer makes
    // A row of a table (4-byte key and a well-formed record).
    bool IsRow() const { return keySize == sq2::kRowIdKeySize && columns > 0; }
};

// The pages of the source under the check's lock, read through a page cache
// of their own (which keeps page 1 held, so that it is not emptied between
// reads).
class SourcePages {
public:
    SourcePages(const PageSource &source, const ByteOrder &order);
    ~SourcePages();
    SourcePages(const SourcePages &) = delete;
    SourcePages &operator=(const SourcePages &) = delete;

    uint32_t PageCount() const { return cache_.PageCount(); }
    PageCache &Cache() { return cache_; }
    const ByteOrder &Order() const { return cache_.GetByteOrder(); }
    // A page number that lies in the file and is not page 1.
    bool IsTreePageNumber(uint32_t pgno) const { return pgno >= 2 && pgno <= PageCount(); }

    // Reads and parses a page; false when it cannot be read.
    bool Load(uint32_t pgno, TreePage &page);
    // The bytes of any page; false when it cannot be read.
    bool Read(uint32_t pgno, uint8_t *out);
    CellFacts Inspect(const TreePage &page, int cell) { return InspectAt(page.data, page.cells[cell]); }
    // The cell's data part (the record) when all of it can be read: where it
    // lies in the page, or copied into `buffer`.
    bool Record(const TreePage &page, int cell, std::string &buffer, std::string_view &record) {
        return RecordAt(page.data, page.cells[cell], buffer, record);
    }
    // The same for the cell at `offset` of a page's bytes (with the zeros a
    // frame keeps after them); a record that cannot be read whole is handed
    // out all the same, with zeros for the bytes that could not be read.
    CellFacts InspectAt(const uint8_t *page, int offset);
    bool RecordAt(const uint8_t *page, int offset, std::string &buffer, std::string_view &record);
    // Whether the cell's overflow chain has its number of pages, each in the
    // file. (A page that could not be read reads as zeros the next time, so
    // a chain is judged before its bytes are.)
    bool ChainInFile(const CellFacts &cell);

private:
    int RecordColumns(const sq2::PayloadLoc &loc);

    PageCache cache_;
    Frame *page1_ = nullptr;
};

} // namespace salvage
