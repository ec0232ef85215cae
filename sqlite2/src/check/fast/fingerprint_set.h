// A set of index keys kept as fingerprints, for the index pass on trees that
// are known to be in search order (see fingerprint_pass.h):
//
//   key bytes --Fingerprint--> 64-bit fingerprint (fingerprint.h)
//   slot:  fingerprint | last 4 key bytes (the row's table key)
//
// Two keys count as equal when both their fingerprints and their last four bytes
// are equal. A key built from row r ends with r's table key, so a key can
// only be taken for an entry of its own row, and then only when 64 bits of
// fingerprint agree as well; keys that differ in those are told apart for certain.
//
// Open addressing with linear probing in a power-of-two table, kept at most
// 70% full, that doubles up to a fixed number of slots (12 bytes each);
// Insert() says when the set is full, so its memory never depends on the
// file beyond that ceiling. Insert and look up keys in groups, announced
// with Prefetch() a little ahead: the slots are read at random.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "fingerprint.h"
#include "memory_block.h"

namespace sq2 {

class FingerprintSet {
public:
    // At most `maxSlots` slots (a power of two, at least 1024).
    explicit FingerprintSet(size_t maxSlots);

    // False (and nothing added) when the set is full.
    bool Insert(uint64_t fingerprint, uint32_t tail);
    bool Contains(uint64_t fingerprint, uint32_t tail) const;
    // Starts reading the slot of a key that will be inserted or looked up a
    // little later, so that the reads of many keys overlap.
    void Prefetch(uint64_t fingerprint) const;
    // The same as insert for n keys; stops at the first key that does not
    // fit.
    bool InsertMany(const uint64_t *fingerprints, const uint32_t *tails, size_t n);
    // Empties the set and sizes it for n keys (within the ceiling), so that
    // inserting them does not grow it, and a small table after a large one
    // does not clear the large one's slots.
    void Reset(size_t n);
    size_t MaxEntries() const { return maxSlots_ / 10 * 7; }

private:
#pragma pack(push, 4)
    struct Slot {
        uint64_t fingerprint; // 0: empty
        uint32_t tail;
    };
#pragma pack(pop)
    static_assert(sizeof(Slot) == 12);

    bool Allocate(size_t count);
    void Grow();
    size_t Limit() const { return (mask_ + 1) / 10 * 7; }

    size_t maxSlots_;
    size_t used_ = 0;
    size_t mask_ = 0;
    os::Block block_;       // the slots' memory (zeroed)
    Slot *slots_ = nullptr; // mask_ + 1 slots in block_
};

} // namespace sq2
