// The session page cache; see page_cache.h for the model.
#include "page_cache.h"

#include <cstring>

#include "contract.h"

namespace sq2 {

// Appends at the tail, so the head is always the frame unheld longest ago, and TakeFrame recycles
// from the head.
void PageCache::Enqueue(Frame *f) {
    f->qPrev = qTail_;
    f->qNext = nullptr;
    if (qTail_) qTail_->qNext = f;
    else qHead_ = f;
    qTail_ = f;
    f->queued = true;
}

// A frame that is not queued is left alone, so Hold can call this on a frame just taken by Get,
// which is not in the queue.
void PageCache::Dequeue(Frame *f) {
    if (!f->queued) return;
    if (f->qPrev) f->qPrev->qNext = f->qNext;
    else qHead_ = f->qNext;
    if (f->qNext) f->qNext->qPrev = f->qPrev;
    else qTail_ = f->qPrev;
    f->qPrev = f->qNext = nullptr;
    f->queued = false;
}

Frame *PageCache::TakeFrame() {
    // A new frame is made while below capacity, and also when every frame is held (empty queue),
    // so held frames can push the cache past its capacity.
    if (int(frames_.size()) < capacity_ || !qHead_) {
        frames_.push_back(std::make_unique<Frame>());
        return frames_.back().get();
    }
    Frame *f = qHead_;
    SQ2_CONTRACT(f->holds == 0 && byPage_.Find(f->pgno) == f); // only unheld frames are queued
    Dequeue(f);
    // The recycled frame's old page loses its index entry, so a later Get of that page reads it
    // again.
    byPage_.Erase(f->pgno);
    return f;
}

Rc PageCache::Get(uint32_t pgno, Frame *&out) {
    out = nullptr;
    if (Frame *cached = byPage_.Find(pgno)) {
        Hold(cached);
        out = cached;
        return kOk;
    }
    Frame *f = TakeFrame();
    f->pgno = pgno;
    f->holds = 0;
    std::memset(f->notes, 0, sizeof f->notes);
    f->parent = nullptr;
    std::memset(f->data + kPageSize, 0, kPagePad);
    byPage_.Put(pgno, f);
    Rc rc = src_.Read(pgno, f->data);
    // The zeroed frame stays indexed and queued unheld, so a later Get of the same page finds it
    // and returns kOk with zero bytes until the frame is recycled or the cache cleared.
    if (rc != kOk) {
        std::memset(f->data, 0, kPageSize);
        Enqueue(f);
        return rc;
    }
    Hold(f);
    out = f;
    return kOk;
}

void PageCache::Hold(Frame *f) {
    // Only the change from 0 to 1 hold leaves the queue and counts in held_.
    if (f->holds++ == 0) {
        Dequeue(f);
        ++held_;
    }
}

void PageCache::Release(Frame *f) {
    // Unholding can cascade up a chain of parent links; do it in a loop.
    while (f) {
        SQ2_CONTRACT(f->holds > 0 && held_ > 0);
        if (--f->holds > 0) return;
        --held_;
        Enqueue(f);
        Frame *parent = f->parent;
        f->parent = nullptr;
        // Clear destroys every frame, so no Frame pointer from this cache may be used after the
        // last hold is released.
        if (held_ == 0 && !parent) {
            Clear();
            return;
        }
        // Goes on with the parent to undo the hold LinkParent took on it; that may unhold the
        // parent's own parent in turn.
        f = parent;
    }
}

void PageCache::LinkParent(Frame *f, Frame *parent) {
    SQ2_CONTRACT(f->parent == nullptr && parent != nullptr);
    f->parent = parent;
    // The parent gets one hold for each child linked to it.
    Hold(parent);
}

void PageCache::Clear() {
    byPage_.Clear();
    frames_.clear();
    qHead_ = qTail_ = nullptr;
    held_ = 0;
}

} // namespace sq2
