// Builds one b-tree of a new file bottom up, from its entries given in key
// order, without holding more than two pages per level.
//
// In this format every entry is a cell of its own, on a leaf or on an
// interior page (an interior cell separates the subtree of its left child
// from what follows it). Entries fill a leaf until the next one does not
// fit; that one goes up a level as the separator, with the full leaf as
// its left child, and so on up the levels:
//
//   level 1            [ s1 | s2 ]
//                      /     |     \__ right child
//   level 0   [ leaf 1 ]  [ leaf 2 ]  [ leaf 3 ]
//
//   key order: leaf 1, s1, leaf 2, s2, leaf 3 (s1 and s2 are entries
//   whose left children are leaf 1 and leaf 2)
//
// A level keeps its last full page back until the level's next entry
// comes, so that at the end no page is left empty: when a level ends right
// after a full page, that page and its separator are split into two pages
// with a separator of their own. Every leaf is at the same depth, every
// page but an empty root holds at least one cell, and the root goes to the
// page number the tree was given (the format's roots never move).
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "new_cell.h"
#include "page_writer.h"

namespace sq2 {

class TreeBuilder {
public:
    TreeBuilder(PageWriter &pages, uint32_t root) : pages_(pages), root_(root) {}
    TreeBuilder(const TreeBuilder &) = delete;
    TreeBuilder &operator=(const TreeBuilder &) = delete;

    // Adds the entry that follows every entry added so far in key order.
    // False when the entry cannot be stored (see MakeCell) or a write failed.
    bool Add(const uint8_t *key, uint32_t keyLen, const uint8_t *data, uint32_t dataLen);
    // Writes what is still held, the root last. False when a write failed.
    bool Finish();
    uint64_t Entries() const { return entries_; }

private:
    struct Level {
        std::vector<std::unique_ptr<NewCell>> open; // the page being filled
        int used = 0;                               // bytes of `open`
        std::vector<std::unique_ptr<NewCell>> full; // the last full page, held back
        std::unique_ptr<NewCell> separator;         // the entry after `full`
    };

    bool AddAt(size_t level, std::unique_ptr<NewCell> cell);
    // Writes the held-back page of `level` and sends its separator up.
    bool Release(size_t level);
    // At the end: the held-back page, its separator and the lower levels'
    // last subtree `right` as two pages and a separator sent up.
    bool SplitLast(size_t level, uint32_t right, uint32_t &last);
    bool WritePage(const std::vector<std::unique_ptr<NewCell>> &cells, size_t from, size_t to, uint32_t right,
                   uint32_t pgno);
    bool NothingAbove(size_t level) const;

    PageWriter &pages_;
    uint32_t root_;
    std::vector<Level> levels_;
    uint64_t entries_ = 0;
};

} // namespace sq2
