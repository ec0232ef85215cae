// Record encoding; see new_record.h.
#include "new_record.h"

#include "new_cell.h"

namespace sq2 {

namespace {
constexpr uint64_t kOneByteLimit = 256;
constexpr uint64_t kTwoByteLimit = 65536;
} // namespace

bool EncodeRecord(const RecordField *fields, size_t count, std::string &out) {
    uint64_t stored = 0;
    for (size_t i = 0; i < count; ++i)
        if (!fields[i].isNull) stored += fields[i].stored.size();
    const uint64_t f = count;
    // Example: fields "ab" with 0x00, and a NULL. S = 3 and F = 2, so 3 + 2 + 1 = 6 < 256 and W =
    // 1. The offsets are 3, 6, 6, and the record is 6 bytes long.
    const int width = stored + f + 1 < kOneByteLimit ? 1 : stored + 2 * f + 2 < kTwoByteLimit ? 2 : 3;
    const uint64_t length = stored + uint64_t(width) * (f + 1);
    if (length > kMaxEntryPart) return false;
    out.reserve(out.size() + length);
    // Each offset takes only the low `width` bytes of `at`, least significant first.
    auto putOffset = [&](uint64_t at) { AppendLE(out, uint32_t(at), width); };
    uint64_t at = uint64_t(width) * (f + 1);
    for (size_t i = 0; i < count; ++i) {
        putOffset(at);
        if (!fields[i].isNull) at += fields[i].stored.size();
    }
    // This closing offset is the record's length.
    putOffset(at);
    for (size_t i = 0; i < count; ++i)
        if (!fields[i].isNull) out.append(fields[i].stored);
    return true;
}

} // namespace sq2
