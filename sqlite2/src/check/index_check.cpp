// The index pass; see index_check.h.
#include "index_check.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "cursor.h"
#include "index_key.h"
#include "lookup_batch.h"
#include "messages.h"
#include "record.h"
#include "row_id_key.h"
#include "row_key.h"

namespace sq2 {

namespace {

constexpr size_t kTableSlot = 1;
constexpr size_t kFirstIndexSlot = 2;

class IndexPass {
public:
    IndexPass(PageCache &cache, const Schema &schema, const std::function<bool(const std::string &)> &emit,
              const std::unordered_set<uint32_t> *walkedRoots, uint32_t lookupsPerBatch, TableShortcut *shortcut)
        : cache_(cache), schema_(schema), emit_(emit), walkedRoots_(walkedRoots), shortcut_(shortcut),
          batch_(lookupsPerBatch) {}
    Outcome Run();

private:
    Cursor &Slot(size_t i);
    Outcome CheckTable(const TableInfo &t);
    // Opens the table's cursor and its indices' (slot 1, slots 2 + j).
    Rc OpenCursors(const TableInfo &t);
    // True when every root the table's lookups open was walked by a b-tree
    // check that found nothing: then they may go in key order.
    bool SortedLookups(const TableInfo &t) const;
    // Looks up the keys of every row; `rows`: the rows met. Returns the
    // failure that ends the pass (a key that cannot be built, a damaged
    // table tree), kOk otherwise; `stopped` when the row sink asked to stop.
    Rc LookUpRows(const TableInfo &t, int64_t &rows, bool &stopped);
    // One row's key for each index: looked up at once, or queued in the
    // batch when `sorted`. Returns a key's failure.
    Rc LookUpRow(const TableInfo &t, const PayloadLoc &row, bool sorted, bool &stopped);
    // Looks up the batch in key order, then reports in row order. False when
    // the row sink asked to stop.
    bool Flush(const TableInfo &t);
    // Counts each index's entries against the table's rows.
    Outcome CountEntries(const TableInfo &t, int64_t rows);
    // Reports what a shortcut found.
    Outcome Report(const TableInfo &t, const TableAnswer &answer);
    // Walks the table's rows with the lookups' own cursor, in the order the
    // row-by-row lookups meet them, calling `each` on every row until it
    // gives the pass's outcome; then counts the rows against the entry
    // counts a shortcut gave.
    template <class EachRow>
    Outcome WalkRows(const TableInfo &t, const TableAnswer &answer, EachRow &&each);
    // Walks the table's rows and reports the places a shortcut named.
    Outcome ReportByPlace(const TableInfo &t, const TableAnswer &answer);
    // Walks the table's rows and looks up the keys a shortcut named.
    Outcome LookUpSome(const TableInfo &t, const TableAnswer &answer);
    // Counts the table's rows against the entry counts a shortcut gave.
    Outcome CompareCounts(const TableInfo &t, const TableAnswer &answer, int64_t rows);
    // Reports the misses of one row (named by place); false when the row
    // sink asked to stop. `before`: only index list positions below it.
    bool SayMissingAt(const TableInfo &t, const TableAnswer &answer, const CellPlace &place, int32_t rowId,
                      uint32_t before);
    bool SayMissing(const TableInfo &t, int32_t rowId, uint32_t j) {
        return Say("rowid " + std::to_string(rowId) + " missing from index " + IndexAt(t, j).name);
    }
    bool Say(const std::string &row) {
        if (!emit_(row)) {
            aborted_ = true;
            return false;
        }
        return true;
    }
    const IndexInfo &IndexAt(const TableInfo &t, size_t j) const { return schema_.Indices()[size_t(t.indices[j])]; }

