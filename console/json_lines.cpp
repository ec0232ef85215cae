// Writing the console's JSON Lines.
#include "json_lines.h"

#include <chrono>

#include "console_events.h"

namespace {

// Joins each text, written by JsonString, with commas between brackets; an empty vector gives
// "[]".
std::string JsonArray(const std::vector<std::string> &texts) {
    std::string json = "[";
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) json += ',';
        json += JsonString(texts[i]);
    }
    return json + "]";
}

} // namespace

// Fields always appear in one order: type, directory, file, path, status, findings, errors, bytes,
// ms. Bytes is null when the size could not be read.
std::string DatabaseJson(const std::string &directory, const DatabaseRecord &database,
                         std::optional<std::uint64_t> bytes) {
    const DatabaseResult &result = database.result;
    std::string json = "{\"type\":\"database\",\"directory\":" + JsonString(directory) +
                       ",\"file\":" + JsonString(result.name) + ",\"path\":" + JsonString(result.fullPath);
    json += ",\"status\":\"";
    json += StatusName(result.status);
    json += "\",\"findings\":" + JsonArray(database.findings);
    json += ",\"errors\":" + JsonArray(database.errors) + ",\"bytes\":";
    json += bytes ? std::to_string(*bytes) : "null";
    // duration_cast truncates, so 1.9 ms of checking is written as 1.
    json += ",\"ms\":" + std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(result.elapsed).count());
    return json + "}";
}

// The database_directory field is null when the summary has no folder, as for a directory that was
// not checked. Counts and the exit status are written as bare numbers and run_errors as an array,
// which is empty when the run had none.
std::string SummaryJson(const DirectorySummary &summary) {
    std::string json =
        "{\"type\":\"summary\",\"directory\":" + JsonString(summary.directory) +
        ",\"database_directory\":" + (summary.databaseDirectory ? JsonString(*summary.databaseDirectory) : "null");
    json += ",\"databases\":" + std::to_string(summary.databases) + ",\"ok\":" + std::to_string(summary.ok) +
            ",\"findings\":" + std::to_string(summary.findings) + ",\"errors\":" + std::to_string(summary.errors) +
            ",\"locked\":" + std::to_string(summary.locked) + ",\"log\":" + JsonString(summary.log) +
            ",\"log_entries\":" + std::to_string(summary.logEntries) + ",\"exit\":" + std::to_string(summary.exit) +
            ",\"run_errors\":" + JsonArray(summary.runErrors);
    return json + "}";
}
