// The survey of the source's pages; see survey.h.
#include "survey.h"

#include <algorithm>

namespace salvage {

namespace {

// Deeper than any sound tree can be (a page holds at least four entries,
// and a file at most 2^31 pages); deeper pointers are damage.
constexpr size_t kMaxDepth = 64;
constexpr uint32_t kMaxLeaves = uint32_t(sq2::kTrunkSlots);

// A page of a tree being walked: its child pointers and the keys between
// them.
struct WalkFrame {
    int next = 0; // the next cell whose left child is due
    int count = 0;
    int64_t lo = 0, hi = 0;
    uint32_t rightChild = 0;
    bool interior = false;
    uint32_t left[sq2::kMaxCells] = {};
    int64_t key[sq2::kMaxCells] = {};
};

class TreeSurvey {
public:
    TreeSurvey(SourcePages &pages, PageOwners &owners, Owner owner, int columns, TreeFacts &facts,
               const ReachMarks *reached)
        : pages_(pages), owners_(owners), owner_(owner), columns_(columns), facts_(facts), reached_(reached) {
        stack_.reserve(kMaxDepth);
    }

    void Run(uint32_t root) {
        Enter(root, kBelowAll, kAboveAll, true);
        while (!stack_.empty()) {
            WalkFrame &f = stack_.back();
            if (f.next < f.count) {
                const int i = f.next++;
                const int64_t lo = i == 0 ? f.lo : f.key[i - 1];
                if (f.left[i] != 0) Enter(f.left[i], lo, f.key[i], false);
                else if (f.interior) Lose(lo, f.key[i]); // a cell of an interior page without its subtree
                continue;
            }
            // The right child is the last thing on this page: leave it first.
            const uint32_t right = f.rightChild;
            const int64_t lo = f.count > 0 ? f.key[f.count - 1] : f.lo, hi = f.hi;
            stack_.pop_back();
            if (right != 0) Enter(right, lo, hi, false);
        }
    }

private:
    void Lose(int64_t lo, int64_t hi) {
        ++facts_.pagesUnreadable;
        facts_.holes.push_back({lo, hi});
    }

    // Most cells rows of the tree's shape with keys in (lo, hi), or of the
    // shape alone on a page the reader reached.
    bool LooksOurs(int64_t lo, int64_t hi) const {
        const bool keysAside = reached_ && reached_->Has(page_.pgno, 0);
        int good = 0;
        for (int i = 0; i < page_.count; ++i) {
            const CellFacts &c = cells_[i];
            if (c.IsRow() && (columns_ == kAnyColumns || c.columns == columns_) &&
                (keysAside || (lo < c.rowId && c.rowId < hi)))
                ++good;
        }
        return 2 * good > page_.count;
    }

    void Enter(uint32_t pgno, int64_t lo, int64_t hi, bool root) {
        if (!pages_.IsTreePageNumber(pgno) || owners_.Of(pgno) != kUnclaimed || stack_.size() >= kMaxDepth ||
            !pages_.Load(pgno, page_))
            return Lose(lo, hi);
        if (page_.count == 0 && !root) return Lose(lo, hi); // a child page must hold cells
        for (int i = 0; i < page_.count; ++i) cells_[i] = pages_.Inspect(page_, i);
        if (page_.count > 0 && !LooksOurs(lo, hi)) return Lose(lo, hi);
        owners_.Claim(pgno, owner_);
        Note();
        if (!page_.parsed) { // the cells after those collected are lost
            ++facts_.pagesUnreadable;
            facts_.holes.push_back({page_.count > 0 ? cells_[page_.count - 1].rowId : lo, hi});
        }
        WalkFrame &f = stack_.emplace_back();
        f.count = page_.count;
        f.lo = lo;
        f.hi = hi;
        f.rightChild = page_.rightChild;
        f.interior = page_.rightChild != 0;
        for (int i = 0; i < page_.count; ++i) {
            f.left[i] = cells_[i].leftChild;
            f.key[i] = cells_[i].rowId;
        }
    }

