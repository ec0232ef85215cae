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
#include <bit>
#include <cstdint>
#include <cstring>

namespace sq2 {

// Page geometry.
inline constexpr int kPageSize = 1024;
inline constexpr int kPageHeader = 8;                   // right child, first cell, first free
inline constexpr int kCellHeader = 12;                  // left child, sizes, next cell
inline constexpr int kMinCell = 16;                     // a cell may not start after 1024-16
inline constexpr int kUsable = kPageSize - kPageHeader; // 1016
inline constexpr int kMaxLocal = 236;                   // payload bytes kept inside a cell
inline constexpr int kOverflowCellSize = 252;           // cell size when payload spills
inline constexpr int kOverflowData = 1020;              // payload bytes per overflow page
inline constexpr int kMaxCells = 65;                    // cells per page the reader keeps
inline constexpr int kTrunkSlots = 254;                 // leaf numbers in one freelist trunk
inline constexpr int kRowMax = 1048576;                 // largest index key the engine builds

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

// Overflow page fields.
inline constexpr int kOvflNext = 0;
inline constexpr int kOvflData = 4;

// Freelist trunk fields.
inline constexpr int kTrunkNext = 0;
inline constexpr int kTrunkCount = 4;
inline constexpr int kTrunkLeaves = 8;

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
// order.
struct ByteOrder {
    bool big = false;
    // One load, turned round when the file's order is not the machine's.
    uint16_t U16(const uint8_t *p) const {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return big != (std::endian::native == std::endian::big) ? uint16_t(v << 8 | v >> 8) : v;
    }
    uint32_t U32(const uint8_t *p) const {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return big != (std::endian::native == std::endian::big)
                   ? (v << 24 | (v << 8 & 0x00FF0000u) | (v >> 8 & 0x0000FF00u) | v >> 24)
                   : v;
    }
    void PutU16(uint8_t *p, uint16_t v) const {
        if (big) {
            p[0] = uint8_t(v >> 8);
            p[1] = uint8_t(v);
        } else {
            p[0] = uint8_t(v);
            p[1] = uint8_t(v >> 8);
        }
    }
    void PutU32(uint8_t *p, uint32_t v) const {
        for (int i = 0; i < 4; ++i) p[big ? 3 - i : i] = uint8_t(v >> (8 * i));
    }
};

inline uint32_t ReadBE32(const uint8_t *p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
inline void WriteBE32(uint8_t *p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (24 - 8 * i));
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
