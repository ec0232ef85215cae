// The index pass: for every table of the registry (hash order) that has
// indices, scan its rows; for every row and every index of the table's list
// build the index key from the row and look it up in the index; then count
// each index's entries against the table's rows.
//
//   table cursor (slot 1) --row--> key = fields(row) + BE32(rowid^0x80000000)
//        \--> index cursor (slot 2+j): Search(key) ? ok : "rowid %d missing from index %s"
//   after the scan: count(index) != rows -> "wrong # of entries in index %s"
//
// Cursors stay open until their slot is reused by the next table, as the
// reader's do (this decides which pages stay held in the page cache).
//
// Lookups in key order: the page cache's state changes answers only on
// damaged trees (a remembered failed parse, a zero frame left by a failed
// read, a parent link that is not the page's real parent). When the b-tree
// check found nothing and every root the pass opens is one of the roots it
// walked, every page the pass can reach parsed cleanly and has exactly one
// parent, so a lookup's answer depends on the bytes alone. The pass then
// collects the keys of a batch of rows (lookup_batch.h), looks them up
// sorted by index and key (neighbouring keys share their pages, which stay
// in the cache), and reports the rows missing from an index in row order,
// as the row-by-row lookups would.
//
// A shortcut may answer a table before any lookup (TableShortcut below:
// from fingerprints of the index entries, check/fast/fingerprint_pass.h).
// It never reports anything itself: it says "nothing found", or hands the
// table back to the lookups, or names the rows missing from the indices,
// which the pass then reports in its own words. Or it leaves the pass to
// walk the table's rows as the lookups would (for a table tree whose order
// of rows it cannot know: keys out of order, a page reached twice), and
// names the places of the rows that are missing, or the few rows that must
// be looked up (by their table key's bucket: KeyBucket), every other row
// being found; with each index's count of entries.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "lookup_batch.h"
#include "outcome.h"
#include "page_cache.h"
#include "schema.h"

namespace sq2 {

// A row missing from an index: the row's id and the position of the index
// in its table's index list.
struct MissingRow {
    int32_t rowId = 0;
    uint32_t position = 0;
};

// Keys fall into `buckets` buckets (a power of two) by their last four bytes,
// `tail` (big-endian), which in every key a row needs are its table key.
inline uint32_t KeyBucket(uint32_t tail, uint32_t buckets) {
    return uint32_t((uint64_t(tail) * 0x9E3779B97F4A7C15ull) >> 40) & (buckets - 1);
}

// Where a cell lies: its page and its offset in the page.
struct CellPlace {
    uint32_t page = 0;
    int offset = 0;
    bool operator<(const CellPlace &o) const { return page != o.page ? page < o.page : offset < o.offset; }
    bool operator==(const CellPlace &o) const = default;
};

// The row at a place is missing from the index at list position
// `position`.
struct PlacedMiss {
    CellPlace place;
    uint32_t position = 0;
    bool operator<(const PlacedMiss &o) const { return place == o.place ? position < o.position : place < o.place; }
};

// The row at a place has no key for the index at list position `position`: the
// statement fails with `rc` when the lookups come to it.
struct PlacedFailure {
    CellPlace place;
    uint32_t position = 0;
    Rc rc = kOk;
    bool operator<(const PlacedFailure &o) const { return place < o.place; }
};

// What a shortcut says about one table.
struct TableAnswer {
    enum class Kind {
        NothingFound, // no row missing, every count right
        Findings,     // as below
        MissingAt,    // as below
        LookUpSome,   // as below
        HandBack,     // the lookups answer the table
    } kind = Kind::HandBack;
    // Findings: the rows missing from the indices, in the order the row-by-row
    // lookups meet them; then the statement fails with `failure` (a row whose
    // key cannot be built), or, when that is kOk, the index list positions
    // whose entry count differs from the table's rows.
    std::vector<MissingRow> missing;
    Rc failure = kOk;
    std::vector<uint32_t> wrongCounts;
    // MissingAt: the rows at these places are missing (sorted), or fail (the
    // first one met ends the statement after its earlier indices' misses).
    std::vector<PlacedMiss> missingAt;
    std::vector<PlacedFailure> failingAt;
    // LookUpSome: a row's key for index list position j is looked up only
    // when the row's table key falls in a bucket where lookUp[j] holds
    // (`buckets` buckets); every other row's key is found. Every row's keys
    // can be built.
    uint32_t buckets = 1;
    std::vector<std::vector<bool>> lookUp;
    // MissingAt, LookUpSome: each index list position's count of entries
    // (unused where the index has no root).
    std::vector<uint64_t> entryCounts;
};

// A faster way to the answer for a table, tried after the table's cursors
// are open.
class TableShortcut {
public:
    virtual ~TableShortcut() = default;
    // True when it may answer `t` at all.
    virtual bool Covers(const TableInfo &t) const = 0;
    virtual TableAnswer Answer(const TableInfo &t) = 0;
};

// `emit` receives each finding row; returning false stops the pass (the
// outcome is then Outcome::Stopped()). A step that fails on the file's bytes fails
// the pass with CheckFailure's text.
// `walkedRoots`: the roots of a b-tree check that found nothing, or null;
// lookups in key order go in batches of at most `lookupsPerBatch`;
// `shortcut`: tried for every table it covers, or null.
Outcome RunIndexPass(PageCache &cache, const Schema &schema, const std::function<bool(const std::string &)> &emit,
                     const std::unordered_set<uint32_t> *walkedRoots, uint32_t lookupsPerBatch = kLookupsPerBatch,
                     TableShortcut *shortcut = nullptr);

} // namespace sq2
