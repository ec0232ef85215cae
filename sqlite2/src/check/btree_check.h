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

// What the check learns about the trees besides its messages; it means
// something only when the check found nothing. A tree in search order is a
// proper search tree, so a search finds a key exactly when an in-order walk
// meets it:
//   - every page that has a right child has a left child in every cell,
//     and no cell of a page without one has a left child;
//   - no page but an empty leaf root is empty;
//   - the keys of the in-order walk go strictly up (the reader's check
//     compares a key only with the one before it on the way down; this
//     also compares each page's last key with the bound from above).
struct TreeFacts {
    uint64_t cells = 0; // entries of the tree
    uint16_t id = 0;    // the tree's number in `owner`
};
struct TreeMap {
    // The trees in search order, by root.
    std::unordered_map<uint32_t, TreeFacts> ordered;
    // For pages 1..N (index p - 1): the id + 1 of the tree the page belongs
    // to, 0 for other pages. Kept only up to kMaxOwnerPages pages and 65,534
    // trees (2 bytes a page); empty otherwise.
    std::vector<uint16_t> owner;
};
inline constexpr uint32_t kMaxOwnerPages = uint32_t(1) << 22;

// Runs the check over the roots (stored texts of the rootpage fields, in
// hash-set order). Returns the messages, each preceded by one LF (empty
// when there is none). `tooLarge` is set (and nothing returned) when the
// report outgrew kMaxReportBytes. `trees` (may be null) receives what the
// walk learnt about the trees; `watch` (may be null) is shown every page
// of the trees as the walk enters it.
std::string CheckBTrees(PageCache &cache, uint32_t pageCount, const std::vector<std::string> &rootTexts, bool &tooLarge,
                        TreeMap *trees = nullptr, const PageWatch *watch = nullptr);

// The check's own digit reader for a root text (sign, digits, 32-bit wrap).
int32_t RootNumber(std::string_view text);
// The root numbers of stored root texts (each read up to its first 0x00),
// in their order, without the 0s (texts that name no page).
std::vector<int32_t> RootsOf(const std::vector<std::string> &rootTexts);

} // namespace sq2
