// B-tree cursor; see cursor.h.
#include "cursor.h"

#include <algorithm>
#include <cstring>

namespace sq2 {

Rc Cursor::open(uint32_t root) {
  close();
  root_ = root;
  return moveToRoot();
}

void Cursor::close() {
  trail_.clear();
  trailOk_ = false;
  if (page_) cache_.release(page_);
  page_ = nullptr;
  idx_ = 0;
}

Rc Cursor::moveToRoot() {
  trail_.clear();
  trailOk_ = false;
  Frame *f = nullptr;
  Rc rc = cache_.get(root_, f);
  if (rc != kOk) return rc;
  if (!cache_.parse(f, nullptr)) {
    cache_.release(f);
    return kCorrupt;
  }
  if (page_) cache_.release(page_);
  page_ = f;
  idx_ = 0;
  return kOk;
}

uint32_t Cursor::leftChildAt(int idx) const {
  return cellAt(page_->data, page_->cells[idx], cache_.byteOrder()).leftChild;
}

bool Cursor::onPath(uint32_t pgno, int &depth) const {
  depth = 0;
  for (const Frame *f = page_; f; f = f->parent) {
    if (f->pgno == pgno) return true;
    if (++depth > kMaxCursorDepth) return true;
  }
  return false;
}

Rc Cursor::enterChild(uint32_t pgno) {
  int depth = 0;
  if (onPath(pgno, depth)) return kCorrupt;
  if (++entered_ > 4 * uint64_t(cache_.pageCount()) + kWalkSlack) return kCorrupt;
  Frame *c = nullptr;
  Rc rc = cache_.get(pgno, c);
  if (rc != kOk) return rc;
  if (!cache_.parse(c, page_)) return kCorrupt;   // the reader keeps this hold
  c->indexInParent = idx_;
  cache_.release(page_);
  page_ = c;
  idx_ = 0;
  if (c->cellCount == 0) return kCorrupt;
  return kOk;
}

void Cursor::goUp() {
  Frame *parent = page_->parent;
  int idx = page_->indexInParent;
  cache_.hold(parent);
  cache_.release(page_);
  page_ = parent;
  idx_ = idx;
}

Rc Cursor::descendLeft() {
  for (;;) {
    if (idx_ >= page_->cellCount) return kOk;
    uint32_t child = leftChildAt(idx_);
    if (child == 0) return kOk;
    Rc rc = enterChild(child);
    if (rc != kOk) return rc;
  }
}

Rc Cursor::first(bool &empty) {
  empty = false;
  entered_ = 0;
  Rc rc = moveToRoot();
  if (rc != kOk) return rc;
  if (page_->cellCount == 0) {
    empty = true;
    return kOk;
  }
  return descendLeft();
}

Rc Cursor::next(bool &end) {
  end = false;
  trailOk_ = false;
  if (!page_ || page_->cellCount == 0) {
    end = true;
    return kOk;
  }
  ++idx_;
  const ByteOrder &bo = cache_.byteOrder();
  if (idx_ >= page_->cellCount) {
    uint32_t right = rightChild(page_->data, bo);
    if (right != 0) {
      Rc rc = enterChild(right);
      if (rc != kOk) return rc;
      return descendLeft();
    }
    do {
      if (!page_->parent) {
        end = true;
        return kOk;
      }
      goUp();
    } while (idx_ >= page_->cellCount);
    return kOk;
  }
  if (rightChild(page_->data, bo) == 0) return kOk;
  return descendLeft();
}

PayloadLoc Cursor::current() const {
  return payloadOf(*page_, page_->cells[idx_], cache_.byteOrder());
}

bool Cursor::compareIn(const Frame *f, int off, const uint8_t *key, uint32_t n, int &result) const {
  // A key that lies wholly inside the page is compared where it is; the
  // same bytes compareCellKey would read, without copying the payload out.
  CellInfo ci = cellAt(f->data, off, cache_.byteOrder());
  uint32_t common = std::min(ci.keySize, n);
  uint32_t start = uint32_t(off) + kCellHeader;
  if (ci.payload <= uint32_t(kMaxLocal) && start + common <= uint32_t(kPageSize)) {
    int c = common ? std::memcmp(f->data + start, key, common) : 0;
    result = c != 0 ? c : ci.keySize < n ? -1 : ci.keySize > n ? 1 : 0;
    return true;
  }
  PayloadLoc cell = payloadOf(*f, off, cache_.byteOrder());
  return compareCellKey(cache_, cell, key, n, result);
}

bool Cursor::search(const std::string &key) {
  return search(reinterpret_cast<const uint8_t *>(key.data()), uint32_t(key.size()));
}

bool Cursor::search(const uint8_t *k, uint32_t n) {
  entered_ = 0;
  if (moveToRoot() != kOk) return false;
  return descend(k, n);
}

bool Cursor::descend(const uint8_t *k, uint32_t n) {
  trailOk_ = false;
  for (;;) {
    int lo = 0, hi = page_->cellCount - 1;
    while (lo <= hi) {
      int mid = (lo + hi) / 2;
      int c = 0;
      if (!compareIn(page_, page_->cells[mid], k, n, c)) return false;
      if (c == 0) {
        trail_.push_back({page_, mid});
        trailOk_ = true;
        return true;
      }
      if (c < 0) lo = mid + 1; else hi = mid - 1;
    }
    trail_.push_back({page_, lo});
    uint32_t child = lo >= page_->cellCount ? rightChild(page_->data, cache_.byteOrder())
                                            : leftChildAt(lo);
    if (child == 0) {
      trailOk_ = true;
      return false;
    }
    idx_ = lo;
    if (enterChild(child) != kOk) return false;
  }
}

bool Cursor::searchAfter(const uint8_t *k, uint32_t n) {
  if (!trailOk_ || trail_.empty() || trail_.back().frame != page_) return search(k, n);
  entered_ = 0;
  // Levels whose chosen cell still lies above the key are passed the same
  // way; the first one where it does not is searched again from there.
  size_t keep = trail_.size() - 1;
  for (size_t i = 0; i + 1 < trail_.size(); ++i) {
    const Frame *f = trail_[i].frame;
    int lo = trail_[i].lo;
    if (lo >= f->cellCount) continue;   // the key is above every cell here
    int c = 0;
    if (!compareIn(f, f->cells[lo], k, n, c)) return search(k, n);
    if (c <= 0) {
      keep = i;
      break;
    }
  }
  while (trail_.size() - 1 > keep) {
    if (page_->parent != trail_[trail_.size() - 2].frame) return search(k, n);
    goUp();
    trail_.pop_back();
  }
  trail_.pop_back();
  return descend(k, n);
}

}  // namespace sq2
