// The lost-and-found table: rows that were read but have no certain place
// in a table of the copy. They wait in a scratch stream while the tables
// are written, and go into the copy last, as one table:
//
//   lost_and_found(page INTEGER, row_id INTEGER, possible_table TEXT,
//                  reason TEXT, columns INTEGER, c1, c2, ..., cN)
//
//   page, row_id    where the row was: its page in the source, its row id
//   possible_table  the table it may belong to (NULL: none can be named)
//   reason          why it is here
//   columns         how many values it has; c1 .. cN are its values, each
//                   with its stored bytes unchanged (NULL beyond them)
//
// Its own row ids are 1, 2, ... in the order the rows were met. The name is
// lost_and_found, or lost_and_found_2, _3, ... when the source already
// names something so.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "new_header.h"
#include "page_writer.h"
#include "scratch_file.h"

namespace salvage {

// The reason column's texts. Two of them are followed by an index's name, and
// a row outside every tree whose overflow chain is damaged gets both of
// its reasons: "page outside every tree, overflow chain damaged".
inline constexpr char kReasonOutsideEveryTree[] = "page outside every tree";
inline constexpr char kReasonFreelistPage[] = "freelist page";
inline constexpr char kReasonTableUnreadable[] = "its table's CREATE statement cannot be read";
inline constexpr char kReasonDamagedChain[] = "overflow chain damaged";
inline constexpr char kReasonRowIdSeen[] = "row id seen before";
inline constexpr char kReasonBreaksUnique[] = "breaks unique index ";          // and the index's name
inline constexpr char kReasonKeyTooLong[] = "index key longer than 1 MiB in "; // and the index's name

class LostAndFound {
public:
    explicit LostAndFound(ScratchSpace &scratch) : rows_(scratch) {}

    // Keeps a row: `record` is its stored record (of `columns` values),
    // `possibleTable` a stored name or nullopt.
    bool Add(uint32_t page, int32_t rowId, const std::optional<std::string> &possibleTable, std::string_view reason,
             std::string_view record, int columns);
    uint64_t Rows() const { return count_; }
    int MaxColumns() const { return maxColumns_; }

    // The CREATE TABLE statement of the table named `name` (as it is
    // stored in the schema table, with its 0x00).
    std::string CreateStatement(std::string_view name) const;
    // Writes the rows as the tree rooted at `root`. False on a failed write
    // or read.
    bool Write(sq2::PageWriter &pages, uint32_t root);

private:
    ScratchStream rows_;
    uint64_t count_ = 0;
    int maxColumns_ = 0;
};

} // namespace salvage
