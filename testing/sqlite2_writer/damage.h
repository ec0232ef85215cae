// Test support: damage of the kinds that damaged files show, put into a
// built file's bytes on purpose, at spots found by reading the file's own
// pages. No layout map is needed (Options::recordLayout may be off), so it
// works on files of any size: the benchmark's files of a gigabyte, the large
// images of the differential fuzz target, the engine's tests.
//
//   kind              what changes (in the tree named)             what the check typically finds
//   row column byte   a byte of a value of a table row             the row missing from an index
//   index key byte    a key byte of an index entry                 key out of order, rows missing
//   row id            the table key of a row                       key out of order, the row missing
//   unlinked cell     a cell taken out of its leaf's chain         wrong # of entries
//   swapped cells     two neighbouring cells of a leaf             key out of order, rows missing
//   copied page       a leaf copied over another leaf              key out of order, wrong # of entries
//   child pointer     an interior cell's left child pointed at     2nd reference, pages never used
//                     another page
//   freelist count    page 1's count of free pages                 pages missing from the freelist
//   freelist leaf     a leaf number of the first trunk pointed     2nd reference, a page never used
//                     at a leaf of the tree
//   zeroed page       a leaf (variant 1: an interior page) made     pages never used, wrong # of entries
//                     all zeros
//   record header     a row's record offset pointed past the        the statement fails: malformed
//                     record's end
//   overflow chain    the overflow chain of a cell that spills:     key out of order, 2nd reference,
//                     a byte, an early end, a pointer past the      rows missing
//                     file's end or into the tree
//
// Further forms through the variant's bits 16 and up: an unlinked cell or a
// changed row id of an interior page (bit 16); a child pointer pointed at the page itself
// (form 1) or at a leaf of another tree (form 2, the tree (variant >> 20) + 1
// places further along the schema table's rows), form = (variant >> 16) & 3.
//
// A spot is given by the tree's name, how far along its leaves in key order
// (0 to 1) and a variant number: 0 is the typical form of the kind, others
// choose another byte, value, neighbour or target (the fuzz target draws
// them). Only the bytes named change; every other byte stays as it was.
#ifndef TARNO_SQLITE2_WRITER_DAMAGE_H
#define TARNO_SQLITE2_WRITER_DAMAGE_H

#include <cstdint>
#include <string>
#include <utility>

#include "sqlite2_writer.h"

namespace sqlite2w {

enum class Damage {
    RowColumnByte,
    IndexKeyByte,
    RowId,
    UnlinkedCell,
    SwappedCells,
    CopiedPage,
    ChildPointer,
    FreelistCount,
    FreelistLeaf,
    ZeroedPage,
    RecordHeader,
    OverflowChain,
};
inline constexpr Damage kDamageKinds[] = {Damage::RowColumnByte, Damage::IndexKeyByte,  Damage::RowId,
                                          Damage::UnlinkedCell,  Damage::SwappedCells,  Damage::CopiedPage,
                                          Damage::ChildPointer,  Damage::FreelistCount, Damage::FreelistLeaf,
                                          Damage::ZeroedPage,    Damage::RecordHeader,  Damage::OverflowChain};
// Forms of the kinds through the variant's upper bits (see above).
inline constexpr std::uint32_t kInteriorCell = 1u << 16;    // unlinked cell, row id: of an interior page
inline constexpr std::uint32_t kPointerToItself = 1u << 16; // child pointer: the page itself
inline constexpr std::uint32_t kPointerAcross = 2u << 16;   // child pointer: a leaf of another tree

// "row column byte", "index key byte", ...
const char *DamageName(Damage kind);

struct DamageSpot {
    std::string tree; // the table or index to damage (freelist kinds: the tree a leaf number is pointed into)
    double at = 0.5;  // how far along the tree's leaves in key order, 0 to 1
    std::uint32_t variant = 0;
};

// The first table of the schema that has an index with a tree, and that
// index (names as the schema table holds them). Throws std::runtime_error
// when there is none.
std::pair<std::string, std::string> IndexedTable(const Image &img);

// Puts the damage into `img` and says where ("page 812 cell 4: ..."). Throws
// std::runtime_error when the file has no place for it (no such tree, a leaf
// with a single cell, no freelist trunk with leaves, a tree already too
// damaged to find its way in).
std::string PutDamage(Image &img, Damage kind, const DamageSpot &spot);

} // namespace sqlite2w

#endif
