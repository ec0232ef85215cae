// Copying a table and rebuilding its indices; see table_copy.h.
#include "table_copy.h"

#include <functional>
#include <memory>
#include <unordered_map>

#include "key_sorter.h"
#include "new_tree.h"
#include "row_choice.h"
#include "row_id_key.h"
#include "row_key.h"
#include "reader_path.h"
#include "row_walk.h"

namespace salvage {

namespace {

// Rule number that RowChoice gets for the row ids. Each UNIQUE index j gets rule j + 1, so
// ReasonDropped reads rule 0 as a repeated row id and any other rule r as index r - 1.
constexpr int kRowIdRule = 0;
// What an index field can add to a value's stored bytes (a tag, a number's
// sortable text in place of a shorter text, a 0x00): a row's keys can pass
// kRowMax only when its record comes within this much a column of it.
constexpr size_t kFieldOverhead = 20;

// The kRowIdKeySize bytes built here are the table tree's key, and they also start every sort
// entry. That is why AddSortedRows can split an entry at exactly kRowIdKeySize.
std::string RowKeyOf(int32_t rowId) {
    uint8_t key[sq2::kRowIdKeySize];
    sq2::WriteRowIdKey(rowId, key);
    return std::string(reinterpret_cast<const char *>(key), sq2::kRowIdKeySize);
}

// State carried from one pass to the next: ChooseRows sets inOrder_, dropped_ and tooLarge_;
// WriteRows reads them, then fills rows_ and indexKeys_; WriteIndices drains indexKeys_. The
// passes are only valid in that order.
class TableCopy {
public:
    TableCopy(CopyContext &context, const TableCopyPlan &plan, TableReport &report)
        : c_(context), plan_(plan), report_(report), columns_(int(plan.table->columns.size())) {}

    // Each step runs only if the one before returned true. WriteRows needs the choice ChooseRows
    // made, and WriteIndices needs the sorters WriteRows filled.
    bool Run() { return ChooseRows() && WriteRows() && WriteIndices(); }

private:
    using Visit = std::function<bool(const SourceRow &, const RowSource &)>;

    // Every pass walks the same sources in the same order. So the count of Row cells names the
    // same row in each pass. A reader source first clears c_.handed and refills it, so a later
    // Tree source skips the cells that reader handed out. Outside sources skip every cell in
    // c_.reached.
    bool ForEachRow(const Visit &visit) {
        for (const RowSource &source : plan_.sources) {
            auto one = [&](const SourceRow &row) { return visit(row, source); };
            bool done = true;
            if (source.way == RowWay::ReaderPath) {
                c_.handed.Clear();
                done = WalkReaderPath(c_.pages, source.root, columns_, c_.handed, one);
            } else {
                const ReachMarks &handed = source.way == RowWay::Tree ? c_.handed : c_.reached;
                done = WalkRows(c_.pages, c_.owners, source.owner, source.root, columns_, c_.damaged, &handed, one);
            }
            if (!done) return false;
        }
        return true;
    }

    // The row's whole record is wrapped as a local record with no overflow part. The key is built
    // by PageRowKey in the newest file format. ChooseRows treats any result other than kOk as a
    // key too large for the index.
    sq2::Rc KeyOf(const IndexTarget &index, const SourceRow &row, std::string_view &key) {
        const auto *bytes = reinterpret_cast<const uint8_t *>(row.record.data());
        const uint32_t size = uint32_t(row.record.size());
        const sq2::PageRow pageRow{true, sq2::LocalRecord(bytes, size, 0, size), row.rowId};
        bool readable = true;
        return sq2::PageRowKey(c_.pages.Cache(), sq2::kNewestFileFormat, *index.info, *plan_.table, pageRow, keys_, key,
                               readable);
    }

    // A NULL in an indexed column: such keys never clash in a UNIQUE index.
    bool HasNull(const IndexTarget &index, const SourceRow &row) const {
        // The table's integer key column is skipped. A column counts as NULL only when Column
        // succeeds and gives no value pointer.
        const auto *bytes = reinterpret_cast<const uint8_t *>(row.record.data());
        const uint32_t size = uint32_t(row.record.size());
        const sq2::LocalRecord record(bytes, size, 0, size);
        for (int column : index.info->columns) {
            if (column == plan_.table->integerKey) continue;
            const uint8_t *value = nullptr;
            uint32_t len = 0;
            if (record.Column(column, size, value, len) == sq2::kOk && value == nullptr) return true;
        }
        return false;
    }

    // Divides the sort budget evenly among the sorters; zero sorters is treated as one. Example: a
    // budget of 90 split over 3 sorters gives 30 each.
    size_t ShareOfBudget(size_t sorters) const { return c_.sortBudget / (sorters == 0 ? 1 : sorters); }

