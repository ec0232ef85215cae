// The salvage of one database file, as a pipeline:
//
//   check     the engine's integrity check of the source, under a shared
//             lock that is held until the end (a hot journal is played
//             back in memory; the source is only read)
//   survey    the schema table, then every table's and index's tree, the
//             overflow chains and the freelist: which page is whose
//   outside   pages no tree reaches that hold rows: their table when it is
//             certain (their rows fill a hole of one table's tree, with its
//             number of columns), else the lost-and-found table
//   copy      each table's rows into a new tree, its indices rebuilt from
//             the rows that stay (table_copy.h)
//   finish    the lost-and-found table, the schema table, page 1
//
// The new file's pages go to a PageSink; what is found goes to the report.
#pragma once
#include <cstddef>
#include <functional>
#include <string>

#include "page_writer.h"
#include "salvage_report.h"
#include "scratch_file.h"

namespace salvage {

struct SalvageOptions {
    bool includeFree = false; // read rows of freelist pages too (into the lost-and-found table)
    size_t sortBudget = size_t(32) << 20;
    std::function<void(double)> progress; // the share of the work done, now and then
};

enum class SalvageOutcome {
    Written,          // the copy's pages all went to the sink
    SourceUnreadable, // nothing could be read (the report's failure says why)
    WriteFailed,      // a page or a scratch file could not be written
};

SalvageOutcome Salvage(const std::string &source, sq2::PageSink &sink, ScratchSpace &scratch,
                       const SalvageOptions &options, SalvageReport &report);

} // namespace salvage
