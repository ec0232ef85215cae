// On-disk constants of a version-2 database file and the decoders for its
// integers. Every other engine file names sizes and offsets through this one.
//
// A file is a row of 1024-byte pages numbered from 1:
//
//   page 1            page 2              page 3 ...
//   +--------------+  +----------------+  +-------------------------------+
//   | header       |  | schema table   |  | b-tree / overflow / freelist  |
//   | (magic, meta)|  | root (b-tree)  |  | pages, roles known only from  |
//   +--------------+  +----------------+  | the pointers that reach them  |
//                                         +-------------------------------+
//
// Structural integers (page headers, cell headers, free blocks, overflow and
// freelist pointers, page-1 fields) use the byte order that the magic integer
// at page-1 offset 48 is stored in. Row keys are always big-endian, record
// offsets always little-endian.
#pragma once
#include <cstdint>

#include "byte_order.h"

namespace sq2 {

// Page geometry.
inline constexpr int kPageSize = 1024;
inline constexpr int kPageNumberSize = 4;               // a page number stored in a page (U32)
inline constexpr int kPageHeader = 8;                   // right child, first cell, first free
inline constexpr int kCellHeader = 12;                  // left child, sizes, next cell
inline constexpr int kCellAlign = 4;                    // cells start and end on 4-byte boundaries
inline constexpr int kMinCell = 16;                     // a cell may not start after 1024-16
inline constexpr int kUsable = kPageSize - kPageHeader; // bytes for cells and free blocks
// Payload bytes kept inside a cell. A cell whose payload spills keeps this
// many bytes and the number of its first overflow page, and such a cell takes
// at most a quarter of a page's usable bytes, so at least four cells fit on
// every page; rounded down to the cell alignment (a quarter leaves 238).
inline constexpr int kMaxLocal = (kUsable / 4 - (kCellHeader + kPageNumberSize)) & ~(kCellAlign - 1);
// Size of a cell whose payload spills: header, local bytes, overflow page number.
inline constexpr int kOverflowCellSize = kCellHeader + kMaxLocal + kPageNumberSize;
// Payload bytes per overflow page: all of it after the next page's number.
inline constexpr int kOverflowData = kPageSize - kPageNumberSize;
// Cells per page the reader keeps: as many of the smallest cells as the
// usable bytes hold, and two more. A page that chains more fails its parse.
inline constexpr int kMaxCells = kUsable / kMinCell + 2;
inline constexpr int kRowMax = 1048576; // largest index key the engine builds

static_assert(kUsable == 1016 && kMaxLocal == 236 && kOverflowCellSize == 252 && kOverflowData == 1020 &&
              kMaxCells == 65);
static_assert(4 * kOverflowCellSize <= kUsable, "four cells of any payload fit on a page");

// Page header fields (page-relative offsets).
inline constexpr int kHdrRightChild = 0;
inline constexpr int kHdrFirstCell = 4;
inline constexpr int kHdrFirstFree = 6;

// Cell header fields (cell-relative offsets).
inline constexpr int kCellLeftChild = 0;
inline constexpr int kCellKeyLo = 4;
inline constexpr int kCellNext = 6;
inline constexpr int kCellKeyHi = 8;
inline constexpr int kCellDataHi = 9;
inline constexpr int kCellDataLo = 10;
inline constexpr int kCellOverflowPtr = kCellHeader + kMaxLocal; // 248

// Free block fields (block-relative offsets).
inline constexpr int kFreeSize = 0;
inline constexpr int kFreeNext = 2;
inline constexpr int kFreeHeader = 4;

// Overflow page fields.
inline constexpr int kOvflNext = 0;
inline constexpr int kOvflData = 4;

// Freelist trunk fields: the next trunk, the leaf count, then as many leaf
// page numbers as the rest of the page holds.
inline constexpr int kTrunkNext = 0;
inline constexpr int kTrunkCount = 4;
inline constexpr int kTrunkLeaves = 8;
inline constexpr int kTrunkSlots = (kPageSize - kTrunkLeaves) / kPageNumberSize;
static_assert(kTrunkSlots == 254);

// Page 1 fields.
inline constexpr int kMagicTextLen = 47; // text, then one 0x00 at offset 47
inline constexpr char kMagicText[] = "** This file contains an SQLite 2.1 database **";
inline constexpr int kMagicIntOffset = 48;
inline constexpr uint32_t kMagicInt = 0xDAE37528u;
inline constexpr int kFreelistFirst = 52;
inline constexpr int kFreelistCount = 56;
inline constexpr int kSchemaCookie = 60;
inline constexpr int kFileFormat = 64;
inline constexpr int kCacheSize = 68;       // meta 3: default cache size (negative: synchronous off)
inline constexpr int kSynchronous = 72;     // meta 4: default synchronous level
inline constexpr int kTempStore = 80;       // meta 6: where temporary tables go
inline constexpr int kNewestFileFormat = 4; // the format the writers of today write

// The schema table's root page and default cache capacity.
inline constexpr uint32_t kSchemaRoot = 2;
inline constexpr int kDefaultCache = 2000;
inline constexpr int kMinCacheSetting = 10; // |meta 3| must exceed this to count

// Reads (and, for a writer, stores) structural integers in the file's byte
// order: one little-endian read, turned round for a big-endian file (the
// shape that keeps the b-tree layer's cell decoding inlined where it is used).
struct ByteOrder {
    bool big = false;
    uint16_t U16(const uint8_t *p) const {
        const uint16_t v = ReadLE16(p);
        return big ? ByteSwap16(v) : v;
    }
    uint32_t U32(const uint8_t *p) const {
        const uint32_t v = ReadLE32(p);
        return big ? ByteSwap32(v) : v;
    }
    void PutU16(uint8_t *p, uint16_t v) const {
        if (big) WriteBE16(p, v);
        else WriteLE16(p, v);
    }
    void PutU32(uint8_t *p, uint32_t v) const {
        if (big) WriteBE32(p, v);
        else WriteLE32(p, v);
    }
};

// The file format page 1 gives: the low byte of its field, 0 read as the
// newest format.
inline int FileFormatOf(const uint8_t *page1, const ByteOrder &bo) {
    constexpr uint32_t kFormatMask = 0xFF;
    const int format = int(bo.U32(page1 + kFileFormat) & kFormatMask);
    return format == 0 ? kNewestFileFormat : format;
}

// Page numbers travel as signed 32-bit values, as the file's readers print them.
inline int32_t AsSigned(uint32_t v) { return static_cast<int32_t>(v); }

// Result codes used inside the engine (same values as the C interface).
enum Rc : int {
    kOk = 0,
    kError = 1,
    kInternal = 2,
    kAbort = 4,
    kBusy = 5,
    kNoMem = 7,
    kReadOnly = 8,
    kIoErr = 10,
    kCorrupt = 11,
    kSchemaChanged = 17,
    kTooBig = 18,
    kNotADb = 26,
};

} // namespace sq2
