// Decoding one column of a row record (the data part of a table cell):
//
//   | off[0] | off[1] | ... | off[F] | value 0 | value 1 | ... |
//
// Offsets are W bytes, little-endian in every file, with W chosen from the
// data size D (1 if D < 256, 2 if D < 65536, else 3) - not from the header.
// A non-NULL value is text ending in 0x00; off[i] == off[i+1] is NULL.
// The table key (row id) is the first 4 payload bytes, big-endian, sign bit
// flipped.
#pragma once
#include <cstdint>
#include <vector>

#include "byte_order.h"
#include "format.h"
#include "payload.h"

namespace sq2 {

// Row id of a table cell: first 4 payload bytes whatever the key size says.
int32_t RowIdOf(const PayloadLoc &loc);
int32_t RowIdAt(const uint8_t *payload);

struct ColumnValue {
    bool isNull = true;
    bool readable = true;       // false when value bytes lay behind a broken chain
    std::vector<uint8_t> bytes; // stored bytes (normally ending in 0x00)
};

// Decodes column `c`. Returns kOk, kCorrupt (bad offsets, or offsets that
// cannot be read) or kTooBig (a value longer than `maxLen` bytes; its bytes
// are not read).
Rc DecodeColumn(PayloadReader &reader, const PayloadLoc &loc, int c, uint32_t maxLen, ColumnValue &out);

namespace record_detail {

// The width W of a record's offsets, from its data size D.
constexpr uint32_t OffsetWidth(uint32_t d) { return d < 256 ? 1 : d < 65536 ? 2 : 3; }

// A record offset of `w` bytes (1, 2 or 3), little-endian.
inline uint32_t OffsetAt(const uint8_t *p, int w) { return w == 1 ? p[0] : w == 2 ? ReadLE16(p) : ReadLE24(p); }

// Where column c's value lies in the data part (bytes a..b; a == b for
// NULL), from the record's offsets, which `offsets(at, n)` gives (at counted
// from the data's start; null when they cannot all be read).
template <class Offsets>
inline Rc ValueBounds(uint32_t d, int c, uint32_t maxLen, uint32_t &a, uint32_t &b, Offsets &&offsets) {
    a = b = 0;
    if (d == 0) return kOk;
    const int w = int(OffsetWidth(d));
    if (uint64_t(d) < uint64_t(w) * uint64_t(c + 1)) return kCorrupt;
    const uint8_t *offs = offsets(uint64_t(w) * uint64_t(c), uint32_t(2 * w));
    if (!offs) return kCorrupt;
    a = OffsetAt(offs, w);
    b = OffsetAt(offs + w, w);
    if (b < a || b > d) return kCorrupt;
    if (a != b && b - a > maxLen) return kTooBig;
    return kOk;
}

} // namespace record_detail

// A record whose payload (key then data, `keySize` + `dataSize` bytes) lies
// wholly at `payload` in its page, with `avail` bytes of the cell readable
// from there (offsets may run past the payload). Its values are left where
// they are and are always readable.
class LocalRecord {
public:
    LocalRecord(const uint8_t *payload, uint32_t avail, uint32_t keySize, uint32_t dataSize)
        : payload_(payload), avail_(avail), keySize_(keySize), dataSize_(dataSize) {}

    // Column `c` as DecodeColumn decodes it: `value` and `len` (value null
    // for NULL).
    Rc Column(int c, uint32_t maxLen, const uint8_t *&value, uint32_t &len) const {
        value = nullptr;
        len = 0;
        uint32_t a = 0, b = 0;
        Rc rc = record_detail::ValueBounds(dataSize_, c, maxLen, a, b, [&](uint64_t at, uint32_t n) -> const uint8_t * {
            if (keySize_ + at + n > avail_) return nullptr; // past the cell's bytes
            return payload_ + keySize_ + at;
        });
        if (rc != kOk || a == b) return rc;
        value = payload_ + keySize_ + a;
        len = b - a;
        return kOk;
    }

private:
    const uint8_t *payload_;
    uint32_t avail_, keySize_, dataSize_;
};

} // namespace sq2
