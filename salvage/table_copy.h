// Copying one table: its rows from the source (those a reader of it
// reaches, the rest of its own tree, and pages outside every tree that
// belong to it for certain) into a new tree, and each of its indices
// rebuilt from the rows that stay. A cell is read once: the tree's walk
// passes over the cells the reader handed out, and pages outside every tree
// over the cells any reader handed out.
//
//   pass 1  read the rows; note the row ids' order; sort the keys of every
//           UNIQUE index (and the row ids, when they came out of order)
//           -> which rows repeat a row id or a unique key (row_choice.h)
//   pass 2  read the rows again: each row that stays goes to the table's
//           tree (in order as read, or through a sort when the order was
//           broken), its key of every index to that index's sorter; the
//           others go to the lost-and-found table
//   then    every index's tree from its sorted keys
//
// A row's stored bytes are copied unchanged under its own row id. Index
// keys are built as the format's writer of today builds them (file format
// 4), whatever format the source had.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lost_and_found.h"
#include "page_owners.h"
#include "progress.h"
#include "reach_marks.h"
#include "salvage_report.h"
#include "schema.h"
#include "scratch_file.h"
#include "source_pages.h"
#include "survey.h"

namespace salvage {

// How a table's rows are reached.
enum class RowWay {
    ReaderPath, // the engine's cursor from the table's root (reader_path.h)
    Tree,       // the survey's tree of the table, past where the reader stops
    Outside,    // pages outside every tree that are the table's for certain
};

// Where rows of the table are read from: the table's root for the reader,
// or a tree of the survey.
struct RowSource {
    Owner owner = kUnclaimed;
    uint32_t root = 0;
    RowWay way = RowWay::Tree;
};

struct IndexTarget {
    const sq2::IndexInfo *info = nullptr;
    uint32_t root = 0; // in the copy
    bool unique = false;
};

struct TableCopyPlan {
    const sq2::TableInfo *table = nullptr;
    std::optional<std::string> storedName; // the table's name as stored, for the lost-and-found table
    uint32_t root = 0;                     // in the copy
    std::vector<RowSource> sources;        // the reader's path first, then its own tree
    std::vector<IndexTarget> indices;
};

// What the copy of the tables shares.
struct CopyContext {
    SourcePages &pages;
    PageOwners &owners;
    const DamagedCells &damaged;
    const ReachMarks &reached; // the cells every reader handed out
    ReachMarks &handed;        // the cells this table's reader handed out (filled by the copy)
    Owner lastTable;           // the trees of the schema table and the tables: owners kSchemaTree .. lastTable
    sq2::PageWriter &writer;
    ScratchSpace &scratch;
    LostAndFound &lost;
    Progress &progress;
    size_t sortBudget;
};

// Copies the table; false when a write or a scratch file failed.
bool CopyTable(CopyContext &context, const TableCopyPlan &plan, TableReport &report);

} // namespace salvage
