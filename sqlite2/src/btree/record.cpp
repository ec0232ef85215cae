// Row record decoding; see record.h for the layout.
#include "record.h"

#include "row_id_key.h"

namespace sq2 {

int32_t RowIdOf(const PayloadLoc &loc) { return RowIdAt(loc.local); }

int32_t RowIdAt(const uint8_t *payload) { return ReadRowIdKey(payload); }

Rc DecodeColumn(PayloadReader &reader, const PayloadLoc &loc, int c, uint32_t maxLen, ColumnValue &out) {
    // Reset without giving up the byte buffer, which the next value reuses.
    out.isNull = true;
    out.readable = true;
    out.bytes.clear();
    const uint64_t base = loc.keySize;
    uint32_t a = 0, b = 0;
    uint8_t offs[6];
    Rc rc = record_detail::ValueBounds(loc.dataSize, c, maxLen, a, b, [&](uint64_t at, uint32_t n) -> const uint8_t * {
        return reader.Read(base + at, n, offs) ? offs : nullptr;
    });
    if (rc != kOk || a == b) return rc;
    out.isNull = false;
    out.bytes.resize(b - a);
    out.readable = reader.Read(base + a, b - a, out.bytes.data());
    return kOk;
}

} // namespace sq2
