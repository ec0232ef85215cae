// The salvage dialog's report list: what RunSalvageJob gave, in lines a
// user reads without the console program's manual.
//
//   table invoices: 118 rows salvaged, 1 page unreadable, 2 rows to lost_and_found, 1 index rebuilt
//   lost_and_found: 2 rows whose table is not certain
//   Findings of the engine on invoices.db:
//     rowid 21 missing from index invoices_customer
//   invoices-salvaged.db holds every readable row. Stop TARNO, keep invoices.db, and put the copy in its place.
//
// A failure is one line in words (the source held by another program, a
// target folder that cannot be written, a full disk, a source that is no
// database, ...).
#pragma once
#include <string>
#include <vector>

#include "salvage_job.h"

// At most this many of the engine's findings are listed; a last line says
// how many more there are.
inline constexpr size_t kFindingsShown = 200;

std::vector<std::string> ReportLines(const salvage::SalvageResult &result);