    // Pass 1: the rows that stay.
    bool ChooseRows() {
        // In pass 1 only UNIQUE indices get a sorter; the slots of the other indices stay null.
        size_t unique = 0;
        for (const IndexTarget &index : plan_.indices) unique += index.unique ? 1 : 0;
        std::vector<std::unique_ptr<KeySorter>> uniqueKeys(plan_.indices.size());
        for (size_t j = 0; j < plan_.indices.size(); ++j)
            if (plan_.indices[j].unique) uniqueKeys[j] = std::make_unique<KeySorter>(c_.scratch, ShareOfBudget(unique));
        uint64_t number = 0;
        // Starts below every 32-bit row id, so the first row never breaks the order. An equal row
        // id also breaks it: for ids 1, 3, 3, the second 3 is <= 3 and sets inOrder_ false.
        int64_t last = int64_t(INT32_MIN) - 1;
        std::string entry;
        const bool read = ForEachRow([&](const SourceRow &row, const RowSource &) {
            c_.progress.Done(1);
            // Cells that are not rows get no number. Pass 2 numbers only after its non-row cases
            // too, so the numbers of the two passes agree.
            if (row.kind != RowKind::Row) return true;
            ++number;
            if (row.rowId <= last) inOrder_ = false;
            last = std::max<int64_t>(last, row.rowId);
            // A rough upper bound on the key's size: the record plus 20 bytes for each column plus
            // the row id key. Example: a 3-column row adds 60 + kRowIdKeySize bytes. Only rows
            // over kRowMax by this bound have their keys built for non-unique indices in pass 1.
            const bool mayBeLarge =
                row.record.size() + kFieldOverhead * size_t(columns_) + sq2::kRowIdKeySize > size_t(sq2::kRowMax);
            for (size_t j = 0; j < plan_.indices.size(); ++j) {
                if (!uniqueKeys[j] && !mayBeLarge) continue;
                std::string_view key;
                // emplace keeps only the first index whose key failed, so the lost row's reason
                // names that index. The row also stays out of every uniqueness sort.
                if (KeyOf(plan_.indices[j], row, key) != sq2::kOk) {
                    tooLarge_.emplace(number, j);
                    continue;
                }
                // Keys with a NULL never clash, so they take no part in the UNIQUE rule.
                if (!uniqueKeys[j] || HasNull(plan_.indices[j], row)) continue;
                // The key's trailing row id is cut off, so two rows with the same values share a
                // prefix. The row's number is then appended so RowChoice can tell which rows share
                // it.
                entry.assign(key.substr(0, key.size() - sq2::kRowIdKeySize));
                RowChoice::AppendNumber(number, entry);
                if (!uniqueKeys[j]->Add(entry)) return false;
            }
            return true;
        });
        if (!read) return false;
        RowChoice choice;
        // Row ids read strictly rising cannot repeat. So a row id rule, with its extra read, is
        // needed only when the order broke.
        if (!inOrder_ && !AddRowIds(choice)) return false;
        for (size_t j = 0; j < plan_.indices.size(); ++j)
            if (uniqueKeys[j] && !choice.AddRule(int(j) + 1, *uniqueKeys[j])) return false;
        choice.Decide();
        dropped_ = choice.Dropped();
        return true;
    }

    // The rule of the row ids, when they did not come in order.
    bool AddRowIds(RowChoice &choice) {
        // A third read of the sources. Its single sorter gets the whole budget. Rows already in
        // tooLarge_ are left out; pass 2 loses them anyway, so they claim no row id.
        KeySorter rowIds(c_.scratch, c_.sortBudget);
        uint64_t number = 0;
        std::string entry;
        const bool read = ForEachRow([&](const SourceRow &row, const RowSource &) {
            if (row.kind != RowKind::Row) return true;
            ++number;
            if (tooLarge_.count(number) != 0) return true;
            entry = RowKeyOf(row.rowId);
            RowChoice::AppendNumber(number, entry);
            return rowIds.Add(entry);
        });
        return read && choice.AddRule(kRowIdRule, rowIds);
    }

    std::string IndexName(size_t j) const { return plan_.indices[j].info->name; }

    // Only called for numbers that are in tooLarge_ or dropped_; otherwise dropped_.at would
    // throw. The too-large reason is checked first.
    std::string ReasonDropped(uint64_t number) const {
        const auto large = tooLarge_.find(number);
        if (large != tooLarge_.end()) return kReasonKeyTooLong + IndexName(large->second);
        const int rule = dropped_.at(number);
        if (rule == kRowIdRule) return kReasonRowIdSeen;
        return kReasonBreaksUnique + IndexName(size_t(rule - 1));
    }

    // The result of Add becomes the walk's go-on flag, so a failed write to the lost-and-found
    // table stops the copy.
    bool Lose(const SourceRow &row, const std::string &reason) {
        ++report_.rowsToLostAndFound;
        return c_.lost.Add(row.page, row.rowId, plan_.storedName, reason, row.record, row.columns);
    }

