// Cells handed out by readers; see reach_marks.h.
#include "reach_marks.h"

namespace salvage {

bool ReachMarks::Note(uint32_t pgno, int cell) {
    if (pgno >= cells_.size() || Has(pgno, cell)) return false;
    // A page is listed the first time it gets a count, for ForEachPage and Clear.
    if (cells_[pgno] == 0) marked_.push_back(pgno);
    // The count becomes cell + 1, so noting a later cell counts every earlier cell of the page as
    // handed out too.
    cells_[pgno] = uint16_t(cell + 1);
    return true;
}

void ReachMarks::Add(const ReachMarks &other) {
    // Each count c of the other reader becomes Note(c - 1), which raises this page's count to c
    // unless it is already that high.
    for (uint32_t pgno : other.marked_)
        if (other.cells_[pgno] > 0) Note(pgno, other.cells_[pgno] - 1);
}

void ReachMarks::Clear() {
    // Only the listed pages are reset, so clearing costs as much as the pages marked, not the
    // whole file.
    for (uint32_t pgno : marked_) cells_[pgno] = 0;
    marked_.clear();
}

} // namespace salvage
