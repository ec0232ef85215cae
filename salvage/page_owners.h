// Which part of the source each page belongs to, as the salvage finds out
// page by page: a tree (the schema table, a table, a group of pages outside
// every tree), an index, an overflow chain, the freelist, or nothing yet.
//
//   owner (16 bits per page)
//     0                  not claimed
//     1 .. kLastTree     a tree of rows (1: the schema table)
//     kIndexPage         a page of an index's tree
//     kOverflowPage      a page of an overflow chain
//     kFreePage          a freelist trunk or leaf
//
// A page is claimed once, by the first part of the file that reaches it in
// the salvage's order (the schema table, the tables, the indices, overflow
// chains, the freelist, then pages outside every tree). Walks also mark the
// pages they enter, to go into each page once per walk.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace salvage {

using Owner = uint16_t;
inline constexpr Owner kUnclaimed = 0;
inline constexpr Owner kSchemaTree = 1;
inline constexpr Owner kLastTree = 0xFFF0;
inline constexpr Owner kIndexPage = 0xFFFD;
inline constexpr Owner kOverflowPage = 0xFFFE;
inline constexpr Owner kFreePage = 0xFFFF;

class PageOwners {
public:
    explicit PageOwners(uint32_t pages) : owner_(size_t(pages) + 1, kUnclaimed), entered_(size_t(pages) + 1) {}

    uint32_t Pages() const { return uint32_t(owner_.size() - 1); }
    Owner Of(uint32_t pgno) const { return pgno < owner_.size() ? owner_[pgno] : kUnclaimed; }
    // Claims an unclaimed page; false when it is out of range or claimed.
    bool Claim(uint32_t pgno, Owner owner);
    // Gives a freelist page back, so that a tree may claim it.
    void Release(uint32_t pgno) {
        if (Of(pgno) == kFreePage) owner_[pgno] = kUnclaimed;
    }

    // Marks a page entered by the current walk; false when it already was.
    bool Enter(uint32_t pgno);
    // Forgets the pages the current walk entered.
    void EndWalk();

private:
    std::vector<Owner> owner_;
    std::vector<bool> entered_; // one bit a page: cleared a word at a time
    bool anyEntered_ = false;
};

} // namespace salvage
