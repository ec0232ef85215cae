// Row record decoding; see record.h for the layout.
#include "record.h"

namespace sq2 {

namespace {
constexpr uint32_t kWidth1Below = 256;
constexpr uint32_t kWidth2Below = 65536;
constexpr uint32_t kRowIdFlip = 0x80000000u;

uint32_t readLE(const uint8_t *p, int w) {
  uint32_t v = 0;
  for (int i = w - 1; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

// Where column c's value lies in the data part (bytes a..b; a == b for
// NULL), from the record's offsets, which `offsets(at, n)` gives (at counted
// from the data's start; null when they cannot all be read).
template <class Offsets>
Rc valueBounds(uint32_t d, int c, uint32_t maxLen, uint32_t &a, uint32_t &b, Offsets &&offsets) {
  a = b = 0;
  if (d == 0) return kOk;
  int w = d < kWidth1Below ? 1 : d < kWidth2Below ? 2 : 3;
  if (uint64_t(d) < uint64_t(w) * uint64_t(c + 1)) return kCorrupt;
  const uint8_t *offs = offsets(uint64_t(w) * uint64_t(c), uint32_t(2 * w));
  if (!offs) return kCorrupt;
  if (w == 1) {
    a = offs[0];
    b = offs[1];
  } else {
    a = readLE(offs, w);
    b = readLE(offs + w, w);
  }
  if (b < a || b > d) return kCorrupt;
  if (a != b && b - a > maxLen) return kTooBig;
  return kOk;
}
}  // namespace

int32_t rowIdOf(const PayloadLoc &loc) { return rowIdAt(loc.local); }

int32_t rowIdAt(const uint8_t *payload) { return asSigned(readBE32(payload) ^ kRowIdFlip); }

Rc decodeLocalColumn(const uint8_t *payload, uint32_t avail, uint32_t keySize, uint32_t dataSize, int c,
                     uint32_t maxLen, const uint8_t *&value, uint32_t &len) {
  value = nullptr;
  len = 0;
  uint32_t a = 0, b = 0;
  Rc rc = valueBounds(dataSize, c, maxLen, a, b, [&](uint64_t at, uint32_t n) -> const uint8_t * {
    if (keySize + at + n > avail) return nullptr;   // past the cell's bytes
    return payload + keySize + at;
  });
  if (rc != kOk || a == b) return rc;
  value = payload + keySize + a;
  len = b - a;
  return kOk;
}

Rc decodeColumn(PayloadReader &reader, const PayloadLoc &loc, int c, uint32_t maxLen,
                ColumnValue &out) {
  // Reset without giving up the byte buffer, which the next value reuses.
  out.isNull = true;
  out.readable = true;
  out.bytes.clear();
  const uint64_t base = loc.keySize;
  uint32_t a = 0, b = 0;
  uint8_t offs[6];
  Rc rc = valueBounds(loc.dataSize, c, maxLen, a, b, [&](uint64_t at, uint32_t n) -> const uint8_t * {
    return reader.read(base + at, n, offs) ? offs : nullptr;
  });
  if (rc != kOk || a == b) return rc;
  out.isNull = false;
  out.bytes.resize(b - a);
  out.readable = reader.read(base + a, b - a, out.bytes.data());
  return kOk;
}

}  // namespace sq2
