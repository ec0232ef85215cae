// The file layout as the writer and its damage helpers name it (the
// engine's format.h names the same places). The writer keeps its own copy: a
// writer that tests the engine shares no code with it.
#ifndef TARNO_SQLITE2_WRITER_LAYOUT_H
#define TARNO_SQLITE2_WRITER_LAYOUT_H

#include <cstdint>

#include "sqlite2_writer.h"

namespace sqlite2w::layout {

constexpr std::uint32_t kPageHeader = 8;                          // right child, first cell, first free
constexpr std::uint32_t kCellHeader = 12;                         // left child, sizes, next cell
constexpr std::uint32_t kUsable = kPageSize - kPageHeader;        // 1016
constexpr std::uint32_t kMaxLocal = 236;                          // payload bytes kept inside a cell
constexpr std::uint32_t kOverflowCellSize = 252;                  // cell size when payload spills
constexpr std::uint32_t kOverflowData = 1020;                     // payload bytes per overflow page
constexpr std::uint32_t kTrunkSlots = 254;                        // leaf numbers in one freelist trunk
constexpr std::uint32_t kLastCellStart = kPageSize - kCellHeader; // the last place a cell header fits
constexpr std::uint32_t kLastFreeStart = kPageSize - 4;
// Page header fields.
constexpr std::uint32_t kHdrRightChild = 0;
constexpr std::uint32_t kHdrFirstCell = 4;
constexpr std::uint32_t kHdrFirstFree = 6;
// Cell header fields.
constexpr std::uint32_t kCellLeftChild = 0;
constexpr std::uint32_t kCellKeyLo = 4;
constexpr std::uint32_t kCellNext = 6;
constexpr std::uint32_t kCellKeyHi = 8;
constexpr std::uint32_t kCellDataHi = 9;
constexpr std::uint32_t kCellDataLo = 10;
constexpr std::uint32_t kCellOverflowPtr = kCellHeader + kMaxLocal; // 248
// Free block fields.
constexpr std::uint32_t kFreeSize = 0;
constexpr std::uint32_t kFreeNext = 2;
// Overflow page fields.
constexpr std::uint32_t kOvflNext = 0;
constexpr std::uint32_t kOvflData = 4;
// Freelist trunk fields.
constexpr std::uint32_t kTrunkNext = 0;
constexpr std::uint32_t kTrunkCount = 4;
constexpr std::uint32_t kTrunkLeaves = 8;
// Page 1 fields.
constexpr char kMagicText[] = "** This file contains an SQLite 2.1 database **";
constexpr std::uint32_t kMagicTextBytes = 48; // 47 characters and one 0x00
constexpr std::uint32_t kMagicIntOffset = 48;
constexpr std::uint32_t kMagicInt = 0xDAE37528u;
constexpr std::uint32_t kFreelistFirst = 52;
constexpr std::uint32_t kFreelistCount = 56;
constexpr std::uint32_t kSchemaCookie = 60;
constexpr std::uint32_t kFileFormat = 64;
constexpr std::uint32_t kCacheSize = 68;
constexpr std::uint32_t kSynchronous = 72; // meta 4
constexpr std::uint32_t kTempStore = 80;   // meta 6
static_assert(sizeof kMagicText == kMagicTextBytes);
// The schema table's root page.
constexpr std::uint32_t kSchemaRoot = 2;

} // namespace sqlite2w::layout

#endif
