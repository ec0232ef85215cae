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
// Messages come in the reader's order and texts; the caller joins them.
#pragma once
#include <string>
#include <vector>

#include "page_cache.h"
#include "page_source.h"

namespace sq2 {

// Part A deeper than this stops descending (its subtree shows as never
// used); the reader has no such limit, real files never come near it.
inline constexpr size_t kMaxCheckDepth = 2048;

// Runs the check over the roots (stored texts of the rootpage fields, in
// hash-set order). `freelistFirst`/`freelistCount` come from page 1.
std::vector<std::string> checkBTrees(PageCache &cache, uint32_t pageCount,
                                     const std::vector<std::string> &rootTexts);

// The check's own digit reader for a root text (sign, digits, 32-bit wrap).
int32_t rootNumber(std::string_view text);

}  // namespace sq2
