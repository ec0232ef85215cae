// The schema's statements as SQLite 3 takes them. A stored statement is
// kept as it was written, but for what SQLite 3 does not accept:
//
//   a name (of a table, column, index, view, trigger, constraint, or one a
//   statement refers to)         -> "name", always quoted (SQLite 3 has
//                                   keywords that SQLite 2 did not)
//   a name starting with sqlite_ -> "salvaged_sqlite_..." (SQLite 3 keeps
//                                   such names for itself)
//   ON main.t, main.t            -> ON "t" (SQLite 3 puts a database in
//                                   front of the index's name instead)
//   COLLATE name                 -> dropped, unless BINARY, NOCASE, RTRIM
//                                   (SQLite 3 refuses other collations)
//
// A trigger FOR EACH STATEMENT, and any statement other than CREATE TABLE,
// INDEX, VIEW or TRIGGER, has no form in SQLite 3.
#pragma once
#include <string>
#include <string_view>

namespace salvage {

// The statement for SQLite 3, without a terminating ";"; empty with `why`
// when SQLite 3 has none.
std::string StatementForSqlite3(std::string_view sql, std::string &why);
// A name as the statements above write it.
std::string NameForSqlite3(std::string_view name);

} // namespace salvage
