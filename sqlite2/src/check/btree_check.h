// The b-tree check of the database file: every page must be reached exactly
// once, from the freelist or from one of the trees whose roots the schema
// table lists, and every tree page must be well formed, ordered and fully
// covered by cells and free blocks.
//
//   page 1 (header, pre-counted) -> freelist trunks -> leaf page numbers
//   roots (hash-set order) -> tree pages -> left children / right child
//                                        -> overflow chains
//   then: pages 1..N never reached -> "Page n is never used"
//
// Messages come in the reader's order and texts, joined by LF. This is the
// check in order on one thread (tree_checker.h does the walking); a faster
// way to "nothing found" is in check/fast/.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "page_cache.h"
#include "tree_checker.h"

namespace sq2 {

// What the check learns about the trees besides its messages (for the
// faster ways to the index pass, check/fast/). When the check found nothing,
// every tree walked is regular; a tree in search order (TreeWalk) is a
// proper search tree, so a search finds a key exactly when an in-order walk
// meets it. The reader's check compares a key only with the one before it
// on the way down; search order also compares each page's last key with
// the bound from above.
struct TreeFacts {
    TreeWalk walk;
    uint16_t id = 0; // the tree's number in `owner` (its mark is id + 1)
};
struct TreeMap {
    // Every tree walked, by root (the first walk of a root when two stored
    // texts name one).
    std::unordered_map<uint32_t, TreeFacts> walked;
    // Some walk (also a second one of a root) referred to a page another
    // tree, or page 1, reached first (TreeWalk::foreign).
    bool foreign = false;
    // For pages 1..N (index p - 1): the mark of what reached the page first
    // (tree_checker.h: a tree's id + 1, with kOverflowMark for its overflow
    // pages, or kFreelistMark), 0 for other pages. Kept only up to
    // kMaxOwnerPages pages and kMaxMarkedTrees trees (2 bytes a page); empty
    // otherwise.
    std::vector<uint16_t> owner;

    // The facts of the tree of `root` when it was walked, else null.
    const TreeFacts *Of(int32_t root) const {
        auto it = root > 0 ? walked.find(uint32_t(root)) : walked.end();
        return it == walked.end() ? nullptr : &it->second;
    }
};
inline constexpr uint32_t kMaxOwnerPages = uint32_t(1) << 22;

// Runs the check over the roots (stored texts of the rootpage fields, in
// hash-set order). Returns the messages, each preceded by one LF (empty
// when there is none). `tooLarge` is set (and nothing returned) when the
// report outgrew kMaxReportBytes. `trees` (may be null) receives what the
// walk learnt about the trees; `watch` (may be null) is shown every page
// of the trees as the walk enters it.
std::string CheckTreesInOrder(PageCache &cache, uint32_t pageCount, const std::vector<std::string> &rootTexts,
                              bool &tooLarge, TreeMap *trees = nullptr, const PageWatch *watch = nullptr);

// The check's own digit reader for a root text (sign, digits, 32-bit wrap).
int32_t RootNumber(std::string_view text);
// The root numbers of stored root texts (each read up to its first 0x00),
// in their order, without the 0s (texts that name no page).
std::vector<int32_t> RootsOf(const std::vector<std::string> &rootTexts);

} // namespace sq2
