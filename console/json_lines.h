/*
 * The console's JSON Lines: one object a line, one per database and one
 * summary per directory (the fields are described in the manual page).
 * Names and texts are written as json_text.h says, every byte kept.
 */
#ifndef TARNO_CONSOLE_JSON_LINES_H
#define TARNO_CONSOLE_JSON_LINES_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json_text.h"

struct DatabaseRecord;

// What the summary line of a directory says.
struct DirectorySummary {
    std::string directory;                        // as typed
    std::optional<std::string> databaseDirectory; // the folder searched; none when the run did not start
    long databases = 0;
    long ok = 0, findings = 0, errors = 0, locked = 0;
    std::string log;
    std::size_t logEntries = 0;
    int exit = 0;
    std::vector<std::string> runErrors; // error lines of the run itself, outside any database
};

// The line (without its line feed) of one database of `directory`; `bytes`
// its size, when it could be read.
std::string DatabaseJson(const std::string &directory, const DatabaseRecord &database,
                         std::optional<std::uint64_t> bytes);
std::string SummaryJson(const DirectorySummary &summary);

#endif
