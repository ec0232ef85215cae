// Pages handed between the walk's threads; see page_handover.h.
#include "page_handover.h"

#include <algorithm>
#include <iterator>
#include <thread>

#include "contract.h"

namespace sq2 {

PageHandOver::PageHandOver(int walkers, bool whenIdle) : slots_(kSlots), walking_(walkers), whenIdle_(whenIdle) {}

bool PageHandOver::Offer(uint32_t table, const Frame &page, const uint16_t *cells, int cellCount) {
    // The unlocked test reads waitingNow_, which mirrors waiting_, so a walker that may not hand
    // over yet, or finds every slot taken, turns back without taking the lock; the value may be
    // stale, so the count is tested again under the lock.
    if ((whenIdle_ && !idle_.load(std::memory_order_relaxed)) || waitingNow_.load(std::memory_order_relaxed) >= kSlots)
        return false;
    std::lock_guard<std::mutex> lock(mutex_);
    if (waiting_ >= kSlots) return false;
    SQ2_CONTRACT(cellCount >= 0 && cellCount <= kMaxCells);
    Page &slot = slots_[waiting_];
    slot.table = table;
    slot.cellCount = cellCount;
    std::copy(cells, cells + cellCount, slot.cells);
    std::copy(std::begin(page.data), std::end(page.data), slot.data);
    // The copy is complete before the count rises, and the new count is published for the unlocked
    // test above.
    waitingNow_.store(++waiting_, std::memory_order_relaxed);
    return true;
}

void PageHandOver::WalkDone() {
    const int walkingBefore = walking_.fetch_sub(1);
    SQ2_CONTRACT(walkingBefore > 0); // once for each walking thread
    // Any one walker finishing opens Offer() for every walker when whenIdle_ is set.
    idle_ = true;
}

PageHandOver::Taken PageHandOver::Take(Page &out, const std::atomic<bool> &stop) {
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stop) return Taken::Stopped;
            if (waiting_ > 0) {
                SQ2_CONTRACT(waiting_ <= kSlots);
                // Slots work as a stack: the page offered last is taken first, and the slot is
                // free again at once.
                const Page &slot = slots_[--waiting_];
                waitingNow_.store(waiting_, std::memory_order_relaxed);
                out.table = slot.table;
                out.cellCount = slot.cellCount;
                std::copy(slot.cells, slot.cells + slot.cellCount, out.cells);
                std::copy(std::begin(slot.data), std::end(slot.data), out.data);
                return Taken::Got;
            }
            // AllDone needs both no waiting page and no walker left, since a walker still walking
            // may offer more after this test; otherwise the lock is let go and the loop tries
            // again.
            if (walking_.load() == 0) return Taken::AllDone;
        }
        std::this_thread::yield(); // the other walk may hand over more
    }
}

} // namespace sq2
