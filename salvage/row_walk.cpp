// Reading a tree's rows after the survey; see row_walk.h.
#include "row_walk.h"

#include <string>
#include <vector>

namespace salvage {

namespace {

// Caps the stack. Pages deeper than this are not entered, so a tree that is too deep or has
// looping child pointers cannot grow the stack without bound.
constexpr size_t kMaxDepth = 64;

// One page on the walk's stack. next is the next cell to hand out, and leftDone tells whether that
// cell's left child has already been pushed.
struct RowFrame {
    TreePage page;
    int next = 0;
    bool leftDone = false;
};

class RowWalk {
public:
    RowWalk(SourcePages &pages, PageOwners &owners, Owner owner, int columns, const DamagedCells &damaged,
            const ReachMarks *handed)
        : pages_(pages), owners_(owners), owner_(owner), columns_(columns), damaged_(damaged), handed_(handed) {
        stack_.reserve(kMaxDepth);
    }

    // Walks the tree in order with an explicit stack. For each cell, its left subtree is visited
    // first and then the cell itself. After the last cell, the frame is popped and replaced by the
    // right child, so a frame stays on the stack only until its last cell is handed out.
    bool Run(uint32_t root, const std::function<bool(const SourceRow &)> &visit) {
        Push(root);
        while (!stack_.empty()) {
            RowFrame &f = stack_.back();
            if (f.next < f.page.count) {
                if (!f.leftDone) {
                    f.leftDone = true;
                    // The left child is pushed before the cell is handed out, which is what makes
                    // the order follow the keys.
                    Push(sq2::CellAt(f.page.data, f.page.cells[f.next], pages_.Order()).leftChild);
                    continue;
                }
                const int cell = f.next++;
                f.leftDone = false;
                // Cells a reader has already handed out are skipped, so a row found on the
                // reader's path is not visited a second time.
                if (handed_ && handed_->Has(f.page.pgno, cell)) continue;
                if (!visit(Judge(f.page, cell))) return false;
                continue;
            }
            // The right child is read before pop_back, because pop_back destroys the frame that f
            // refers to.
            const uint32_t right = f.page.rightChild;
            stack_.pop_back();
            Push(right);
        }
        return true;
    }

private:
    void Push(uint32_t pgno) {
        // Page 0, pages owned by another tree, pushes beyond kMaxDepth and pages that Enter
        // refuses are all ignored. A page that fails to load is popped again, so its subtree is
        // lost but the walk goes on.
        if (pgno == 0 || owners_.Of(pgno) != owner_ || stack_.size() >= kMaxDepth || !owners_.Enter(pgno)) return;
        RowFrame &f = stack_.emplace_back();
        if (!pages_.Load(pgno, f.page)) stack_.pop_back();
    }

    // Cells that are not rows stay Unreadable with an empty record. A damaged chain takes
    // precedence over the shape check, and a record that is not whole is cleared and left
    // Unreadable.
    SourceRow Judge(const TreePage &page, int cell) {
        const CellFacts facts = pages_.Inspect(page, cell);
        SourceRow row;
        row.page = page.pgno;
        row.rowId = facts.rowId;
        row.columns = facts.columns;
        if (!facts.IsRow()) return row;
        const bool whole = pages_.Record(page, cell, buffer_, row.record);
        if (damaged_.count(CellId(page.pgno, cell)) != 0) row.kind = RowKind::DamagedChain;
        else if (!whole) row.record = {};
        else if (columns_ == kAnyColumns || facts.columns == columns_) row.kind = RowKind::Row;
        else row.kind = RowKind::OtherShape;
        return row;
    }

    SourcePages &pages_;
    PageOwners &owners_;
    const Owner owner_;
    const int columns_;
    const DamagedCells &damaged_;
    const ReachMarks *handed_;
    std::vector<RowFrame> stack_;
    // Used by Record to assemble a row's record across its pages, so it is reused on every call to
    // Judge.
    std::string buffer_;
};

} // namespace

bool WalkRows(SourcePages &pages, PageOwners &owners, Owner owner, uint32_t root, int columns,
              const DamagedCells &damaged, const ReachMarks *handed,
              const std::function<bool(const SourceRow &)> &visit) {
    // EndWalk runs after every walk, whether the walk finished or visit stopped it.
    const bool done = RowWalk(pages, owners, owner, columns, damaged, handed).Run(root, visit);
    owners.EndWalk();
    return done;
}

} // namespace salvage
