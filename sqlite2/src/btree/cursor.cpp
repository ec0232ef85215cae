// B-tree cursor; see cursor.h.
#include "cursor.h"

#include <algorithm>
#include <cstring>

#include "contract.h"
#include "record.h"

namespace sq2 {

Rc Cursor::Open(uint32_t root) {
    // Any page still held from an earlier walk is released first, so reopening on another root
    // leaves no hold behind.
    Close();
    root_ = root;
    return MoveToRoot();
}

// Can be called repeatedly: a null page_ is skipped.
void Cursor::Close() {
    trail_.clear();
    trailOk_ = false;
    if (page_) cache_.Release(page_);
    page_ = nullptr;
    idx_ = 0;
}

Rc Cursor::MoveToRoot() {
    trail_.clear();
    trailOk_ = false;
    Frame *f = nullptr;
    // The root is fetched and parsed before the old page is released, so on failure the cursor
    // keeps its previous page. A null parent marks it as having none.
    Rc rc = cache_.Get(root_, f);
    if (rc != kOk) return rc;
    if (!ParseFrame(cache_, f, nullptr)) {
        cache_.Release(f);
        return kCorrupt;
    }
    if (page_) cache_.Release(page_);
    page_ = f;
    idx_ = 0;
    return kOk;
}

uint32_t Cursor::LeftChildAt(int idx) const {
    SQ2_CONTRACT(page_ != nullptr && idx >= 0 && idx < ParseOf(*page_).cellCount);
    return CellAt(page_->data, ParseOf(*page_).cells[idx], cache_.GetByteOrder()).leftChild;
}

// Walks the parent links from the current page. The result is true both when pgno is already on
// the path (a cycle) and when the path exceeds kMaxCursorDepth, and EnterChild treats both as
// corruption.
bool Cursor::OnPath(uint32_t pgno, int &depth) const {
    depth = 0;
    for (const Frame *f = page_; f; f = f->parent) {
        if (f->pgno == pgno) return true;
        if (++depth > kMaxCursorDepth) return true;
    }
    return false;
}

Rc Cursor::EnterChild(uint32_t pgno) {
    SQ2_CONTRACT(page_ != nullptr); // the parent the child links to
    int depth = 0;
    if (OnPath(pgno, depth)) return kCorrupt;
    // Caps page entries per walk at four per page plus kWalkSlack (for example, 4*100+kWalkSlack
    // in a 100-page file); First and Search reset the count.
    if (++entered_ > 4 * uint64_t(cache_.PageCount()) + kWalkSlack) return kCorrupt;
    Frame *c = nullptr;
    Rc rc = cache_.Get(pgno, c);
    if (rc != kOk) return rc;
    if (!ParseFrame(cache_, c, page_)) return kCorrupt; // the reader keeps this hold
    // Records the parent's position so GoUp comes back to it. For a right child this is cellCount,
    // because Next has already stepped past the last cell.
    ParseOf(*c).indexInParent = idx_;
    cache_.Release(page_);
    page_ = c;
    idx_ = 0;
    // A non-root page with no cells is corrupt; page_ has already moved to it.
    if (ParseOf(*c).cellCount == 0) return kCorrupt;
    return kOk;
}

void Cursor::GoUp() {
    SQ2_CONTRACT(page_ != nullptr && page_->parent != nullptr);
    Frame *parent = page_->parent;
    int idx = ParseOf(*page_).indexInParent;
    // The parent gains a hold before the child's hold is dropped.
    cache_.Hold(parent);
    cache_.Release(page_);
    page_ = parent;
    idx_ = idx;
}

// Follows left children until one is 0, which lands on the smallest entry of the subtree.
Rc Cursor::DescendLeft() {
    for (;;) {
        if (idx_ >= ParseOf(*page_).cellCount) return kOk;
        uint32_t child = LeftChildAt(idx_);
        if (child == 0) return kOk;
        Rc rc = EnterChild(child);
        if (rc != kOk) return rc;
    }
}

Rc Cursor::First(bool &empty) {
    empty = false;
    entered_ = 0;
    Rc rc = MoveToRoot();
    if (rc != kOk) return rc;
    if (ParseOf(*page_).cellCount == 0) {
        empty = true;
        return kOk;
    }
    return DescendLeft();
}

// Steps in key order. Past the last cell, it goes to the leftmost entry under the right child;
// failing that, it climbs until a page has a cell at idx_, the cell whose left subtree just ended.
Rc Cursor::Next(bool &end) {
    end = false;
    trailOk_ = false;
    if (!page_ || ParseOf(*page_).cellCount == 0) {
        end = true;
        return kOk;
    }
    ++idx_;
    const ByteOrder &bo = cache_.GetByteOrder();
    if (idx_ >= ParseOf(*page_).cellCount) {
        uint32_t right = RightChild(page_->data, bo);
        if (right != 0) {
            Rc rc = EnterChild(right);
            if (rc != kOk) return rc;
            return DescendLeft();
        }
        // For example, a leaf entered as left child of parent cell 1 moves idx_ from 2 to 3 past
        // its 3 cells and has no right child, so it climbs to cell 1. A page entered as a right
        // child comes back with idx_ == cellCount and keeps climbing.
        do {
            if (!page_->parent) {
                end = true;
                return kOk;
            }
            GoUp();
        } while (idx_ >= ParseOf(*page_).cellCount);
        return kOk;
    }
    // On an interior page the next entry is the smallest one under the new cell's left child.
    if (RightChild(page_->data, bo) == 0) return kOk;
    return DescendLeft();
}

PayloadLoc Cursor::Current() const {
    // Only after First() or Next() found an entry: every page a walk stays on
    // has at least one cell.
    SQ2_CONTRACT(page_ != nullptr && idx_ >= 0 && idx_ < ParseOf(*page_).cellCount);
    return PayloadOf(*page_, ParseOf(*page_).cells[idx_], cache_.GetByteOrder());
}

int32_t Cursor::CurrentRowId() const {
    // The frame's padding reads as the zeros a payload copy holds past the page.
    return RowIdAt(page_->data + ParseOf(*page_).cells[idx_] + kCellHeader);
}

void Cursor::CurrentPlace(uint32_t &page, int &offset) const {
    page = page_->pgno;
    offset = ParseOf(*page_).cells[idx_];
}

bool Cursor::CompareIn(const Frame *f, int off, const uint8_t *key, uint32_t n, int &result) const {
    // A key that lies wholly inside the page is compared where it is; the
    // same bytes CompareCellKey would read, without copying the payload out.
    CellInfo ci = CellAt(f->data, off, cache_.GetByteOrder());
    // Sets result in the sense of memcmp of the cell key against the given key, with a shorter
    // prefix sorting first: "ab" against "abc" agrees on 2 bytes, and keySize 2 < 3 gives -1.
    uint32_t common = std::min(ci.keySize, n);
    uint32_t start = uint32_t(off) + kCellHeader;
    if (ci.payload <= uint32_t(kMaxLocal) && start + common <= uint32_t(kPageSize)) {
        int c = common ? std::memcmp(f->data + start, key, common) : 0;
        result = c != 0 ? c : ci.keySize < n ? -1 : ci.keySize > n ? 1 : 0;
        return true;
    }
    PayloadLoc cell = PayloadOf(*f, off, cache_.GetByteOrder());
    return CompareCellKey(cache_, cell, key, n, result);
}

bool Cursor::Search(const std::string &key) {
    return Search(reinterpret_cast<const uint8_t *>(key.data()), uint32_t(key.size()));
}

bool Cursor::Search(const uint8_t *k, uint32_t n) {
    entered_ = 0;
    if (MoveToRoot() != kOk) return false;
    return Descend(k, n);
}

// Binary search on each page, where c < 0 means the cell key is below the search key. A miss
// leaves lo on the first cell above the key, and the search follows its left child, or the right
// child when lo == cellCount. It returns false both at a leaf (trailOk_ set) and on a read error
// (trailOk_ clear).
bool Cursor::Descend(const uint8_t *k, uint32_t n) {
    trailOk_ = false;
    for (;;) {
        int lo = 0, hi = ParseOf(*page_).cellCount - 1;
        while (lo <= hi) {
            int mid = (lo + hi) / 2;
            int c = 0;
            if (!CompareIn(page_, ParseOf(*page_).cells[mid], k, n, c)) return false;
            if (c == 0) {
                trail_.push_back({page_, mid});
                trailOk_ = true;
                return true;
            }
            if (c < 0) lo = mid + 1;
            else hi = mid - 1;
        }
        // Keeps each level's frame and chosen slot for SearchAfter.
        trail_.push_back({page_, lo});
        uint32_t child =
            lo >= ParseOf(*page_).cellCount ? RightChild(page_->data, cache_.GetByteOrder()) : LeftChildAt(lo);
        if (child == 0) {
            trailOk_ = true;
            return false;
        }
        // Lets EnterChild record lo as the child's indexInParent.
        idx_ = lo;
        if (EnterChild(child) != kOk) return false;
    }
}

// Reuses the last search's path. Upper levels whose chosen cell is still above the new key are
// kept, and the search resumes at the first level where that fails. Only that upper side is
// tested, so the result matches a full Search when the new key is not below the previous one.
bool Cursor::SearchAfter(const uint8_t *k, uint32_t n) {
    if (!trailOk_ || trail_.empty() || trail_.back().frame != page_) return Search(k, n);
    entered_ = 0;
    // Levels whose chosen cell still lies above the key are passed the same
    // way; the first one where it does not is searched again from there.
    size_t keep = trail_.size() - 1;
    for (size_t i = 0; i + 1 < trail_.size(); ++i) {
        const Frame *f = trail_[i].frame;
        int lo = trail_[i].lo;
        if (lo >= ParseOf(*f).cellCount) continue; // the key is above every cell here
        int c = 0;
        if (!CompareIn(f, ParseOf(*f).cells[lo], k, n, c)) return Search(k, n);
        if (c <= 0) {
            keep = i;
            break;
        }
    }
    while (trail_.size() - 1 > keep) {
        // If the frames no longer match the trail, a full search is done instead.
        if (page_->parent != trail_[trail_.size() - 2].frame) return Search(k, n);
        GoUp();
        trail_.pop_back();
    }
    // Descend pushes this level's entry again.
    trail_.pop_back();
    return Descend(k, n);
}

} // namespace sq2
