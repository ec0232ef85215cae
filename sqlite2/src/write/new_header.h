// The schema table and page 1 of a new file, written once every tree is in
// place:
//
//   schema table (root page 2): one row per object, row ids 1, 2, ...
//     sqlite_master(type, name, tbl_name, rootpage, sql)
//     rootpage is the decimal text of the root (0 for views and triggers),
//     sql is NULL for an automatic index
//
//   page 1:
//     0   "** This file contains an SQLite 2.1 database **" and 0x00
//     48  magic integer 0xDAE37528 (its bytes give the byte order)
//     52  first freelist trunk = 0, 56 freelist pages = 0 (none)
//     60  schema cookie
//     64  file format 4
//     68  default cache size (meta 3), 72 synchronous (meta 4),
//     80  temp store (meta 6); every other byte 0
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "page_writer.h"

namespace sq2 {

// One row of the schema table: each text as stored (ending in 0x00);
// nullopt is NULL.
struct SchemaEntry {
    std::optional<std::string> type, name, tblName, sql;
    uint32_t root = 0;
};

struct HeaderFields {
    uint32_t cookie = 1;
    uint32_t cacheSize = 0;
    uint32_t synchronous = 0;
    uint32_t tempStore = 0;
};

// The stored form of a text: its bytes and a 0x00.
std::string StoredText(std::string_view text);

// Writes the schema table at page 2 from `entries` in order, then page 1.
// False when a write failed or a row is too large.
bool WriteSchemaAndHeader(PageWriter &pages, const std::vector<SchemaEntry> &entries, const HeaderFields &header);

} // namespace sq2
