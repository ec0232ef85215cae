// Writing the console's JSON Lines.
#include "json_lines.h"

#include <chrono>

#include "check_watch.h"

namespace {

std::string JsonArray(const std::vector<std::string> &texts) {
    std::string json = "[";
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) json += ',';
        json += JsonString(texts[i]);
    }
    return json + "]";
}

const char *StatusName(DatabaseStatus status) {
    switch (status) {
    case DatabaseStatus::Ok: return "ok";
    case DatabaseStatus::Findings: return "findings";
    case DatabaseStatus::Error: return "error";
    case DatabaseStatus::Locked: return "locked";
    }
    return "error";
}

} // namespace

std::string DatabaseJson(const std::string &directory, const DatabaseResult &database,
                         std::optional<std::uint64_t> bytes) {
    const CheckRecord *record = database.record.get();
    std::string json = "{\"type\":\"database\",\"directory\":" + JsonString(directory) +
                       ",\"file\":" + JsonString(database.file) + ",\"path\":";
    json += record != nullptr ? JsonString(record->path) : "null";
    json += ",\"status\":\"";
    json += StatusName(database.status);
    json += "\",\"findings\":" + JsonArray(record != nullptr ? record->findings : std::vector<std::string>{});
    json += ",\"errors\":" + JsonArray(database.errors) + ",\"bytes\":";
    json += bytes ? std::to_string(*bytes) : "null";
    json += ",\"ms\":";
    json += record != nullptr
                ? std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(record->elapsed).count())
                : "null";
    return json + "}";
}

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
