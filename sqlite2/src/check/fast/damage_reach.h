// Whether the damage the b-tree check found leaves the index pass's answers
// free of the page cache's history, so that the faster paths of the pass
// give them too.
//
// The index pass reads pages through the session's page cache, whose
// frames remember a failed parse, a zero page left by a failed read, and a
// parent link while a page is held; on a damaged file the row-by-row
// lookups can answer differently with another history of the cache. They
// cannot when every page the pass's cursors and key reads can reach reads
// and parses cleanly and belongs to one tree: then a frame remembers
// nothing a fresh read would not give, and no page is held from two trees,
// whatever else the cache holds. The b-tree check tells that for the pages
// it walked (TreeWalk); below a tree page that the freelist reached first it
// walked nothing, so those pages are walked here:
//
//   every tree: no reference to a page another tree (or page 1) reached first
//   every tree the index pass opens (tables with indices and their indices):
//       walked by the check, nothing broken, and below each page the
//       freelist reached first only pages in the file that read and parse,
//       that nothing else reached, each reached once, no deeper than a
//       cursor goes, with overflow chains of page numbers below 2^31
//
// The faster paths then key the rows on those pages as well.
#pragma once
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "btree_check.h"
#include "page_cache.h"
#include "schema.h"

namespace sq2 {

struct DamageReach {
    // The index pass's answers do not depend on the cache's history.
    bool contained = false;
    // The pages below (and including) the tree pages the freelist reached
    // first, by the root of their tree, in the order they were walked, and
    // their cells.
    struct Claimed {
        std::vector<uint32_t> pages;
        uint64_t cells = 0;
        // No page is empty, and every cell of a page has a left child exactly
        // when the page has a right child.
        bool shaped = true;
    };
    std::unordered_map<uint32_t, Claimed> claimed;

    // The pages claimed from the tree of `root` (null: none).
    const Claimed *ClaimedOf(int32_t root) const {
        auto it = root > 0 ? claimed.find(uint32_t(root)) : claimed.end();
        return it == claimed.end() ? nullptr : &it->second;
    }
};

// Judges the damage from what the b-tree check learnt (`trees`, with the
// page owners); walks the claimed pages with a reader of its own.
DamageReach ReachOfDamage(const PageCache &cache, const Schema &schema, const TreeMap &trees);

} // namespace sq2
