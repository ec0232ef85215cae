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

#include "format.h"
#include "payload.h"

namespace sq2 {

// Row id of a table cell: first 4 payload bytes whatever the key size says.
int32_t rowIdOf(const PayloadLoc &loc);
int32_t rowIdAt(const uint8_t *payload);

struct ColumnValue {
  bool isNull = true;
  bool readable = true;          // false when value bytes lay behind a broken chain
  std::vector<uint8_t> bytes;    // stored bytes (normally ending in 0x00)
};

// Decodes column `c`. Returns kOk, kCorrupt (bad offsets, or offsets that
// cannot be read) or kTooBig (a value longer than `maxLen` bytes; its bytes
// are not read).
Rc decodeColumn(PayloadReader &reader, const PayloadLoc &loc, int c, uint32_t maxLen,
                ColumnValue &out);

// The same for a record whose payload (key then data, `keySize` +
// `dataSize` bytes) lies wholly at `payload` in its page, with `avail`
// bytes of the cell readable from there (offsets may run past the
// payload): the value is left where it is (`value`, `len`; null for NULL)
// and is always readable.
Rc decodeLocalColumn(const uint8_t *payload, uint32_t avail, uint32_t keySize, uint32_t dataSize, int c,
                     uint32_t maxLen, const uint8_t *&value, uint32_t &len);

}  // namespace sq2