    void Note() {
        facts_.cells += uint64_t(page_.count);
        for (int i = 0; i < page_.count; ++i) {
            const CellFacts &c = cells_[i];
            if (!c.IsRow()) continue;
            ++facts_.rows;
            ++facts_.rowsByColumns[c.columns];
            facts_.minRowId = std::min<int64_t>(facts_.minRowId, c.rowId);
            facts_.maxRowId = std::max<int64_t>(facts_.maxRowId, c.rowId);
        }
    }

    SourcePages &pages_;
    PageOwners &owners_;
    const Owner owner_;
    const int columns_;
    TreeFacts &facts_;
    const ReachMarks *reached_;
    TreePage page_;
    CellFacts cells_[sq2::kMaxCells];
    std::vector<WalkFrame> stack_;
};

// Claims the pages of one overflow chain of `count` pages from `first`;
// false when it ends early or meets a page already claimed.
bool ClaimChain(SourcePages &pages, PageOwners &owners, uint32_t first, uint32_t count) {
    uint8_t page[sq2::kPageSize];
    uint32_t pgno = first;
    for (uint32_t i = 0; i < count; ++i) {
        if (!pages.IsTreePageNumber(pgno) || !owners.Claim(pgno, kOverflowPage) || !pages.Read(pgno, page))
            return false;
        pgno = pages.Order().U32(page + sq2::kOvflNext);
    }
    return true;
}

} // namespace

void SurveyTree(SourcePages &pages, PageOwners &owners, Owner owner, uint32_t root, int columns, TreeFacts &facts,
                const ReachMarks *reached) {
    TreeSurvey(pages, owners, owner, columns, facts, reached).Run(root);
}

void SurveyIndex(SourcePages &pages, PageOwners &owners, uint32_t root) {
    std::vector<uint32_t> due{root};
    TreePage page;
    while (!due.empty()) {
        const uint32_t pgno = due.back();
        due.pop_back();
        if (!pages.IsTreePageNumber(pgno) || !owners.Claim(pgno, kIndexPage) || !pages.Load(pgno, page)) continue;
        if (page.rightChild != 0) due.push_back(page.rightChild);
        for (int i = page.count - 1; i >= 0; --i) {
            const uint32_t left = sq2::CellAt(page.data, page.cells[i], pages.Order()).leftChild;
            if (left != 0) due.push_back(left);
        }
    }
}

void ClaimOverflowChains(SourcePages &pages, PageOwners &owners, Owner first, Owner last, bool indices,
                         DamagedCells &damaged) {
    TreePage page;
    for (uint32_t pgno = 2; pgno <= pages.PageCount(); ++pgno) {
        const Owner owner = owners.Of(pgno);
        const bool rows = owner >= first && owner <= last;
        if (!(rows || (indices && owner == kIndexPage)) || !pages.Load(pgno, page)) continue;
        for (int i = 0; i < page.count; ++i) {
            const CellFacts c = pages.Inspect(page, i);
            if (c.overflowPages == 0 || (rows && !c.IsRow())) continue;
            if (!ClaimChain(pages, owners, c.overflow, c.overflowPages)) damaged.insert(CellId(pgno, i));
        }
    }
}

void ClaimFreelist(SourcePages &pages, PageOwners &owners, FreelistFacts &facts) {
    uint8_t page[sq2::kPageSize];
    if (!pages.Read(1, page)) return;
    uint32_t trunk = pages.Order().U32(page + sq2::kFreelistFirst);
    // Each trunk is claimed before it is read, so a list that comes round
    // again ends there.
    while (pages.IsTreePageNumber(trunk) && owners.Claim(trunk, kFreePage) && pages.Read(trunk, page)) {
        ++facts.trunks;
        const uint32_t count = std::min(pages.Order().U32(page + sq2::kTrunkCount), kMaxLeaves);
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t leaf = pages.Order().U32(page + sq2::kTrunkLeaves + sq2::kPageNumberSize * i);
            if (pages.IsTreePageNumber(leaf) && owners.Claim(leaf, kFreePage)) facts.leaves.push_back(leaf);
        }
        trunk = pages.Order().U32(page + sq2::kTrunkNext);
    }
}

} // namespace salvage
