// Bottom-up b-tree building; see new_tree.h.
#include "new_tree.h"

#include "contract.h"
#include "new_page.h"

namespace sq2 {

namespace {
// More cells than the format's readers keep per page never go on one page
// (with the smallest cell of a table entry, 16 bytes, a page holds 63).
constexpr size_t kCellsPerPage = size_t(kMaxCells) - 2;
} // namespace

bool TreeBuilder::Add(const uint8_t *key, uint32_t keyLen, const uint8_t *data, uint32_t dataLen) {
    auto cell = std::make_unique<NewCell>();
    if (!MakeCell(pages_, key, keyLen, data, dataLen, *cell)) return false;
    ++entries_;
    return AddAt(0, std::move(cell)) && !pages_.Failed();
}

bool TreeBuilder::AddAt(size_t level, std::unique_ptr<NewCell> cell) {
    if (levels_.size() <= level) levels_.resize(level + 1);
    if (levels_[level].separator && !Release(level)) return false;
    Level &l = levels_[level];
    if (l.used + cell->size <= kUsable && l.open.size() < kCellsPerPage) {
        l.used += cell->size;
        l.open.push_back(std::move(cell));
        return true;
    }
    // The page is full: held back, with this entry as its separator.
    l.full = std::move(l.open);
    l.open.clear();
    l.used = 0;
    l.separator = std::move(cell);
    return true;
}

bool TreeBuilder::Release(size_t level) {
    Level &l = levels_[level];
    const uint32_t pgno = pages_.Allocate();
    // The full page's right child is the subtree just before the separator.
    if (!WritePage(l.full, 0, l.full.size(), l.separator->leftChild, pgno)) return false;
    l.full.clear();
    std::unique_ptr<NewCell> up = std::move(l.separator);
    up->leftChild = pgno;
    return AddAt(level + 1, std::move(up));
}

bool TreeBuilder::WritePage(const std::vector<std::unique_ptr<NewCell>> &cells, size_t from, size_t to, uint32_t right,
                            uint32_t pgno) {
    const NewCell *list[kMaxCells];
    SQ2_CONTRACT(to - from <= kCellsPerPage);
    for (size_t i = from; i < to; ++i) list[i - from] = cells[i].get();
    uint8_t page[kPageSize];
    LayOutPage(list, int(to - from), right, pages_.Order(), page);
    return pages_.Write(pgno, page);
}

bool TreeBuilder::NothingAbove(size_t level) const {
    for (size_t k = level + 1; k < levels_.size(); ++k)
        if (!levels_[k].open.empty() || levels_[k].separator) return false;
    return true;
}

bool TreeBuilder::SplitLast(size_t level, uint32_t right, uint32_t &last) {
    Level &l = levels_[level];
    std::vector<std::unique_ptr<NewCell>> cells = std::move(l.full);
    l.full.clear();
    cells.push_back(std::move(l.separator));
    // The middle by bytes, at least one cell on each side: a full page holds
    // at least four cells (no cell is larger than a quarter of a page).
    int total = 0;
    for (const auto &c : cells) total += c->size;
    size_t middle = 1;
    for (int before = cells[0]->size; middle + 2 < cells.size() && before + cells[middle]->size <= total / 2;)
        before += cells[middle++]->size;
    SQ2_CONTRACT(cells.size() >= 3 && middle >= 1 && middle + 1 < cells.size());
    const uint32_t left = pages_.Allocate();
    if (!WritePage(cells, 0, middle, cells[middle]->leftChild, left)) return false;
    last = pages_.Allocate();
    if (!WritePage(cells, middle + 1, cells.size(), right, last)) return false;
    std::unique_ptr<NewCell> up = std::move(cells[middle]);
    up->leftChild = left;
    return AddAt(level + 1, std::move(up));
}

bool TreeBuilder::Finish() {
    if (levels_.empty()) levels_.resize(1);
    uint32_t right = 0; // the last subtree of the levels below
    for (size_t level = 0;; ++level) {
        Level &l = levels_[level];
        if (l.separator) {
            uint32_t last = 0;
            if (!SplitLast(level, right, last)) return false;
            right = last;
            continue;
        }
        if (NothingAbove(level)) return WritePage(l.open, 0, l.open.size(), right, root_) && !pages_.Failed();
        SQ2_CONTRACT(!l.open.empty());
        const uint32_t pgno = pages_.Allocate();
        if (!WritePage(l.open, 0, l.open.size(), right, pgno)) return false;
        right = pgno;
    }
}

} // namespace sq2
