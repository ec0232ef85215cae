// The rows a reader reaches; see reader_path.h.
#include "reader_path.h"

#include <string>

#include "cursor.h"

namespace salvage {

bool WalkReaderCells(SourcePages &pages, uint32_t root, ReachMarks &marks,
                     const std::function<bool(const ReaderCell &)> &visit) {
    sq2::Cursor cursor(pages.Cache());
    bool end = false;
    if (cursor.Open(root) != sq2::kOk || cursor.First(end) != sq2::kOk) return true;
    while (!end) {
        ReaderCell at;
        cursor.CurrentPlace(at.pgno, at.offset);
        at.cell = cursor.CurrentIndex();
        at.page = cursor.CurrentPageBytes();
        if (marks.Note(at.pgno, at.cell) && !visit(at)) return false;
        if (cursor.Next(end) != sq2::kOk) break;
    }
    return true;
}

bool WalkReaderPath(SourcePages &pages, uint32_t root, int columns, ReachMarks &marks,
                    const std::function<bool(const SourceRow &)> &visit) {
    std::string buffer;
    return WalkReaderCells(pages, root, marks, [&](const ReaderCell &at) {
        const CellFacts facts = pages.InspectAt(at.page, at.offset);
        SourceRow row;
        row.page = at.pgno;
        row.rowId = facts.rowId;
        row.columns = facts.columns;
        if (!facts.IsRow()) return visit(row);
        // A chain that runs into another page is read as the reader reads
        // it; one that leaves the file or ends early leaves the row damaged.
        const bool inFile = pages.ChainInFile(facts);
        const bool whole = pages.RecordAt(at.page, at.offset, buffer, row.record);
        if (!inFile) row.kind = RowKind::DamagedChain;
        else if (!whole) row.record = {};
        else row.kind = columns == kAnyColumns || facts.columns == columns ? RowKind::Row : RowKind::OtherShape;
        return visit(row);
    });
}

} // namespace salvage
