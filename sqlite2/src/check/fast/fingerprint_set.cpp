// Fingerprint set of index keys; see fingerprint_set.h.
#include "fingerprint_set.h"

#include <cstring>
#include <new>
#include <utility>

#include "contract.h"

namespace sq2 {

namespace {

// Keeps fingerprint-and-tail pairs in one open-addressed table. Insert probes linearly from the
// slot picked by the fingerprint's low bits, Grow doubles the table and places every used slot
// again, and Reset sizes the table ahead for a known count so that inserts need not grow it. A
// zero fingerprint marks an empty slot, and the 70% limit keeps an empty slot that ends every
// probe of Insert and Contains.
constexpr size_t kFirstSlots = 1024;

inline size_t SlotOf(uint64_t fingerprint, size_t mask) { return size_t(fingerprint) & mask; }

} // namespace

FingerprintSet::FingerprintSet(size_t maxSlots) : maxSlots_(maxSlots) {}

bool FingerprintSet::Allocate(size_t count) {
    os::Block block(count * sizeof(Slot));
    if (!block.Data()) return false;
    block_ = std::move(block);
    slots_ = static_cast<Slot *>(block_.Data());
    // Every count is 1024 doubled zero or more times, so count - 1 masks a fingerprint to a slot
    // index.
    mask_ = count - 1;
    return true;
}

void FingerprintSet::Reset(size_t n) {
    used_ = 0;
    // For n = 1000, the limit of 1024 slots is 714, below n, so count becomes 2048, whose limit of
    // 1428 holds n.
    size_t count = kFirstSlots;
    while (count < maxSlots_ && count / 10 * 7 < n) count *= 2;
    // A block of the chosen size is cleared and kept rather than allocated again.
    if (slots_ && count == mask_ + 1) {
        std::memset(static_cast<void *>(slots_), 0, count * sizeof(Slot));
        return;
    }
    if (!Allocate(count)) throw std::bad_alloc();
}

void FingerprintSet::Grow() {
    size_t count = slots_ ? (mask_ + 1) * 2 : kFirstSlots;
    Slot *old = slots_;
    size_t oldCount = slots_ ? mask_ + 1 : 0;
    // The old block stays alive until the loop below ends, because old points into it.
    os::Block oldBlock = std::move(block_);
    if (!Allocate(count)) throw std::bad_alloc();
    for (size_t i = 0; i < oldCount; ++i) {
        if (old[i].fingerprint == 0) continue;
        size_t at = SlotOf(old[i].fingerprint, mask_);
        while (slots_[at].fingerprint != 0) at = (at + 1) & mask_;
        slots_[at] = old[i];
    }
}

void FingerprintSet::Prefetch(uint64_t fingerprint) const {
#if defined(__GNUC__)
    if (slots_) __builtin_prefetch(&slots_[SlotOf(fingerprint, mask_)]);
#else
    (void)fingerprint;
#endif
}

bool FingerprintSet::Insert(uint64_t fingerprint, uint32_t tail) {
    while (!slots_ || used_ + 1 > Limit()) {
        // At the ceiling with the limit reached, nothing is added and the caller learns that the
        // set is full.
        if (slots_ && mask_ + 1 >= maxSlots_) return false;
        Grow();
    }
    size_t at = SlotOf(fingerprint, mask_);
    while (slots_[at].fingerprint != 0) {
        // A pair that is already present counts as inserted and takes no slot.
        if (slots_[at].fingerprint == fingerprint && slots_[at].tail == tail) return true;
        at = (at + 1) & mask_;
    }
    slots_[at].fingerprint = fingerprint;
    slots_[at].tail = tail;
    ++used_;
    SQ2_CONTRACT(used_ <= Limit()); // an empty slot ends every probe
    return true;
}

bool FingerprintSet::Contains(uint64_t fingerprint, uint32_t tail) const {
    if (!slots_) return false;
    size_t at = SlotOf(fingerprint, mask_);
    while (slots_[at].fingerprint != 0) {
        if (slots_[at].fingerprint == fingerprint && slots_[at].tail == tail) return true;
        at = (at + 1) & mask_;
    }
    return false;
}

bool FingerprintSet::InsertMany(const uint64_t *fingerprints, const uint32_t *tails, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (!Insert(fingerprints[i], tails[i])) return false;
    return true;
}

} // namespace sq2
