// Fingerprints of index keys: a 64-bit hash of the key bytes (from 128-bit
// products, the length and a seed mixed in), and sums of the fingerprints
// of a multiset of keys. The faster paths of the index check compare such
// sums, or keep fingerprints in sets, instead of looking keys up one by one.
//
//   key bytes --Fingerprint(seed)--> 64-bit fingerprint, never 0
//   multiset of keys --> FingerprintSum { plain sum, sum of a mix of each }
//                    --> BucketSums: one FingerprintSum per bucket of the keys' last bytes
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "byte_order.h"
#include "index_check.h"

namespace sq2 {

// The fingerprint of n key bytes under `seed` (one seed per index). Never 0.
uint64_t Fingerprint(const uint8_t *key, size_t n, uint64_t seed);
// The last four bytes of a key, big-endian (zeros in front for a key shorter
// than 4).
inline uint32_t KeyTail(const uint8_t *key, size_t n) {
    if (n >= 4) return ReadBE32(key + n - 4);
    uint32_t t = 0;
    for (size_t i = 0; i < n; ++i) t = t << 8 | key[i];
    return t;
}

// The sum of the fingerprints of a multiset of keys, in two 64-bit parts: the
// fingerprints themselves and a bijective mix of each (so fingerprints whose plain sums
// happen to cancel do not also cancel in the mixed one). Keys are added in
// any order, on any thread, and sums are added up. Two multisets with equal
// sums hold the same keys, but for a chance of the order of 2^-64 (that two
// different keys have one fingerprint).
struct FingerprintSum {
    uint64_t plain = 0;
    uint64_t mixed = 0;
    static uint64_t Mix(uint64_t fingerprint) {
        uint64_t h = (fingerprint ^ (fingerprint >> 31)) * 0xBF58476D1CE4E5B9ull;
        return h ^ (h >> 29);
    }
    void Add(uint64_t fingerprint) {
        plain += fingerprint;
        mixed += Mix(fingerprint);
    }
    // Takes a key out again (one that was added).
    void Remove(uint64_t fingerprint) {
        plain -= fingerprint;
        mixed -= Mix(fingerprint);
    }
    void Add(const FingerprintSum &o) {
        plain += o.plain;
        mixed += o.mixed;
    }
    bool operator==(const FingerprintSum &o) const { return plain == o.plain && mixed == o.mixed; }
};

// The seed of the fingerprints that go into sums.
inline constexpr uint64_t kSumSeed = 0xBB67AE8584CAA73Bull;

// Sums of a multiset of keys kept per bucket. A key's bucket follows its last
// four bytes (KeyTail, KeyBucket of index_check.h), which in every key a row
// needs are the row's table key: a row's keys and the index entries made for
// it share a bucket. Where
// two multisets differ, their sums differ in the buckets of the keys that
// differ (but for the chance above), so a search for the difference can
// leave the other buckets alone.
class BucketSums {
public:
    // `buckets`: a power of two.
    explicit BucketSums(uint32_t buckets = 1) : sums_(buckets) {}
    uint32_t Buckets() const { return uint32_t(sums_.size()); }
    static uint32_t BucketOf(uint32_t tail, uint32_t buckets) { return KeyBucket(tail, buckets); }
    uint32_t BucketOf(uint32_t tail) const { return BucketOf(tail, Buckets()); }
    void Add(uint64_t fingerprint, uint32_t tail) { sums_[BucketOf(tail)].Add(fingerprint); }
    void Remove(uint64_t fingerprint, uint32_t tail) { sums_[BucketOf(tail)].Remove(fingerprint); }
    void Add(const BucketSums &o) {
        for (size_t b = 0; b < sums_.size(); ++b) sums_[b].Add(o.sums_[b]);
    }
    const FingerprintSum &operator[](uint32_t bucket) const { return sums_[bucket]; }

private:
    std::vector<FingerprintSum> sums_;
};

// How many buckets each of `count` bucketed sums has: 4,096 (a table of a
// million rows has about 250 rows in each), fewer when there are many (at
// most 65,536 bucket sums in all: 1 MiB).
uint32_t KeyBuckets(size_t count);

} // namespace sq2
