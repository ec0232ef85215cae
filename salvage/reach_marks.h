// The cells a reader's cursor handed out (reader_path.h), marked page by
// page. A cursor enters a page at its first cell and goes through the
// cells in chain order, so what it handed of a page is its first n cells:
// one count a page.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace salvage {

class ReachMarks {
public:
    explicit ReachMarks(uint32_t pages) : cells_(size_t(pages) + 1, 0) {}

    // Whether a reader handed out cell `cell` (chain order) of page `pgno`.
    bool Has(uint32_t pgno, int cell) const { return pgno < cells_.size() && cell < int(cells_[pgno]); }
    // Marks a cell handed out; false when it already was.
    bool Note(uint32_t pgno, int cell);
    // Calls f(page, cells) for every page with cells handed out.
    template <class F>
    void ForEachPage(F f) const {
        for (uint32_t pgno : marked_) f(pgno, int(cells_[pgno]));
    }
    // Takes in the marks of another reader (the union of both).
    void Add(const ReachMarks &other);
    void Clear();

private:
    std::vector<uint16_t> cells_;  // by page: its first cells_[p] cells were handed out
    std::vector<uint32_t> marked_; // the pages with a count, to clear them one by one
};

} // namespace salvage
