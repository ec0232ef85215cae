/*
 * The console's JSON Lines: one object a line, one per database and one
 * summary per directory (the fields are described in the README).
 *
 * Texts are bytes; a JSON string must be Unicode. Each character of the
 * system's code page (UTF-8 on Linux, the ANSI code page on Windows) is
 * written as that character in UTF-8; each byte that is not part of a valid
 * character becomes the lone low surrogate \udcXX (XX the byte, 80 to FF),
 * which no character can give. A reader gets the bytes back by encoding the
 * string in the code page with every lone surrogate U+DCXX turned into the
 * byte XX (Python: s.encode("utf-8", "surrogateescape")). Control characters
 * (below 0x20, 0x7F and 0x80 to 0x9F), the quote and the backslash are
 * escaped as JSON escapes.
 */
#ifndef TARNO_CONSOLE_JSON_LINES_H
#define TARNO_CONSOLE_JSON_LINES_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console_report.h"
#include "json_text.h"

// What the summary line of a directory says.
struct DirectorySummary {
    std::string directory;                        // as typed
    std::optional<std::string> databaseDirectory; // from "Searching - "; none when the run did not start
    long databases = 0;
    long ok = 0, findings = 0, errors = 0, locked = 0;
    std::string log;
    std::size_t logEntries = 0;
    int exit = 0;
    std::vector<std::string> runErrors; // error lines of the run itself, outside any database
};

// The line (without its line feed) of one database of `directory`; `bytes`
// its size, when it could be read.
std::string DatabaseJson(const std::string &directory, const DatabaseResult &database,
                         std::optional<std::uint64_t> bytes);
std::string SummaryJson(const DirectorySummary &summary);

#endif
