// Records, values and table keys as the file stores them.
#include "writer_parts.h"

#include <cstdio>
#include <stdexcept>

namespace sqlite2w {

using namespace layout;

std::string RowKeyStr(std::int32_t rowid) {
    std::string k;
    // Flipping bit 31 maps -1 to 0x7FFFFFFF and 0 to 0x80000000, so the stored value's unsigned
    // order follows the signed row-id order.
    PutBe32(k, static_cast<std::uint32_t>(rowid) ^ 0x80000000u);
    return k;
}

std::string EncodeRecord(const std::vector<const std::string *> &fields) {
    const std::size_t f = fields.size();
    std::size_t s = 0;
    for (auto *v : fields) s += v ? v->size() : 0;
    // Picks the narrowest offset width that can hold the end offset; e.g. 3 fields of 100 bytes
    // total give 100+3+1 < 256, so w is 1 and the record is 104 bytes.
    std::size_t w = (s + f + 1 < 256) ? 1 : (s + 2 * f + 2 < 65536) ? 2 : 3;
    std::size_t total = s + w * (f + 1);
    if (total > 0xFFFFFF) throw std::length_error("sqlite2w: row too large");
    std::string rec;
    rec.reserve(total);
    std::size_t off = w * (f + 1);
    auto putOff = [&](std::size_t o) {
        for (std::size_t i = 0; i < w; ++i) rec += static_cast<char>((o >> (8 * i)) & 0xFF);
    };
    for (auto *v : fields) {
        putOff(off);
        // A null field adds no bytes, so its start and end offsets are equal.
        off += v ? v->size() : 0;
    }
    putOff(off);
    for (auto *v : fields)
        if (v) rec += *v;
    return rec;
}

std::optional<std::string_view> RecordField(std::string_view rec, std::size_t c) {
    const std::size_t d = rec.size();
    if (d == 0) return std::nullopt;
    // Recovers the writer's width from the record length alone, which agrees because each width's
    // limit was checked against the same total.
    const std::size_t w = d < 256 ? 1 : d < 65536 ? 2 : 3;
    auto get = [&](std::size_t at) {
        std::size_t v = 0;
        for (std::size_t i = 0; i < w; ++i) v |= std::size_t{static_cast<std::uint8_t>(rec[at + i])} << (8 * i);
        return v;
    };
    std::size_t a = get(w * c), b = get(w * (c + 1));
    // Equal offsets read as NULL; non-NULL values carry a trailing 0x00, but an empty Raw value
    // also reads as NULL.
    if (a == b) return std::nullopt;
    return rec.substr(a, b - a);
}

Value Value::Integer(long long v) {
    Value r;
    r.null_ = false;
    r.stored_ = std::to_string(v);
    r.stored_ += '\0';
    return r;
}

Value Value::Real(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", v);
    Value r;
    r.null_ = false;
    r.stored_ = buf;
    r.stored_ += '\0';
    return r;
}

Value Value::Text(std::string_view bytes) {
    Value r;
    r.null_ = false;
    r.stored_.assign(bytes.data(), bytes.size());
    r.stored_ += '\0';
    return r;
}

// Unlike the other factories, no 0x00 is appended.
Value Value::Raw(std::string_view stored) {
    Value r;
    r.null_ = false;
    r.stored_.assign(stored.data(), stored.size());
    return r;
}

Bytes RowKey(std::int32_t rowid) {
    std::string k = RowKeyStr(rowid);
    return Bytes(k.begin(), k.end());
}

} // namespace sqlite2w
