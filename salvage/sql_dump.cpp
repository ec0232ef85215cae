// Writing the SQL text of a copy; see sql_dump.h.
#include "sql_dump.h"

#include <memory>
#include <vector>

#include "cursor.h"
#include "database.h"
#include "master_walk.h"
#include "record.h"
#include "schema.h"
#include "sql_statements.h"
#include "sql_text.h"

namespace salvage {

namespace {

// Buffered text is written out once it reaches 1 MiB. The check runs after each whole row, so the
// buffer can pass this size by one row.
constexpr size_t kFlushAt = size_t(1) << 20;
constexpr uint32_t kNoLimit = 0xFFFFFFFFu;
// Names SQLite 3 gives the row id, the first one no column has is used.
constexpr const char *kRowIdNames[] = {"rowid", "_rowid_", "oid"};

// One row of the master table. The root page number is parsed from its text with LoaderAtoi.
struct SchemaRow {
    std::string type, name, sql;
    int32_t root = 0;
};

class Dump {
public:
    Dump(sq2::Database &pages, const sq2::Schema &schema, NewFile &out) : pages_(pages), schema_(schema), out_(out) {}

    // The order is: all master rows read first, then each table's CREATE followed by its INSERTs,
    // then every other statement, so indices, views and triggers come after the data. A failing
    // table stops the dump, while a non-table statement without a SQLite 3 form only becomes a
    // comment.
    bool Run() {
        if (!ReadSchema()) return false;
        Put("-- SQL text of a database salvaged by tarno-dbsalvage, for SQLite 3\nBEGIN TRANSACTION;\n");
        for (const SchemaRow &row : rows_)
            if (row.type == "table" && !Table(row)) return false;
        for (const SchemaRow &row : rows_)
            if (row.type != "table" && !row.sql.empty()) Statement(row.sql);
        Put("COMMIT;\n");
        // The last Flush writes what is left, and its result is Run's result.
        return Flush();
    }

    uint64_t Converted() const { return converted_; }

private:
    bool ReadSchema() {
        sq2::Cursor cursor(pages_.Cache());
        // Every master row is collected before any text is put; the callback returns true so that
        // the walk goes on.
        const sq2::Rc rc = sq2::WalkMaster(pages_.Cache(), cursor, true, [&](const sq2::MasterRow &r) {
            rows_.push_back({std::string(sq2::CString(r.type)), std::string(sq2::CString(r.name)),
                             std::string(sq2::CString(r.sql)), sq2::LoaderAtoi(sq2::CString(r.rootPage))});
            return true;
        });
        return rc == sq2::kOk;
    }

    void Put(std::string_view text) { text_.append(text); }
    bool Flush() {
        const bool ok = out_.Append(text_.data(), text_.size());
        // The buffer is cleared even when Append fails.
        text_.clear();
        return ok;
    }

    // A statement, or a comment when SQLite 3 has no form for it.
    bool Statement(const std::string &sql) {
        std::string why;
        const std::string statement = StatementForSqlite3(sql, why);
        if (!statement.empty()) {
            Put(statement);
            Put(";\n");
            return true;
        }
        Put("-- not for SQLite 3 (" + why + "):\n");
        std::string utf8;
        AppendUtf8(utf8, sql);
        size_t start = 0;
        // Each line of the stored text gets its own "--", so a statement over several lines leaves
        // no uncommented text. "\r\n" yields an empty comment line: "a\r\nb" gives "-- a", "-- ",
        // "-- b".
        for (size_t end; (end = utf8.find_first_of("\r\n", start)) != std::string::npos; start = end + 1)
            Put("-- " + utf8.substr(start, end - start) + "\n");
        Put("-- " + utf8.substr(start) + "\n");
        return false;
    }

