// Schema-table walk; see master_walk.h.
#include "master_walk.h"

#include <cstring>

namespace sq2 {

namespace {
constexpr uint32_t kNoLimit = 0xFFFFFFFFu;

// Decode errors are returned as they are. A field that decoded but has readable false becomes
// kCorrupt, so the walk ends on it.
Rc ReadField(PageCache &cache, const PayloadLoc &loc, int col, ColumnValue &out) {
    PayloadReader reader(cache, loc);
    Rc rc = DecodeColumn(reader, loc, col, kNoLimit, out);
    if (rc != kOk) return rc;
    return out.readable ? kOk : kCorrupt;
}
} // namespace

// NULL gives an empty view. Otherwise the view covers the bytes up to the first 0x00, or all of
// them when there is none. It points into v.bytes, so it is valid only while that ColumnValue
// lives unchanged.
std::string_view CString(const ColumnValue &v) {
    if (v.isNull) return {};
    const char *p = reinterpret_cast<const char *>(v.bytes.data());
    size_t n = v.bytes.size();
    const void *z = std::memchr(p, 0, n);
    return std::string_view(p, z ? size_t(static_cast<const char *>(z) - p) : n);
}

// A NULL field becomes nullopt, which keeps it apart from empty text. The views point into `row`,
// which must outlive the returned fields.
SchemaRowFields FieldsOf(const MasterRow &row) {
    auto field = [](const ColumnValue &v) {
        return v.isNull ? std::optional<std::string_view>() : std::optional<std::string_view>(CString(v));
    };
    SchemaRowFields fields;
    fields.type = field(row.type);
    fields.name = field(row.name);
    fields.rootPage = field(row.rootPage);
    fields.sql = field(row.sql);
    return fields;
}

Rc WalkMaster(PageCache &cache, Cursor &cursor, bool allFields, const std::function<bool(const MasterRow &)> &row) {
    Rc rc = cursor.Open(kSchemaRoot);
    if (rc != kOk) return rc;
    bool done = false;
    rc = cursor.First(done);
    while (rc == kOk && !done) {
        PayloadLoc loc = cursor.Current();
        MasterRow r;
        if (allFields) {
            // Type and name are read before rootpage and sql after it. The first field that fails
            // returns at once, and the rows after it are never seen.
            if ((rc = ReadField(cache, loc, kMasterType, r.type)) != kOk) return rc;
            if ((rc = ReadField(cache, loc, kMasterName, r.name)) != kOk) return rc;
        }
        if ((rc = ReadField(cache, loc, kMasterRootPage, r.rootPage)) != kOk) return rc;
        if (allFields && (rc = ReadField(cache, loc, kMasterSql, r.sql)) != kOk) return rc;
        if (!row(r)) return kError;
        rc = cursor.Next(done);
    }
    // The result is that of the last First or Next: kOk when the tree ended normally.
    return rc;
}

} // namespace sq2
