// Key fingerprints; see fingerprint.h.
#include "fingerprint.h"

#include <bit>
#include <cstring>

#include "byte_order.h"

namespace sq2 {

namespace {

constexpr uint64_t kMul1 = 0x9E3779B97F4A7C15ull;
constexpr uint64_t kMul2 = 0xC2B2AE3D27D4EB4Full;
constexpr uint64_t kMul3 = 0xFF51AFD7ED558CCDull;
constexpr uint64_t kMul4 = 0xC4CEB9FE1A85EC53ull;

// The 128-bit product of a and b, its two halves xored: every bit of either
// factor reaches most bits of the result.
inline uint64_t Fold(uint64_t a, uint64_t b) {
#if defined(__SIZEOF_INT128__)
    const unsigned __int128 r = static_cast<unsigned __int128>(a) * b;
    return uint64_t(r) ^ uint64_t(r >> 64);
#else
    const uint64_t al = a & 0xFFFFFFFFu, ah = a >> 32, bl = b & 0xFFFFFFFFu, bh = b >> 32;
    const uint64_t ll = al * bl, lh = al * bh, hl = ah * bl, hh = ah * bh;
    const uint64_t mid = (ll >> 32) + (lh & 0xFFFFFFFFu) + (hl & 0xFFFFFFFFu);
    const uint64_t lo = (mid << 32) | (ll & 0xFFFFFFFFu);
    const uint64_t hi = hh + (lh >> 32) + (hl >> 32) + (mid >> 32);
    return lo ^ hi;
#endif
}

// Key bytes from `at`, read little-endian on any machine.
inline uint64_t Word(const uint8_t *key, size_t at) { return ReadLE64(key + at); }
inline uint64_t Half(const uint8_t *key, size_t at) { return ReadLE32(key + at); }

} // namespace

uint64_t Fingerprint(const uint8_t *key, size_t n, uint64_t seed) {
    // 16 bytes at a time folded into the state; the last 16 (or fewer) bytes
    // are read as two words that may overlap the ones before, and the length
    // is mixed in, so every byte counts and keys of different lengths differ.
    uint64_t state = seed ^ (uint64_t(n) * kMul1);
    uint64_t a = 0, b = 0;
    if (n > 16) {
        for (size_t i = 0; i + 16 < n; i += 16) state = Fold(Word(key, i) ^ kMul2, Word(key, i + 8) ^ state);
        a = Word(key, n - 16);
        b = Word(key, n - 8);
    } else if (n >= 8) {
        a = Word(key, 0);
        b = Word(key, n - 8);
    } else if (n >= 4) {
        a = Half(key, 0);
        b = Half(key, n - 4);
    } else if (n > 0) {
        a = uint64_t(key[0]) << 16 | uint64_t(key[n >> 1]) << 8 | key[n - 1];
    }
    const uint64_t h = Fold(Fold(a ^ kMul3, b ^ state) ^ kMul4, uint64_t(n) ^ kMul2);
    return h == 0 ? 1 : h;
}

uint32_t KeyBuckets(size_t count) {
    constexpr uint32_t kMost = 4096, kAll = 65536;
    uint32_t buckets = kMost;
    while (buckets > 1 && size_t(buckets) * count > kAll) buckets /= 2;
    return buckets;
}

} // namespace sq2