    PageCache &cache_;
    const Schema &schema_;
    const std::function<bool(const std::string &)> &emit_;
    const std::unordered_set<uint32_t> *walkedRoots_;
    TableShortcut *shortcut_;
    std::vector<std::unique_ptr<Cursor>> slots_;
    ColumnValue value_; // the column value being keyed (its buffer is reused)
    std::string key_;   // the key being looked up (likewise)
    bool aborted_ = false;
    LookupBatch batch_;
};

bool IndexPass::SortedLookups(const TableInfo &t) const {
    if (!walkedRoots_ || !walkedRoots_->count(uint32_t(t.root))) return false;
    for (int id : t.indices) {
        int32_t root = schema_.Indices()[size_t(id)].root;
        if (root != 0 && !walkedRoots_->count(uint32_t(root))) return false;
    }
    return true;
}

bool IndexPass::Flush(const TableInfo &t) {
    for (uint32_t j = 0; j < t.indices.size(); ++j) batch_.SearchInKeyOrder(j, Slot(kFirstIndexSlot + j));
    const bool go = batch_.EachMissing([&](int32_t rowId, uint32_t j) { return SayMissing(t, rowId, j); });
    batch_.Clear();
    return go;
}

Cursor &IndexPass::Slot(size_t i) {
    while (slots_.size() <= i) slots_.push_back(std::make_unique<Cursor>(cache_));
    return *slots_[i];
}

Rc IndexPass::OpenCursors(const TableInfo &t) {
    if (t.root <= 0) return kInternal;
    Rc rc = Slot(kTableSlot).Open(uint32_t(t.root));
    if (rc != kOk) return rc;
    for (size_t j = 0; j < t.indices.size(); ++j) {
        const IndexInfo &ix = IndexAt(t, j);
        if (ix.root == 0) continue;
        if (ix.root < 0) return kInternal;
        rc = Slot(kFirstIndexSlot + j).Open(uint32_t(ix.root));
        if (rc != kOk) return rc;
    }
    return kOk;
}

Outcome IndexPass::CheckTable(const TableInfo &t) {
    if (Rc rc = OpenCursors(t); rc != kOk) return CheckFailure(rc);
    if (shortcut_ && shortcut_->Covers(t)) {
        const TableAnswer answer = shortcut_->Answer(t);
        if (answer.kind == TableAnswer::Kind::NothingFound) return Outcome::Ok();
        if (answer.kind == TableAnswer::Kind::Findings) return Report(t, answer);
        if (answer.kind == TableAnswer::Kind::MissingAt) return ReportByPlace(t, answer);
        if (answer.kind == TableAnswer::Kind::LookUpSome) return LookUpSome(t, answer);
    }
    int64_t rows = 0;
    bool stopped = false;
    const Rc rc = LookUpRows(t, rows, stopped);
    if (stopped) return Outcome::Ok();
    if (rc != kOk) return CheckFailure(rc);
    return CountEntries(t, rows);
}

Rc IndexPass::LookUpRows(const TableInfo &t, int64_t &rows, bool &stopped) {
    Cursor &table = Slot(kTableSlot);
    const bool sorted = SortedLookups(t);
    bool done = false;
    Rc rc = table.First(done);
    Rc keyFailure = kOk;
    while (rc == kOk && !done) {
        ++rows;
        keyFailure = LookUpRow(t, table.Current(), sorted, stopped);
        if (stopped) return kOk;
        if (keyFailure != kOk) break;
        if (batch_.Full() && !Flush(t)) {
            stopped = true;
            return kOk;
        }
        rc = table.Next(done);
    }
    // The rows before a key that cannot be built are reported first.
    if (!batch_.Empty() && !Flush(t)) {
        stopped = true;
        return kOk;
    }
    return keyFailure != kOk ? keyFailure : rc;
}

Rc IndexPass::LookUpRow(const TableInfo &t, const PayloadLoc &row, bool sorted, bool &stopped) {
    const int32_t rowId = RowIdOf(row);
    for (size_t j = 0; j < t.indices.size(); ++j) {
        const IndexInfo &ix = IndexAt(t, j);
        bool readable = true;
        Rc rc = BuildIndexKey(cache_, schema_.format, ix, t, row, rowId, value_, key_, readable);
        if (rc != kOk) return rc;
        const bool lookup = ix.root != 0 && readable;
        if (sorted) {
            batch_.Add(rowId, uint32_t(j), lookup ? &key_ : nullptr);
            continue;
        }
        if (!(lookup && Slot(kFirstIndexSlot + j).Search(key_)) && !SayMissing(t, rowId, uint32_t(j))) {
            stopped = true;
            return kOk;
        }
    }
    return kOk;
}

Outcome IndexPass::CountEntries(const TableInfo &t, int64_t rows) {
    for (size_t j = 0; j < t.indices.size(); ++j) {
        const IndexInfo &ix = IndexAt(t, j);
        if (ix.root == 0) continue;
        Cursor &index = Slot(kFirstIndexSlot + j);
        int64_t count = 0;
        bool done = false;
        Rc rc = index.First(done);
        while (rc == kOk && !done) {
            ++count;
            rc = index.Next(done);
        }
        if (rc != kOk) return CheckFailure(rc);
        if (count != rows && !Say("wrong # of entries in index " + ix.name)) return Outcome::Ok();
    }
    return Outcome::Ok();
}

Outcome IndexPass::Report(const TableInfo &t, const TableAnswer &answer) {
    for (const MissingRow &m : answer.missing)
        if (!SayMissing(t, m.rowId, m.position)) return Outcome::Ok();
    if (answer.failure != kOk) return CheckFailure(answer.failure);
    for (uint32_t j : answer.wrongCounts)
        if (!Say("wrong # of entries in index " + IndexAt(t, j).name)) return Outcome::Ok();
    return Outcome::Ok();
}

bool IndexPass::SayMissingAt(const TableInfo &t, const TableAnswer &answer, const CellPlace &place, int32_t rowId,
                             uint32_t before) {
    const auto &misses = answer.missingAt;
    auto it = std::lower_bound(misses.begin(), misses.end(), PlacedMiss{place, 0});
    for (; it != misses.end() && it->place == place && it->position < before; ++it)
        if (!SayMissing(t, rowId, it->position)) return false;
    return true;
}

template <class EachRow>
Outcome IndexPass::WalkRows(const TableInfo &t, const TableAnswer &answer, EachRow &&each) {
    Cursor &table = Slot(kTableSlot);
    int64_t rows = 0;
    bool done = false;
    Rc rc = table.First(done);
    while (rc == kOk && !done) {
        ++rows;
        if (std::optional<Outcome> end = each(table)) return *end;
        rc = table.Next(done);
    }
    if (rc != kOk) return CheckFailure(rc);
    return CompareCounts(t, answer, rows);
}

Outcome IndexPass::ReportByPlace(const TableInfo &t, const TableAnswer &answer) {
    return WalkRows(t, answer, [&](Cursor &table) -> std::optional<Outcome> {
        CellPlace place;
        table.CurrentPlace(place.page, place.offset);
        const int32_t rowId = table.CurrentRowId();
        const auto &failures = answer.failingAt;
        auto failure = std::lower_bound(failures.begin(), failures.end(), PlacedFailure{place, 0, kOk});
        const bool fails = failure != failures.end() && failure->place == place;
        if (!SayMissingAt(t, answer, place, rowId, fails ? failure->position : UINT32_MAX)) return Outcome::Ok();
        if (fails) return CheckFailure(failure->rc);
        return std::nullopt;
    });
}

Outcome IndexPass::LookUpSome(const TableInfo &t, const TableAnswer &answer) {
    // The lookups' own keys and searches, for the rows named.
    return WalkRows(t, answer, [&](Cursor &table) -> std::optional<Outcome> {
        const int32_t rowId = table.CurrentRowId();
        const uint32_t bucket = KeyBucket(RowIdKeyValue(rowId), answer.buckets);
        PayloadLoc row;
        bool located = false;
        for (size_t j = 0; j < t.indices.size(); ++j) {
            if (!answer.lookUp[j][bucket]) continue;
            if (!located) {
                row = table.Current();
                located = true;
            }
            const IndexInfo &ix = IndexAt(t, j);
            bool readable = true;
            const Rc keyRc = BuildIndexKey(cache_, schema_.format, ix, t, row, rowId, value_, key_, readable);
            if (keyRc != kOk) return CheckFailure(keyRc);
            const bool lookup = ix.root != 0 && readable;
            if (!(lookup && Slot(kFirstIndexSlot + j).Search(key_)) && !SayMissing(t, rowId, uint32_t(j)))
                return Outcome::Ok();
        }
        return std::nullopt;
    });
}

Outcome IndexPass::CompareCounts(const TableInfo &t, const TableAnswer &answer, int64_t rows) {
    for (uint32_t j = 0; j < t.indices.size(); ++j)
        if (IndexAt(t, j).root != 0 && answer.entryCounts[j] != uint64_t(rows) &&
            !Say("wrong # of entries in index " + IndexAt(t, j).name))
            return Outcome::Ok();
    return Outcome::Ok();
}

Outcome IndexPass::Run() {
    for (int id : schema_.RegistryOrder()) {
        const TableInfo &t = schema_.Tables()[size_t(id)];
        if (t.indices.empty()) continue;
        Outcome r = CheckTable(t);
        if (aborted_) return Outcome::Stopped();
        if (r.rc != kOk) return r;
    }
    return Outcome::Ok();
}

} // namespace

Outcome RunIndexPass(PageCache &cache, const Schema &schema, const std::function<bool(const std::string &)> &emit,
                     const std::unordered_set<uint32_t> *walkedRoots, uint32_t lookupsPerBatch,
                     TableShortcut *shortcut) {
    IndexPass pass(cache, schema, emit, walkedRoots, lookupsPerBatch, shortcut);
    return pass.Run();
}

} // namespace sq2
