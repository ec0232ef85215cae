// Fingerprints of index keys: a 64-bit hash of the key bytes (from 128-bit
// products, the length and a seed mixed in), and sums of the fingerprints
// of a multiset of keys. The faster paths of the index check compare such
// sums, or keep fingerprints in sets, instead of looking keys up one by one.
//
//   key bytes --Fingerprint(seed)--> 64-bit fingerprint, never 0
//   multiset of keys --> FingerprintSum { plain sum, sum of a mix of each }
#pragma once
#include <cstddef>
#include <cstdint>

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

} // namespace sq2
