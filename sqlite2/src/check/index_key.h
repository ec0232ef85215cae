// Index keys as the format stores them: one field per indexed column, then
// the row's 4-byte table key.
//
//   NULL             'a' 00
//   number           'b' <sortable text of the number> 00
//   text             'c' <the value's stored bytes>
//   ... then         BE32(rowid XOR 0x80000000)
//
// Whether a value is keyed as number or text follows the file format (3: by
// the value's look; 4: by the column's declared class). Numbers use the
// reader's own text-to-number conversion (extended precision) and its
// base-64 "sortable" encoding.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace sq2 {

// How the bytes (up to the first 0x00 or their end) look: not like a number
// (text), like an integer of at most 14 digits after an optional sign, or
// like another number (more digits, a point, an exponent).
enum class NumberKind { Text, Integer, Other };
// What ScanNumber read of a number: `plain` when it has no exponent and at
// most 19 digits, which are then `digits` as one integer, `scale` of them
// after the point (TextToNumber's exact case). An integer's value is
// digits (negated when `neg`).
struct NumberText {
    bool neg = false;
    bool point = false;
    bool plain = false;
    int scale = 0;
    uint64_t digits = 0;
};
NumberKind ScanNumber(const uint8_t *z, size_t n, NumberText &look);
// The reader's text-to-number conversion of a text that looks numeric.
double TextToNumber(const uint8_t *z, size_t n);
// Writes the sortable encoding of r to `out` (room for kMaxSortableChars);
// returns its length.
inline constexpr int kMaxSortableChars = 16;
int SortableText(double r, char *out);
// The same for an integer 0 < |v| < 2^47, without floating point; 0
// (nothing written) for other values.
int SortableInteger(int64_t v, char *out);

struct KeyField {
    bool isNull = false;
    bool isRowId = false;          // value is the row id (INTEGER PRIMARY KEY column)
    const uint8_t *data = nullptr; // the stored bytes
    size_t size = 0;
    bool textClass = false; // declared class of the table column
};

// Appends one field to an index key under file format `format` (3 or 4).
void AppendKeyField(const KeyField &f, int32_t rowId, int format, std::string &key);
// The same into `out` when the field fits in `room` bytes (else nothing is
// written); returns the field's size either way.
size_t WriteKeyField(const KeyField &f, int32_t rowId, int format, char *out, size_t room);
// Appends (writes) the 4-byte table key of rowId.
void AppendRowIdKey(int32_t rowId, std::string &key);

} // namespace sq2
