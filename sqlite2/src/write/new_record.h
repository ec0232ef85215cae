// Row records of a new file, as the format's writer encodes them:
//
//   | off[0] | off[1] | ... | off[F] | value 0 | value 1 | ... |
//
// F+1 offsets of W bytes each, little-endian, from the record's start;
// off[F] is the record's length, a NULL takes no bytes (off[i] ==
// off[i+1]). W is chosen from the stored bytes S: 1 when S + F + 1 < 256,
// 2 when S + 2F + 2 < 65536, else 3 - so that a reader, which takes W
// from the record's length, finds the same W.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace sq2 {

struct RecordField {
    bool isNull = true;
    std::string_view stored; // the value's bytes as stored (normally ending in 0x00)
};

// Appends the record of `fields` to `out`. False when it would be longer
// than a cell's data size can state (2^24 - 1 bytes).
bool EncodeRecord(const RecordField *fields, size_t count, std::string &out);

} // namespace sq2
