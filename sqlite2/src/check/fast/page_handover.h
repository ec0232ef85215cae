// Pages handed from the threads that walk trees to a thread that has none
// left (for the row key sums, row_sums.h): a handed page is a copy of its
// bytes and its cell list, so the walk can let go of its frame.
//
//   Offer(): a walking thread hands a page over while fewer than kSlots
//            wait (with `whenIdle`, only once some thread has no tree
//            left); otherwise it keeps the page and keys it itself
//   Take():  a thread whose walk is done takes pages until none waits and
//            no walk can hand over more
//
// So the thread without trees never waits while the walk has pages to
// give, and the two threads end together.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "format.h"
#include "page_cache.h"

namespace sq2 {

class PageHandOver {
public:
    // A page handed over, and which of the caller's tables it belongs to.
    struct Page {
        uint32_t table = 0;
        int cellCount = 0;
        uint16_t cells[kMaxCells] = {};
        uint8_t data[kPageSize + kPagePad] = {};
    };
    static constexpr size_t kSlots = 8;

    // `walkers` threads walk trees and call WalkDone() once each. Pages are
    // handed over whenever a slot is free, or with `whenIdle` only once a
    // walker has called WalkDone().
    PageHandOver(int walkers, bool whenIdle);

    // Hands over a copy of `page` (parsed, cells `cells`/`cellCount`); false
    // when it is not taken (the caller keys it).
    bool Offer(uint32_t table, const Frame &page, const uint16_t *cells, int cellCount);
    // The calling thread walks no more trees.
    void WalkDone();
    enum class Taken { Got, AllDone, Stopped };
    // Waits for a handed-over page and copies it to `out` (Got); AllDone
    // when none is left and every walker is done; Stopped once `stop` is set.
    Taken Take(Page &out, const std::atomic<bool> &stop);
    // Pages handed over and not taken (for after every thread is done).
    size_t Waiting() const { return waiting_; }

private:
    std::mutex mutex_;
    std::vector<Page> slots_;           // kSlots, the first `waiting_` in use
    size_t waiting_ = 0;                // pages handed over, not yet taken
    std::atomic<size_t> waitingNow_{0}; // waiting_, read without the lock
    std::atomic<int> walking_;          // threads still walking trees
    std::atomic<bool> idle_{false};     // a thread has no tree left
    const bool whenIdle_;
};

} // namespace sq2
