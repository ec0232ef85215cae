// Support for the salvage's tests; see salvage_test_support.h.
#include "salvage_test_support.h"

#include <fstream>

#include "cursor.h"
#include "database.h"
#include "engine_answer.h"
#include "file_bytes.h"
#include "json_reader.h"
#include "record.h"
#include "sqlite.h"

namespace fs = std::filesystem;

namespace salvagetest {

namespace {

// The row at the cursor when it is a row of the table's shape.
bool RowAt(sq2::PageCache &cache, const sq2::PayloadLoc &loc, size_t columns, Row &row, std::string *record) {
    // A cell whose key is not 4 bytes is not a table row, so it is rejected before any of its
    // payload is read.
    if (loc.keySize != 4) return false;
    row.rowId = sq2::RowIdOf(loc);
    row.values.clear();
    sq2::PayloadReader reader(cache, loc);
    // The record must be long enough to hold its first header offset. That offset must equal w
    // times (columns + 1), so the header has one offset per column plus its own. For example, with
    // width 2 and three columns the first offset must be 8; otherwise the cell counts as another
    // shape.
    const uint32_t w = sq2::record_detail::OffsetWidth(loc.dataSize);
    uint8_t first[3] = {};
    if (loc.dataSize < w || !reader.Read(loc.keySize, w, first)) return false;
    if (sq2::record_detail::OffsetAt(first, int(w)) != w * (columns + 1)) return false;
    for (size_t c = 0; c < columns; ++c) {
        sq2::ColumnValue v;
        // One column that fails to decode, or decodes but is not readable, drops the whole row,
        // not just that value.
        if (sq2::DecodeColumn(reader, loc, int(c), 0xFFFFFFFFu, v) != sq2::kOk || !v.readable) return false;
        // A NULL becomes nullopt; every other value keeps its stored bytes as they are, whatever
        // its type.
        row.values.push_back(v.isNull ? Value() : Value(std::string(v.bytes.begin(), v.bytes.end())));
    }
    // The whole record is copied only when the caller asks for it. The read starts after the key,
    // and a failed read drops the row even though its values decoded.
    if (record) {
        record->resize(loc.dataSize);
        if (!reader.Read(loc.keySize, loc.dataSize, reinterpret_cast<uint8_t *>(record->data()))) return false;
    }
    return true;
}

// The file's pages as the engine reads them, under its shared lock; null when they
// cannot be had.
std::unique_ptr<sq2::Database> OpenPages(const std::string &path) {
    // The Outcome is discarded, so callers only learn whether the file opened.
    sq2::Outcome out;
    return sq2::Database::OpenForReading(path, out);
}

// The tables the engine's schema loader registers (none when it fails).
std::vector<sq2::TableInfo> Tables(const sq2::Database &file) {
    // With no loaded schema the list is empty. Views and sqlite_master are left out, so only
    // stored tables are walked.
    if (!file.LoadedSchema()) return {};
    std::vector<sq2::TableInfo> tables;
    for (const sq2::TableInfo &t : file.LoadedSchema()->Tables())
        if (!t.isView && t.name != "sqlite_master") tables.push_back(t);
    return tables;
}

} // namespace

// The copy and the scratch files live in memory. The copy's bytes are moved out of the sink only
// after Salvage has returned.
MemoryRun SalvageInMemory(const std::string &source, bool includeFree, size_t sortBudget) {
    MemoryRun run;
    sq2::MemoryPages sink;
    auto scratch = salvage::ScratchInMemory();
    salvage::SalvageOptions options;
    options.includeFree = includeFree;
    options.sortBudget = sortBudget;
    run.outcome = salvage::Salvage(source, sink, *scratch, options, run.report);
    run.copy = std::move(sink.bytes);
    return run;
}

void WriteFile(const std::string &path, const std::string &bytes) { testkit::WriteFileBytes(path, bytes); }

// A file that cannot be read comes back as an empty string, the same as an empty file.
std::string ReadFile(const std::string &path) { return testkit::ReadFileBytes(path).value_or(""); }

std::vector<std::string> CheckRows(const std::string &path) {
    const testkit::EngineAnswer answer = testkit::AnswerOf(path);
    std::vector<std::string> rows;
    if (!answer.opened) {
        rows.push_back("open failed: " + answer.openError.value_or(""));
        return rows;
    }
    // Only the first column of each answer row is kept, and a row with no columns gives "".
    for (const testkit::AnswerRow &r : answer.rows) rows.push_back(r.values.empty() ? "" : r.values[0].value_or(""));
    // code is optional, so an unset code also differs from 0 and gives "exec -1: ...".
    if (answer.code != 0)
        rows.push_back("exec " + std::to_string(answer.code.value_or(-1)) + ": " + answer.execError.value_or(""));
    return rows;
}

EngineTables ReadThroughEngine(const std::string &path) {
    EngineTables out;
    const std::unique_ptr<sq2::Database> file = OpenPages(path);
    // An unopenable file gives readable false and empty maps.
    if (!file) return out;
    out.readable = true;
    for (const sq2::TableInfo &t : Tables(*file)) {
        // Indexing creates both entries, so every registered table appears with its shape even
        // when its cursor cannot be opened.
        std::vector<Row> &rows = out.tables[t.name];
        TableShape &shape = out.shapes[t.name];
        for (const auto &c : t.columns) shape.columns.push_back(c.name);
        shape.integerKey = t.integerKey;
        sq2::Cursor cursor(file->Cache());
        bool end = false;
        // When the root cannot be opened or positioned, the table stays empty and the next table
        // is walked.
        if (cursor.Open(uint32_t(t.root)) != sq2::kOk || cursor.First(end) != sq2::kOk) continue;
        while (!end) {
            Row row;
            if (RowAt(file->Cache(), cursor.Current(), t.columns.size(), row, nullptr)) rows.push_back(row);
            else ++out.otherCells[t.name];
            // A failing step ends this table's walk and keeps the rows read so far.
            if (cursor.Next(end) != sq2::kOk) break;
        }
    }
    return out;
}

// This is the same cursor walk as ReadThroughEngine, but it keeps each row's raw record and drops
// cells of another shape without counting them.
std::map<std::string, std::vector<std::pair<int32_t, std::string>>> RecordsThroughEngine(const std::string &path) {
    std::map<std::string, std::vector<std::pair<int32_t, std::string>>> out;
    const std::unique_ptr<sq2::Database> file = OpenPages(path);
    if (!file) return out;
    for (const sq2::TableInfo &t : Tables(*file)) {
        auto &rows = out[t.name];
        sq2::Cursor cursor(file->Cache());
        bool end = false;
        if (cursor.Open(uint32_t(t.root)) != sq2::kOk || cursor.First(end) != sq2::kOk) continue;
        while (!end) {
            Row row;
            std::string record;
            if (RowAt(file->Cache(), cursor.Current(), t.columns.size(), row, &record))
                rows.emplace_back(row.rowId, record);
            if (cursor.Next(end) != sq2::kOk) break;
        }
    }
    return out;
}

std::set<std::pair<int32_t, std::string>> CellsOnAnyPage(const std::string &path) {
    std::set<std::pair<int32_t, std::string>> cells;
    const std::unique_ptr<sq2::Database> file = OpenPages(path);
    if (!file) return cells;
    uint8_t page[sq2::kPageSize + sq2::kPagePad] = {};
    // In both byte orders: a magic integer written the wrong way round does
    // not change what the pages hold.
    for (bool big : {false, true}) {
        sq2::ByteOrder order;
        order.big = big;
        // The cache is given the same byte order so that a PayloadReader follows overflow pages
        // the way this pass parses them.
        file->Cache().SetByteOrder(order);
        // Page 1 is not scanned, and a page that cannot be read is skipped.
        for (uint32_t pgno = 2; pgno <= file->Source().PageCount(); ++pgno) {
            if (file->Source().Read(pgno, page) != sq2::kOk) continue;
            uint16_t offsets[sq2::kMaxCells];
            int count = 0;
            sq2::ParsePage(page, order, offsets, count);
            for (int i = 0; i < count; ++i) {
                const sq2::PayloadLoc loc = sq2::PayloadAt(page, offsets[i], order);
                if (loc.keySize != 4) continue;
                std::string record(loc.dataSize, '\0');
                sq2::PayloadReader reader(file->Cache(), loc);
                // A cell whose payload cannot be read in full is dropped. The set merges identical
                // pairs found on several pages or in both byte orders.
                if (reader.Read(4, loc.dataSize, reinterpret_cast<uint8_t *>(record.data())))
                    cells.emplace(sq2::RowIdOf(loc), record);
            }
        }
    }
    return cells;
}

std::string CorpusDir() {
    std::error_code ec;
    // Passing the error_code keeps a missing or inaccessible corpus from throwing; it just gives
    // "".
    return fs::is_directory(TARNO_CORPUS_DIR, ec) ? std::string(TARNO_CORPUS_DIR) : std::string();
}

std::vector<std::string> CorpusFiles(const std::set<int> &categories) {
    std::vector<std::string> files;
    if (CorpusDir().empty()) return files;
    std::ifstream manifest(CorpusDir() + "/expected.jsonl");
    std::string line, error;
    while (std::getline(manifest, line)) {
        const std::optional<JsonValue> v = ParseJson(line, error);
        // The manifest has one JSON object per line. A line that does not parse, or whose size is
        // null, is skipped.
        if (!v || (*v)["size"].kind == JsonValue::Kind::Null) continue;
        if (categories.count(int((*v)["category"].Integer())) != 0) files.push_back((*v)["file"].Bytes());
    }
    return files;
}

} // namespace salvagetest
