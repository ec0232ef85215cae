// Fingerprint set of index keys; see key_set.h.
#include "key_set.h"

#include <bit>
#include <cstring>
#include <new>
#include <utility>

namespace sq2 {

namespace {

// Multipliers for the lanes, the mix step and the final avalanche.
constexpr uint64_t kMul1 = 0x9E3779B97F4A7C15ull;
constexpr uint64_t kMul2 = 0xC2B2AE3D27D4EB4Full;
constexpr uint64_t kMul3 = 0xFF51AFD7ED558CCDull;
constexpr uint64_t kMul4 = 0xC4CEB9FE1A85EC53ull;
// Size of the first table; a power of two, as slotOf's mask needs, and doubled on every growth
// after it.
constexpr size_t kFirstSlots = 1024;

inline uint64_t rotl(uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }

// Final avalanche: every input bit reaches every output bit.
inline uint64_t finish(uint64_t h) {
  h ^= h >> 33;
  h *= kMul3;
  h ^= h >> 33;
  h *= kMul4;
  h ^= h >> 33;
  return h;
}

// Takes the low bits of the print; `mask` is the slot count minus one, so the count must be a
// power of two.
inline size_t slotOf(uint64_t print, size_t mask) { return size_t(print) & mask; }

}  // namespace

uint64_t keyPrint(const uint8_t *key, size_t n, uint64_t seed) {
  // Four lanes of 8 bytes each, so that the multiplications overlap; what
  // is left after the 32-byte blocks goes one word to each lane, the last
  // 1 to 7 bytes to the fourth.
  uint64_t a = seed ^ (uint64_t(n) * kMul1), b = rotl(seed, 17) ^ kMul2, c = rotl(seed, 31) ^ kMul3,
           d = rotl(seed, 47) ^ kMul4;
  auto word = [&](size_t at) {   // 8 key bytes, little-endian on any machine
    uint64_t w;
    std::memcpy(&w, key + at, 8);
    if constexpr (std::endian::native == std::endian::big) {
      uint64_t r = 0;
      for (int k = 0; k < 8; ++k) r |= uint64_t(key[at + size_t(k)]) << (8 * k);
      w = r;
    }
    return w;
  };
  auto mix = [](uint64_t lane, uint64_t w, int r) { return rotl(lane ^ (w * kMul2), r) * kMul1; };
  size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    a = mix(a, word(i), 31);
    b = mix(b, word(i + 8), 29);
    c = mix(c, word(i + 16), 27);
    d = mix(d, word(i + 24), 25);
  }
  // `left` is 0 to 31 bytes; `whole` rounds it down to full words, e.g. left 13 gives whole 8 and
  // 5 last bytes.
  const size_t left = n - i, whole = left & ~size_t(7);
  if (left >= 8) a = mix(a, word(i), 31);
  if (left >= 16) b = mix(b, word(i + 8), 29);
  if (left >= 24) c = mix(c, word(i + 16), 27);
  if (left > whole) {
    // The last bytes: from one load that ends at the key's end when the key
    // has 8 bytes (the bytes already taken shifted out), else byte by byte.
    const size_t last = left - whole;
    uint64_t w = 0;
    if (n >= 8) {
      // With last = 5 the shift is 24 bits, dropping the 3 low bytes already mixed into a lane.
      w = word(n - 8) >> (8 * (8 - last));
    } else {
      // Only a key shorter than 8 bytes gets here; key[0] ends up in the lowest byte, as word()
      // would place it.
      for (size_t k = n; k-- > 0;) w = w << 8 | key[k];
    }
    d = mix(d, w, 25);
  }
  uint64_t h = finish(a ^ rotl(b, 13) ^ rotl(c, 29) ^ rotl(d, 43));
  // A print of 0 marks an empty slot in the table, so 0 is moved to 1.
  return h == 0 ? 1 : h;
}

uint32_t keyTail(const uint8_t *key, size_t n) {
  uint32_t t = 0;
  // Packs the last up to 4 bytes with the earliest highest, e.g. bytes 12 34 give 0x1234.
  for (size_t i = n < 4 ? 0 : n - 4; i < n; ++i) t = t << 8 | key[i];
  return t;
}

KeySet::KeySet(size_t maxSlots) : maxSlots_(maxSlots) {}

// The block comes zeroed, so every slot starts empty; on failure the current block and mask are
// kept.
bool KeySet::allocate(size_t count) {
  os::Block block(count * sizeof(Slot));
  if (!block.data()) return false;
  block_ = std::move(block);
  slots_ = static_cast<Slot *>(block_.data());
  mask_ = count - 1;
  return true;
}

void KeySet::reset(size_t n) {
  used_ = 0;
  // Doubles from 1024 until 70% of the slots hold `n`; for n = 1000, 1024 gives 714, too few, and
  // 2048 gives 1428.
  size_t count = kFirstSlots;
  while (count < maxSlots_ && count / 10 * 7 < n) count *= 2;
  // The same size is reused by zeroing instead of a new allocation.
  if (slots_ && count == mask_ + 1) {
    std::memset(static_cast<void *>(slots_), 0, count * sizeof(Slot));
    return;
  }
  if (!allocate(count)) throw std::bad_alloc();
}

void KeySet::grow() {
  size_t count = slots_ ? (mask_ + 1) * 2 : kFirstSlots;
  Slot *old = slots_;
  size_t oldCount = slots_ ? mask_ + 1 : 0;
  // Keeps the old slots alive while they are copied into the new table.
  os::Block oldBlock = std::move(block_);
  if (!allocate(count)) throw std::bad_alloc();
  for (size_t i = 0; i < oldCount; ++i) {
    if (old[i].print == 0) continue;
    size_t at = slotOf(old[i].print, mask_);
    while (slots_[at].print != 0) at = (at + 1) & mask_;
    slots_[at] = old[i];
  }
}

void KeySet::prefetch(uint64_t print) const {
#if defined(__GNUC__)
  if (slots_) __builtin_prefetch(&slots_[slotOf(print, mask_)]);
#else
  (void)print;
#endif
}

bool KeySet::insert(uint64_t print, uint32_t tail) {
  // Grows until one more key fits under limit(); a table already at maxSlots_ refuses the key.
  while (!slots_ || used_ + 1 > limit()) {
    if (slots_ && mask_ + 1 >= maxSlots_) return false;
    grow();
  }
  size_t at = slotOf(print, mask_);
  while (slots_[at].print != 0) {
    // The same print and tail is already present: accepted, not counted again.
    if (slots_[at].print == print && slots_[at].tail == tail) return true;
    at = (at + 1) & mask_;
  }
  slots_[at].print = print;
  slots_[at].tail = tail;
  ++used_;
  return true;
}

// Nothing is ever removed, so the probe may stop at the first empty slot.
bool KeySet::contains(uint64_t print, uint32_t tail) const {
  if (!slots_) return false;
  size_t at = slotOf(print, mask_);
  while (slots_[at].print != 0) {
    if (slots_[at].print == print && slots_[at].tail == tail) return true;
    at = (at + 1) & mask_;
  }
  return false;
}

// Stops at the first refused key; earlier ones stay inserted.
bool KeySet::insertMany(const uint64_t *prints, const uint32_t *tails, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (!insert(prints[i], tails[i])) return false;
  return true;
}

}  // namespace sq2
