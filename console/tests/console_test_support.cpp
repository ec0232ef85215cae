/*
 * Helpers that turn the console's captured output into lines and build what it should print: the
 * dialog's recorded progress list as console lines, then the summary line. FindingsInLog reads one
 * file's findings back from a check log, and WriterDatabase makes database bytes with the test
 * writer.
 */
#include "console_test_support.h"

#include <chrono>
#include <thread>

#include "sqlite2_writer.h"

namespace fs = std::filesystem;

Lines SplitLines(const std::string &out) {
    Lines lines;
    std::size_t at = 0;
    while (at < out.size()) {
        // A last line feed adds no empty line, so "a\nb\n" and "a\nb" both give {"a", "b"}.
        const std::size_t end = out.find('\n', at);
        if (end == std::string::npos) {
            lines.push_back(out.substr(at));
            break;
        }
        lines.push_back(out.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

Lines ExpectedConsoleLines(const RecordedDialog &run) {
    Lines lines;
    const Lines &posted = run.posted;
    for (std::size_t i = 0; i < posted.size(); ++i) {
        const std::string &message = posted[i];
        // Posted messages start "P " for the progress list or "E " for the error list, and any
        // other message is dropped. A "P " line followed at once by "E " with the same text
        // becomes one error line.
        if (message.rfind("P ", 0) == 0) {
            const std::string text = message.substr(2);
            if (i + 1 < posted.size() && posted[i + 1] == "E " + text) {
                lines.push_back("error: " + text);
                ++i;
            } else {
                lines.push_back(text);
            }
        } else if (message.rfind("E ", 0) == 0) {
            lines.push_back("error: " + message.substr(2));
        }
    }
    return lines;
}

std::string SummaryLine(long examined, long withErrors, long logEntries) {
    return "summary: " + std::to_string(examined) + " databases examined, " + std::to_string(withErrors) +
           " with error lines, " + std::to_string(logEntries) + " log entries written to vorlan.log";
}

Lines FindingsInLog(const std::string &log, const std::string &name) {
    const std::string start = "Checking " + name + "\r\n------------------\r\n";
    Lines findings;
    for (std::size_t at = 0; (at = log.find(start, at)) != std::string::npos;) {
        // Skips matches that do not begin a line, such as the same text inside an error entry.
        if (at > 0 && log[at - 1] != '\n') {
            ++at;
            continue;
        }
        const std::size_t from = at + start.size();
        const std::size_t end = log.find("\r\n\r\n", from);
        std::string finding = log.substr(from, end == std::string::npos ? std::string::npos : end - from);
        // Removes the CR of each CR LF, leaving a line feed.
        for (std::size_t crlf; (crlf = finding.find("\r\n")) != std::string::npos;) finding.erase(crlf, 1);
        findings.push_back(finding);
        // Searching goes on from the record's end, so each record is read once.
        at = end == std::string::npos ? log.size() : end;
    }
    return findings;
}

std::string WriterDatabase(bool withUnusedPage) {
    sqlite2w::Database db;
    sqlite2w::TableDef table;
    table.name = "stock";
    table.columns = {{"id", "INTEGER", true}, {"name", "TEXT"}, {"qty", "INTEGER"}};
    db.CreateTable(table);
    sqlite2w::IndexDef index;
    index.name = "stock_name";
    index.table = "stock";
    index.columns = {"name"};
    db.CreateIndex(index);
    // Thirty rows: ids 1 to 30, names "part 1" to "part 30", and qty three times the id.
    for (int i = 1; i <= 30; ++i) db.Insert("stock", {i, "part " + std::to_string(i), i * 3});
    sqlite2w::Image image = db.Build();
    if (withUnusedPage) image.AppendPage();
    // The image goes through a temporary file only to get its saved bytes.
    ScratchDir scratch;
    image.Save(scratch / "made.db");
    return ReadBytes(scratch / "made.db");
}
