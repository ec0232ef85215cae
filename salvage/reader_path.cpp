// The rows a reader reaches; see reader_path.h.
#include "reader_path.h"

#include <string>

#include "cursor.h"
#include "record.h"

namespace salvage {

namespace {

// A record a reader reads as a row of `columns` values although a writer
// would not have made it so (bytes after its last value, say): its header
// has columns + 1 offsets and each value lies within the record.
bool ReadsAsRow(std::string_view record, int columns) {
    constexpr uint32_t kNoLimit = 0xFFFFFFFFu;
    const auto *bytes = reinterpret_cast<const uint8_t *>(record.data());
    const uint32_t d = uint32_t(record.size()), w = sq2::record_detail::OffsetWidth(d);
    if (columns <= 0 || d < w || sq2::record_detail::OffsetAt(bytes, int(w)) != w * uint32_t(columns + 1)) return false;
    const sq2::LocalRecord rec(bytes, d, 0, d);
    for (int c = 0; c < columns; ++c) {
        const uint8_t *value = nullptr;
        uint32_t len = 0;
        if (rec.Column(c, kNoLimit, value, len) != sq2::kOk) return false;
    }
    return true;
}

} // namespace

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
        if (facts.keySize != sq2::kRowIdKeySize) return visit(row);
        // A chain that runs into another page is read as the reader reads
        // it; one that leaves the file or ends early leaves the row damaged.
        const bool inFile = pages.ChainInFile(facts);
        const bool whole = pages.RecordAt(at.page, at.offset, buffer, row.record);
        if (!inFile && facts.IsRow()) row.kind = RowKind::DamagedChain;
        else if (!inFile || !whole) row.record = {};
        else if (facts.IsRow())
            row.kind = columns == kAnyColumns || facts.columns == columns ? RowKind::Row : RowKind::OtherShape;
        else if (ReadsAsRow(row.record, columns)) {
            row.kind = RowKind::Row;
            row.columns = columns;
        } else {
            row.record = {};
        }
        return visit(row);
    });
}

} // namespace salvage
