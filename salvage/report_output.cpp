// Printing a salvage's report; see report_output.h.
//
// Text (each table of the copy, the lost-and-found table, what was not
// copied, the SQL text, then the engine's check of the source):
//
//   tarno-dbsalvage: orders.db -> orders-copy.db
//     table t1: 70 rows salvaged, 0 pages unreadable, 0 rows unreadable, 0 rows to lost_and_found, 1 index rebuilt
//     table t2: 40 rows salvaged (9 from pages outside every tree), 1 page unreadable, ...
//       rows of t2: 25 on a reader's path, 6 past where a reader stops, 9 only on pages outside every tree
//     lost_and_found: 2 rows (2 from pages outside every tree)
//   check of orders.db: findings
//     *** in database main ***
//     Page 26 is never used
//     rowid 21 missing from index t1_name
#include "report_output.h"

#include "json_text.h"
#include "printable.h"

namespace salvage {

namespace {

// Builds the table's summary line. A second, indented line is added when not every salvaged row
// was on a reader's path, and it splits the rows by where they were found. Names pass through
// PrintableText, and CountText picks the singular or plural word.
std::string TableLine(const TableReport &t) {
    std::string line =
        "  table " + PrintableText(t.name) + ": " + CountText(t.rowsSalvaged, "row", "rows") + " salvaged";
    // The note in parentheses appears only for a nonzero count, so a table whose rows all lie in
    // its own tree gets none, as t1 does in the example above.
    if (t.rowsFromOutsidePages > 0)
        line += " (" + std::to_string(t.rowsFromOutsidePages) + " from pages outside every tree)";
    line += ", " + CountText(t.pagesUnreadable, "page", "pages") + " unreadable, " +
            CountText(t.rowsUnreadable, "row", "rows") + " unreadable, " +
            CountText(t.rowsToLostAndFound, "row", "rows") + " to lost_and_found, " +
            CountText(uint64_t(t.indicesRebuilt), "index", "indices") + " rebuilt\n";
    // Where the rows came from, when a reader of the table does not reach them all.
    if (t.rowsFromReaderPath != t.rowsSalvaged) {
        // Rows that were neither on a reader's path nor on outside pages count as past where a
        // reader stops. For example, t2 with 40 salvaged, 25 on the path and 9 from outside pages
        // gives 40 - 25 - 9 = 6. The difference is unsigned, so the two parts together must not
        // exceed rowsSalvaged.
        const uint64_t past = t.rowsSalvaged - t.rowsFromReaderPath - t.rowsFromOutsidePages;
        line += "    rows of " + PrintableText(t.name) + ": " + std::to_string(t.rowsFromReaderPath) +
                " on a reader's path, " + std::to_string(past) + " past where a reader stops, " +
                std::to_string(t.rowsFromOutsidePages) + " only on pages outside every tree\n";
    }
    return line;
}

// Returns an empty string when no row went to the lost-and-found table, so the text then has no
// such line. Otherwise it names the table chosen in Finish and adds the sources of the rows in
// parentheses, but only when either source has a count.
std::string LostAndFoundLine(const LostAndFoundReport &l) {
    if (l.rows == 0) return "";
    std::string line = "  " + PrintableText(l.table) + ": " + CountText(l.rows, "row", "rows");
    std::string parts;
    if (l.fromOutsidePages > 0) parts += std::to_string(l.fromOutsidePages) + " from pages outside every tree";
    // The comma goes in only when the first note was written, giving for example "(2 from pages
    // outside every tree, 1 from freelist pages)".
    if (l.fromFreePages > 0)
        parts += (parts.empty() ? "" : ", ") + std::to_string(l.fromFreePages) + " from freelist pages";
    return line + (parts.empty() ? "" : " (" + parts + ")") + "\n";
}

// Renders the engine's check of the source in one of three forms. A sound check gives one "ok"
// line, and a file that would not open gives one line with the open error. Otherwise each finding
// goes on its own indented line, followed by a line when the check stopped with a nonzero code.
std::string CheckLines(const SalvageReport &r) {
    const SourceCheck &c = r.check;
    std::string head = "check of " + PrintableText(r.source) + ": ";
    if (c.Sound()) return head + "ok\n";
    std::string lines;
    if (!c.opened) {
        lines =
            head + "the database could not be opened: " + PrintableText(c.openError.value_or("(no message)")) + "\n";
        return lines;
    }
    lines = head + "findings\n";
    for (const std::string &finding : c.Findings()) lines += "    " + PrintableText(finding) + "\n";
    // When the code carries no text, the code itself is shown; for example execRc 5 with no
    // message prints "error 5".
    if (c.execRc != 0)
        lines +=
            "  the check stopped: " + PrintableText(c.execError.value_or("error " + std::to_string(c.execRc))) + "\n";
    return lines;
}

// Counts are written as bare decimal digits, without quotes.
std::string JsonNumber(uint64_t n) { return std::to_string(n); }

// An absent text becomes JSON null, so a consumer can tell no message apart from an empty one.
std::string JsonOptional(const std::optional<std::string> &text) { return text ? JsonString(*text) : "null"; }

// Writes the same counts as TableLine, with keys in a fixed order. The number of rows past where a
// reader stops is not written; it follows as rows_salvaged - rows_from_reader_path -
// rows_from_outside_pages.
std::string TableJson(const TableReport &t) {
    return "{\"name\":" + JsonString(t.name) + ",\"rows_salvaged\":" + JsonNumber(t.rowsSalvaged) +
           ",\"pages_unreadable\":" + JsonNumber(t.pagesUnreadable) +
           ",\"rows_unreadable\":" + JsonNumber(t.rowsUnreadable) +
           ",\"rows_to_lost_and_found\":" + JsonNumber(t.rowsToLostAndFound) +
           ",\"rows_from_outside_pages\":" + JsonNumber(t.rowsFromOutsidePages) +
           ",\"indices_rebuilt\":" + std::to_string(t.indicesRebuilt) +
           ",\"rows_from_reader_path\":" + JsonNumber(t.rowsFromReaderPath) + "}";
}

// The status is "ok" when the check is sound. It is "findings" when the source opened and the
// check ran to a zero code, and "error" for an open failure or a stopped check. "rows" holds every
// row the check returned, as collected in Salvage.
std::string CheckJson(const SourceCheck &c) {
    // The conditional operator groups from the right: Sound() is tested first, and only when it
    // fails is the choice made between "findings" and "error".
    const char *status = c.Sound() ? "ok" : c.opened && c.execRc == 0 ? "findings" : "error";
    std::string rows = "[";
    // The prefix puts a comma before every element but the first. The closing bracket is appended
    // in the return.
    for (size_t i = 0; i < c.rows.size(); ++i) rows += (i ? "," : "") + JsonString(c.rows[i]);
    return "{\"status\":\"" + std::string(status) + "\",\"opened\":" + (c.opened ? "true" : "false") +
           ",\"open_error\":" + JsonOptional(c.openError) + ",\"exec_rc\":" + std::to_string(c.execRc) +
           ",\"exec_error\":" + JsonOptional(c.execError) + ",\"rows\":" + rows + "]}";
}

} // namespace

// Writes a header line naming the source and target. When nothing was written, the failure
// follows. Otherwise come the per-table lines, then lost-and-found, the schema rows not copied,
// the schema damage counts and the SQL note. The check comes last in both cases.
std::string ReportText(const SalvageReport &r) {
    std::string text = "tarno-dbsalvage: " + PrintableText(r.source) + " -> " + PrintableText(r.target) +
                       (r.written ? "" : " (not written)") + "\n";
    // The failure is set by Salvage when the source could not be read. It stands in place of every
    // detail of the copy.
    if (!r.written) text += "  " + PrintableText(r.failure) + "\n";
    if (r.written) {
        for (const TableReport &t : r.tables) text += TableLine(t);
        text += LostAndFoundLine(r.lostAndFound);
        for (const SkippedObject &s : r.skipped)
            text += "  not copied: schema row " + std::to_string(s.schemaRowId) + " (" + PrintableText(s.name) +
                    "): " + PrintableText(s.why) + "\n";
        // Schema damage lines appear only when something was counted, so a sound schema table adds
        // no lines.
        if (r.schemaPagesUnreadable > 0)
            text += "  schema table: " + CountText(r.schemaPagesUnreadable, "page", "pages") + " unreadable\n";
        if (r.schemaRowsUnreadable > 0)
            text += "  " + CountText(r.schemaRowsUnreadable, "schema row", "schema rows") + " unreadable\n";
        // The SQL note appears only for non-empty SQL text. It gives the number of values that
        // were read as Windows-1252.
        if (!r.sql.empty())
            text += "  SQL text: " + PrintableText(r.sql) + " (" + CountText(r.sqlValuesConverted, "value", "values") +
                    " read as Windows-1252)\n";
    }
    // The check section is printed only when the engine opened the file or left an open error;
    // with neither, there is no check to report.
    if (r.check.opened || r.check.openError) text += CheckLines(r);
    return text;
}

// Writes every key every time, with absent values as null. "error" is null when the copy was
// written, the lost-and-found "table" is null when it took no rows, and "sql" is null when the
// text is empty. "exit" copies r.exitStatus.
std::string ReportJson(const SalvageReport &r) {
    std::string tables = "[";
    // The arrays are built unclosed here; each "]" is added inside the return expression.
    for (size_t i = 0; i < r.tables.size(); ++i) tables += (i ? "," : "") + TableJson(r.tables[i]);
    std::string skipped = "[";
    for (size_t i = 0; i < r.skipped.size(); ++i)
        skipped += std::string(i ? "," : "") + "{\"schema_row\":" + std::to_string(r.skipped[i].schemaRowId) +
                   ",\"name\":" + JsonString(r.skipped[i].name) + ",\"reason\":" + JsonString(r.skipped[i].why) + "}";
    const LostAndFoundReport &l = r.lostAndFound;
    return "{\"source\":" + JsonString(r.source) + ",\"target\":" + JsonString(r.target) +
           ",\"written\":" + (r.written ? "true" : "false") +
           ",\"error\":" + (r.written ? "null" : JsonString(r.failure)) + ",\"tables\":" + tables +
           "],\"lost_and_found\":{\"table\":" + (l.rows > 0 ? JsonString(l.table) : "null") +
           ",\"rows\":" + JsonNumber(l.rows) + ",\"from_outside_pages\":" + JsonNumber(l.fromOutsidePages) +
           ",\"from_free_pages\":" + JsonNumber(l.fromFreePages) + "},\"not_copied\":" + skipped +
           "],\"schema_pages_unreadable\":" + JsonNumber(r.schemaPagesUnreadable) +
           ",\"schema_rows_unreadable\":" + JsonNumber(r.schemaRowsUnreadable) +
           ",\"sql\":" + (r.sql.empty() ? "null" : JsonString(r.sql)) +
           ",\"sql_values_converted\":" + JsonNumber(r.sqlValuesConverted) + ",\"check\":" + CheckJson(r.check) +
           ",\"exit\":" + std::to_string(r.exitStatus) + "}\n";
}

} // namespace salvage
