// A cursor over one b-tree, moving the way the reader's cursors move so that
// damaged trees give the same answers: it enters children through the page
// cache (parse with a parent link), goes up by the parent links stored in
// the frames, and treats a page whose right child is 0 as a leaf.
//
//   in-order walk of page X with cells c0..cn-1:
//     left(c0), c0, left(c1), c1, ..., cn-1, right(X)
//
// Guards the reader lacks: a cursor never enters a page already on its path
// (a cycle), never goes deeper than kMaxCursorDepth, and one walk (First()
// and the Next() calls after it, or one search) enters at most
// 4*N + kWalkSlack pages; all of them count as a damaged tree. The last one
// stops walks that go round for ever without a cycle on the path: a page
// shared by two parents keeps the parent link of its first entry while it
// is held elsewhere, so going up from it can lead back to a page the walk
// has already passed.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "page_cache.h"
#include "page_parse.h"
#include "payload.h"

namespace sq2 {

inline constexpr int kMaxCursorDepth = 512;
inline constexpr uint64_t kWalkSlack = 64;

class Cursor {
public:
    explicit Cursor(PageCache &cache) : cache_(cache) {}
    ~Cursor() { Close(); }
    Cursor(const Cursor &) = delete;
    Cursor &operator=(const Cursor &) = delete;

    // Opens on `root`: get and parse without a parent. kOk, kCorrupt or kIoErr.
    Rc Open(uint32_t root);
    void Close();

    // Moves to the first entry; `empty` when the tree has none.
    Rc First(bool &empty);
    // Moves to the next entry; `end` when there is none.
    Rc Next(bool &end);
    // The current cell's payload location.
    PayloadLoc Current() const;
    // Where the current cell lies: its page and its offset in the page.
    void CurrentPlace(uint32_t &page, int &offset) const;
    // The current cell's index in its page's cell chain, and the page's
    // bytes (valid while the cursor stays on the page).
    int CurrentIndex() const { return idx_; }
    const uint8_t *CurrentPageBytes() const { return page_->data; }
    // The current cell's row id, RowIdOf(Current()) without the copy.
    int32_t CurrentRowId() const;
    // Does the tree hold exactly `key`? Damage on the way means "no".
    bool Search(const std::string &key);
    bool Search(const uint8_t *key, uint32_t n);
    // The same answer as Search(key) for a key not below the previous
    // search's key, on a tree whose pages parse cleanly, hold their cells in
    // key order and have one parent each (the index pass makes sure of that).
    // It starts from the deepest page of the previous descent whose chosen
    // cell still lies above the key instead of from the root. Anything else
    // done with the cursor in between makes it a plain search.
    bool SearchAfter(const uint8_t *key, uint32_t n);

private:
    Rc MoveToRoot();
    Rc EnterChild(uint32_t pgno);
    void GoUp();
    Rc DescendLeft();
    bool OnPath(uint32_t pgno, int &depth) const;
    uint32_t LeftChildAt(int idx) const;
    // Compares the key of the cell at page offset `off` of frame `f` with
    // `key`, as CompareCellKey does.
    bool CompareIn(const Frame *f, int off, const uint8_t *key, uint32_t n, int &result) const;
    // The search loop from the current page down; records the descent.
    bool Descend(const uint8_t *key, uint32_t n);

    PageCache &cache_;
    uint32_t root_ = 0;
    Frame *page_ = nullptr;
    int idx_ = 0;
    uint64_t entered_ = 0; // pages entered by the current walk
    // Descent of the last search: the page of each level (root first) and the
    // cell index chosen there; valid when that search ended on its last page
    // (found, or no child to go to).
    struct Step {
        const Frame *frame;
        int lo;
    };
    std::vector<Step> trail_;
    bool trailOk_ = false;
};

} // namespace sq2
