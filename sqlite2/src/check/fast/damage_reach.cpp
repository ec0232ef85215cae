// The reach of a file's damage; see damage_reach.h.
#include "damage_reach.h"

#include <unordered_set>

#include "btree_page.h"
#include "cursor.h"

namespace sq2 {

namespace {

// The roots the index pass opens: each table with indices and its indices
// (a root that is not a page number fails the statement there, as it does
// on every path).
std::vector<uint32_t> OpenedRoots(const Schema &schema) {
    std::vector<uint32_t> roots;
    for (const TableInfo &t : schema.Tables()) {
        if (t.indices.empty()) continue;
        if (t.root > 0) roots.push_back(uint32_t(t.root));
        for (int id : t.indices) {
            const int32_t r = schema.Indices()[size_t(id)].root;
            if (r > 0) roots.push_back(uint32_t(r));
        }
    }
    return roots;
}

// A walk of the pages below claimed tree pages, as the b-tree check would
// have walked them.
class ClaimedWalk {
public:
    ClaimedWalk(const PageCache &cache, const TreeMap &trees)
        : reader_(cache, 1), bo_(cache.GetByteOrder()), trees_(trees), pages_(cache.PageCount()) {}

    // Walks the subtree of `page`; false when it is not as damage_reach.h
    // requires.
    bool Subtree(uint32_t page, DamageReach::Claimed &out) {
        struct Entry {
            uint32_t page;
            size_t depth;
        };
        std::vector<Entry> stack{{page, 1}};
        while (!stack.empty()) {
            const Entry e = stack.back();
            stack.pop_back();
            if (!Take(e.page) || e.depth > size_t(kMaxCursorDepth)) return false;
            int count = 0;
            if (reader_.source->Read(e.page, page_) != kOk || !ParsePage(page_, bo_, cells_, count)) return false;
            out.pages.push_back(e.page);
            out.cells += uint64_t(count);
            const bool interior = RightChild(page_, bo_) != 0;
            if (count == 0) out.shaped = false;
            for (int i = 0; i < count; ++i) {
                const CellInfo ci = CellAt(page_, cells_[i], bo_);
                if ((ci.leftChild != 0) != interior) out.shaped = false;
                if (ci.payload > uint32_t(kMaxLocal) && !ChainInFile(ci.overflow, OverflowPages(ci.payload)))
                    return false;
                if (ci.leftChild != 0) stack.push_back({ci.leftChild, e.depth + 1});
            }
            if (const uint32_t right = RightChild(page_, bo_); right != 0) stack.push_back({right, e.depth + 1});
        }
        return true;
    }

private:
    // A page of the file that nothing but the freelist reached, met here
    // for the first time.
    bool Take(uint32_t p) {
        if (p == 0 || AsSigned(p) < 0 || p > pages_ || p > trees_.owner.size()) return false;
        const uint16_t mark = trees_.owner[p - 1];
        if (mark != 0 && mark != kFreelistMark) return false;
        return met_.insert(p).second;
    }
    // An overflow chain whose page numbers can all be read (a 0 ends it; a
    // page past the end reads as zeros).
    bool ChainInFile(uint32_t p, uint32_t pages) {
        for (uint32_t k = 0; k < pages && p != 0; ++k) {
            if (AsSigned(p) < 0) return false;
            if (p > pages_) return true;
            if (reader_.source->Read(p, chain_) != kOk) return false;
            p = bo_.U32(chain_ + kOvflNext);
        }
        return true;
    }

    ThreadReader reader_;
    ByteOrder bo_;
    const TreeMap &trees_;
    uint32_t pages_;
    std::unordered_set<uint32_t> met_;
    uint8_t page_[kPageSize + kPagePad] = {};
    uint8_t chain_[kPageSize + kPagePad] = {};
    uint16_t cells_[kMaxCells] = {};
};

} // namespace

DamageReach ReachOfDamage(const PageCache &cache, const Schema &schema, const TreeMap &trees) {
    DamageReach reach;
    if (trees.owner.empty() || trees.foreign) return reach; // who reached which page is not known
    ClaimedWalk walk(cache, trees);
    for (uint32_t root : OpenedRoots(schema)) {
        if (root > cache.PageCount()) continue; // an empty tree: a page of zeros
        const TreeFacts *facts = trees.Of(int32_t(root));
        if (!facts || facts->walk.broken) return reach;
        if (facts->walk.claimed.empty() || reach.claimed.count(root)) continue;
        DamageReach::Claimed &claimed = reach.claimed[root];
        for (uint32_t page : facts->walk.claimed)
            if (!walk.Subtree(page, claimed)) return DamageReach{};
    }
    reach.contained = true;
    return reach;
}

} // namespace sq2
