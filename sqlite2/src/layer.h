// The engine: a read-only reader of version-2 database files that runs one
// statement, "pragma integrity_check", and answers as the format's own
// reader does. api.cpp is its C interface (sqlite2/sqlite.h); database.*
// holds one open database, its lock sessions and the check's driver, and
// may use every layer. The layers, each a folder and a library that may use
// only the folders before it (the build gives it no other include path):
//
//   base        the file format's constants, contracts
//   os          the operating system: read-only files and their locks,
//               memory blocks, where a thread runs
//   pager       page bytes of a lock session: page source, page cache, journal
//   btree       b-tree pages, payloads, records, cursors
//   schema      the schema table and the SQL stored in it
//   check       the integrity check: b-tree check, index check, keys
//   check/fast  faster ways to the check's answers, which can only say
//               "nothing found" or hand the work back to check/
//
// Each folder's layer.h says what the layer does; this file is included by
// no one.
#pragma once
