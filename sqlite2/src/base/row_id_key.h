// A table's key: the row id in 4 bytes, big-endian with the sign bit turned
// over, so that memcmp orders the keys as the row ids are ordered (-1 below
// 0, 0 below 1). Index keys end in the same 4 bytes of their row. The one
// place this encoding is written out; everything that makes or reads a row
// id key goes through it.
#pragma once
#include <cstddef>
#include <cstdint>

#include "byte_order.h"

namespace sq2 {

inline constexpr size_t kRowIdKeySize = 4;
inline constexpr uint32_t kRowIdSignFlip = 0x80000000u;

// The key's 4 bytes read as one big-endian number (what orders the keys).
constexpr uint32_t RowIdKeyValue(int32_t rowId) { return uint32_t(rowId) ^ kRowIdSignFlip; }
inline void WriteRowIdKey(int32_t rowId, uint8_t *key) { WriteBE32(key, RowIdKeyValue(rowId)); }
inline int32_t ReadRowIdKey(const uint8_t *key) { return static_cast<int32_t>(ReadBE32(key) ^ kRowIdSignFlip); }

} // namespace sq2