    bool Table(const SchemaRow &row) {
        // A table whose CREATE became a comment gets no INSERTs, and this is not counted as a
        // failure.
        if (!Statement(row.sql)) return true; // no table: its rows could not go in
        const int id = schema_.FindTable(row.name);
        // A table named in the master rows but not found in the loaded schema is skipped.
        if (id < 0) return true;
        const sq2::TableInfo &table = schema_.Tables()[size_t(id)];
        std::string head = "INSERT INTO " + NameForSqlite3(table.name) + "(";
        const char *rowIdName = RowIdName(table);
        if (rowIdName) head += std::string(rowIdName) + ",";
        for (size_t c = 0; c < table.columns.size(); ++c)
            head += (c ? "," : "") + NameForSqlite3(table.columns[c].name);
        head += ") VALUES(";
        return Rows(table, head, rowIdName != nullptr);
    }

    // The first name of rowid, _rowid_, oid that no column matches without regard to case is used:
    // a column "RowId" leads to "_rowid_". When all three are taken, rows are written without
    // their row id.
    static const char *RowIdName(const sq2::TableInfo &table) {
        for (const char *name : kRowIdNames) {
            bool taken = false;
            for (const sq2::sql::ColumnDef &c : table.columns) taken = taken || sq2::sql::EqualsNoCase(c.name, name);
            if (!taken) return name;
        }
        return nullptr;
    }

    bool Rows(const sq2::TableInfo &table, const std::string &head, bool withRowId) {
        sq2::Cursor cursor(pages_.Cache());
        bool end = false;
        // The cursor walks the table's tree from its root; if opening it or moving to the first
        // entry fails, the whole dump fails.
        if (cursor.Open(uint32_t(table.root)) != sq2::kOk || cursor.First(end) != sq2::kOk) return false;
        sq2::ColumnValue value;
        while (!end) {
            const sq2::PayloadLoc loc = cursor.Current();
            const int32_t rowId = sq2::RowIdOf(loc);
            Put(head);
            if (withRowId) Put(std::to_string(rowId) + ",");
            sq2::PayloadReader reader(pages_.Cache(), loc);
            for (size_t c = 0; c < table.columns.size(); ++c) {
                if (c > 0) Put(",");
                // The integer-key column is written as the row id rather than decoded from the
                // record.
                if (int(c) == table.integerKey) {
                    Put(std::to_string(rowId));
                    continue;
                }
                // A column that fails to decode, or is not readable, ends the whole dump.
                if (sq2::DecodeColumn(reader, loc, int(c), kNoLimit, value) != sq2::kOk || !value.readable)
                    return false;
                Value(value, !table.columns[c].textClass);
            }
            Put(");\n");
            if (text_.size() >= kFlushAt && !Flush()) return false;
            if (cursor.Next(end) != sq2::kOk) return false;
        }
        return true;
    }

    // A value as SQLite 2 reads it: the stored bytes up to the first 0x00.
    void Value(const sq2::ColumnValue &value, bool numeric) {
        if (value.isNull) return Put("NULL");
        std::string_view text(reinterpret_cast<const char *>(value.bytes.data()), value.bytes.size());
        // With no 0x00 byte, find gives npos and substr keeps the whole text.
        text = text.substr(0, text.find('\0'));
        if (numeric && IsPlainNumber(text)) return Put(text);
        // A quoted value is counted when AppendQuotedText reports that some of its bytes had to be
        // read as Windows-1252.
        if (AppendQuotedText(text_, text)) ++converted_;
    }

    sq2::Database &pages_;
    const sq2::Schema &schema_;
    NewFile &out_;
    std::vector<SchemaRow> rows_;
    std::string text_;
    uint64_t converted_ = 0;
};

} // namespace

bool WriteSqlDump(const std::string &database, NewFile &out, uint64_t &valuesConverted, std::string &error) {
    sq2::Outcome opened;
    const std::unique_ptr<sq2::Database> pages = sq2::Database::OpenForReading(database, opened);
    // A null database and a failed outcome are reported the same way.
    if (!pages || opened.rc != sq2::kOk) {
        error = "the new database cannot be read";
        return false;
    }
    Dump dump(*pages, *pages->LoadedSchema(), out);
    const bool ok = dump.Run();
    // The count is handed back even when Run stopped partway.
    valuesConverted = dump.Converted();
    // The output's own error is preferred when it has one; otherwise the failure is put down to
    // reading the copy.
    if (!ok) error = out.Error().empty() ? "the new database cannot be read" : out.Error();
    return ok;
}

} // namespace salvage
