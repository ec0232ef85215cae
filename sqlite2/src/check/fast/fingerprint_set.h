// A set of index keys kept as fingerprints, for the index pass on trees that
// are known to be in search order (see fingerprint_pass.h):
//
//   key bytes --Fingerprint--> 64-bit fingerprint (the length and a seed mixed in)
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

#include "memory_block.h"

namespace sq2 {

// The fingerprint of n key bytes under `seed` (one seed per index). Never 0.
uint64_t Fingerprint(const uint8_t *key, size_t n, uint64_t seed);
// The last four bytes of a key (zeros in front for a key shorter than 4).
uint32_t KeyTail(const uint8_t *key, size_t n);

// The sum of the fingerprints of a multiset of keys, in two 64-bit parts: the
// fingerprints themselves and a bijective mix of each (so fingerprints whose plain sums
// happen to cancel do not also cancel in the mixed one). Keys are added in
// any order, on any thread, and sums are added up. Two multisets with equal
// sums hold the same keys, but for a chance of the order of 2^-64 (that two
// different keys have one fingerprint).
struct FingerprintSum {
  uint64_t plain = 0;
  uint64_t mixed = 0;
  void Add(uint64_t fingerprint) {
    plain += fingerprint;
    uint64_t h = (fingerprint ^ (fingerprint >> 31)) * 0xBF58476D1CE4E5B9ull;
    mixed += h ^ (h >> 29);
  }
  void Add(const FingerprintSum &o) {
    plain += o.plain;
    mixed += o.mixed;
  }
  bool operator==(const FingerprintSum &o) const { return plain == o.plain && mixed == o.mixed; }
};

// The seed of the fingerprints that go into sums.
inline constexpr uint64_t kSumSeed = 0xBB67AE8584CAA73Bull;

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
    uint64_t fingerprint;   // 0: empty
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
  os::Block block_;        // the slots' memory (zeroed)
  Slot *slots_ = nullptr;   // mask_ + 1 slots in block_
};

}  // namespace sq2