    // Pass 2: the rows that stay into the table's tree, their keys into the
    // indices' sorters.
    bool WriteRows() {
        sq2::TreeBuilder tree(c_.writer, plan_.root);
        // When the order broke, one more sorter holds the rows themselves. It shares the budget
        // with the index sorters.
        const size_t sorters = plan_.indices.size() + (inOrder_ ? 0 : 1);
        if (!inOrder_) rows_ = std::make_unique<KeySorter>(c_.scratch, ShareOfBudget(sorters));
        for (size_t j = 0; j < plan_.indices.size(); ++j)
            indexKeys_.push_back(std::make_unique<KeySorter>(c_.scratch, ShareOfBudget(sorters)));
        uint64_t number = 0;
        std::string entry;
        const bool read = ForEachRow([&](const SourceRow &row, const RowSource &source) {
            // Each row read in pass 2 counts as 1 + the number of indices, one per key it may
            // produce.
            c_.progress.Done(1 + plan_.indices.size());
            // What a reader reaches on another table's pages that is not a
            // row of this one is that table's.
            if (row.kind != RowKind::Row && source.way == RowWay::ReaderPath && OnOtherTable(row.page)) return true;
            if (row.kind == RowKind::Unreadable) {
                ++report_.rowsUnreadable;
                return true;
            }
            if (row.kind == RowKind::OtherShape)
                return Lose(row,
                            "has " + std::to_string(row.columns) + " columns, the table " + std::to_string(columns_));
            if (row.kind == RowKind::DamagedChain) return Lose(row, kReasonDamagedChain);
            ++number;
            // The row's number matches its number from pass 1, so dropped_ and tooLarge_ name the
            // same row.
            if (dropped_.count(number) != 0 || tooLarge_.count(number) != 0) return Lose(row, ReasonDropped(number));
            ++report_.rowsSalvaged;
            if (source.way == RowWay::ReaderPath) ++report_.rowsFromReaderPath;
            if (source.way == RowWay::Outside) ++report_.rowsFromOutsidePages;
            entry = RowKeyOf(row.rowId);
            // Rows read in order go straight into the tree. Otherwise row id key plus record go to
            // the sorter, and AddSortedRows feeds the tree in the sorter's order.
            if (inOrder_) {
                if (!tree.Add(reinterpret_cast<const uint8_t *>(entry.data()), sq2::kRowIdKeySize,
                              reinterpret_cast<const uint8_t *>(row.record.data()), uint32_t(row.record.size())))
                    return false;
            } else if (!rows_->Add(entry.append(row.record))) {
                return false;
            }
            for (size_t j = 0; j < plan_.indices.size(); ++j) {
                std::string_view key;
                // Here a key that cannot be built stops the whole copy, as does a sorter that
                // fails.
                if (KeyOf(plan_.indices[j], row, key) != sq2::kOk || !indexKeys_[j]->Add(key)) return false;
            }
            return true;
        });
        if (!read || (!inOrder_ && !AddSortedRows(tree))) return false;
        return tree.Finish();
    }

    // This table's owner is taken from the first source. Owners from kSchemaTree to lastTable are
    // the trees of the schema and of the tables.
    bool OnOtherTable(uint32_t pgno) const {
        const Owner owner = c_.owners.Of(pgno);
        return owner >= kSchemaTree && owner <= c_.lastTable && owner != plan_.sources.front().owner;
    }

    // Each entry is split back into the row id key and the record. Failed is checked after Next
    // runs out, so a read error is told apart from the end of the entries.
    bool AddSortedRows(sq2::TreeBuilder &tree) {
        if (!rows_->Finish()) return false;
        std::string_view e;
        while (rows_->Next(e))
            if (!tree.Add(reinterpret_cast<const uint8_t *>(e.data()), sq2::kRowIdKeySize,
                          reinterpret_cast<const uint8_t *>(e.data()) + sq2::kRowIdKeySize,
                          uint32_t(e.size() - sq2::kRowIdKeySize)))
                return false;
        return !rows_->Failed();
    }

    // Index entries carry a key and no data. Each sorter is freed once its tree is finished,
    // before the next index is built.
    bool WriteIndices() {
        for (size_t j = 0; j < plan_.indices.size(); ++j) {
            KeySorter &keys = *indexKeys_[j];
            if (!keys.Finish()) return false;
            sq2::TreeBuilder tree(c_.writer, plan_.indices[j].root);
            std::string_view key;
            while (keys.Next(key))
                if (!tree.Add(reinterpret_cast<const uint8_t *>(key.data()), uint32_t(key.size()), nullptr, 0))
                    return false;
            if (keys.Failed() || !tree.Finish()) return false;
            ++report_.indicesRebuilt;
            indexKeys_[j].reset();
        }
        return true;
    }

    CopyContext &c_;
    const TableCopyPlan &plan_;
    TableReport &report_;
    const int columns_;
    bool inOrder_ = true;
    // Row number (counting Row cells only, from 1) to the rule that dropped it.
    std::unordered_map<uint64_t, int> dropped_;
    // The value is the index whose key failed.
    std::unordered_map<uint64_t, size_t> tooLarge_; // rows whose key of an index would pass kRowMax
    std::unique_ptr<KeySorter> rows_;
    std::vector<std::unique_ptr<KeySorter>> indexKeys_;
    sq2::RowKeyScratch keys_;
};

} // namespace

// The TableCopy lives only for this one call; its sorters and choices are gone when it returns.
bool CopyTable(CopyContext &context, const TableCopyPlan &plan, TableReport &report) {
    return TableCopy(context, plan, report).Run();
}

} // namespace salvage
