// The SQL text of a salvaged copy, for SQLite 3 (sqlite3 new.db < FILE):
//
//   BEGIN TRANSACTION;
//   CREATE TABLE "t"(...);                     each table, in schema order,
//   INSERT INTO "t"("rowid","a","b") VALUES(1,'x',2.5);   then its rows
//   ...
//   CREATE INDEX "ti" ON "t"("a");             explicit indices, views and
//   CREATE VIEW ... ; CREATE TRIGGER ... ;     triggers after every table
//   COMMIT;
//
// It is read from the copy, so it holds exactly the copy's tables and rows.
// Statements are rewritten where SQLite 3 does not take SQLite 2's syntax
// (sql_statements.h); one SQLite 3 has no form for is kept as a comment.
// Every row keeps its row id. A value is quoted text, but where its column
// is compared as numbers in SQLite 2 (a declared type that is not a text
// type) and the text is a number's plain form (sql_text.h): then it stands
// unquoted ('007' stays text). The text is UTF-8; stored bytes that are not
// UTF-8 are read as Windows-1252, and such values are counted.
#pragma once
#include <cstdint>
#include <string>

#include "new_file.h"

namespace salvage {

// Writes the SQL text of the database at `database` (a sound file, which
// the program has just made) to `out`. False with `error` when the file
// cannot be read or `out` not written.
bool WriteSqlDump(const std::string &database, NewFile &out, uint64_t &valuesConverted, std::string &error);

} // namespace salvage
