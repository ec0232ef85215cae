// Walks the schema table (the b-tree rooted at page 2) row by row and hands
// out the fields the loader and the check need:
//
//   sqlite_master(type, name, tbl_name, rootpage, sql)    -- columns 0..4
//
// Used twice: by the schema loader (type, name, rootpage, sql as C strings)
// and by the b-tree check (the stored bytes of rootpage). A damaged schema
// tree or record ends the walk with an error.
#pragma once
#include <functional>

#include "cursor.h"
#include "record.h"
#include "schema.h"

namespace sq2 {

inline constexpr int kMasterType = 0;
inline constexpr int kMasterName = 1;
inline constexpr int kMasterRootPage = 3;
inline constexpr int kMasterSql = 4;

struct MasterRow {
    ColumnValue type, name, rootPage, sql;
};

// Calls `row` for every schema row in b-tree order using the cursor (left
// open on the schema root afterwards). `allFields` reads type, name,
// rootpage and sql (the loader); otherwise only rootpage (the check).
// Returns kOk or the walk's error; a callback returning false stops the
// walk with kError.
Rc WalkMaster(PageCache &cache, Cursor &cursor, bool allFields, const std::function<bool(const MasterRow &)> &row);

// The text of a field as a C string: bytes up to the first 0x00.
std::string_view CString(const ColumnValue &v);
// The fields of a row read with `allFields`, as the loader takes them.
SchemaRowFields FieldsOf(const MasterRow &row);

} // namespace sq2
