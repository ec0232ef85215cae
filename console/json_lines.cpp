// Writing the console's JSON Lines.
#include "json_lines.h"

#include <chrono>

#include "code_page.h"
#include "console_events.h"

namespace {

const char kHex[] = "0123456789abcdef";

void AppendEscape(std::string &json, unsigned value) {
    json += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) json += kHex[(value >> shift) & 0xF];
}

std::string JsonArray(const std::vector<std::string> &texts) {
    std::string json = "[";
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) json += ',';
        json += JsonString(texts[i]);
    }
    return json + "]";
}

} // namespace

std::string JsonString(std::string_view text) {
    std::string json = "\"";
    json.reserve(text.size() + 2);
    std::string character;
    for (std::size_t at = 0; at < text.size();) {
        const unsigned char byte = static_cast<unsigned char>(text[at]);
        if (byte < 0x80) {
            ++at;
            switch (byte) {
            case '"': json += "\\\""; break;
            case '\\': json += "\\\\"; break;
            case '\b': json += "\\b"; break;
            case '\f': json += "\\f"; break;
            case '\n': json += "\\n"; break;
            case '\r': json += "\\r"; break;
            case '\t': json += "\\t"; break;
            default:
                if (byte < 0x20 || byte == 0x7F) AppendEscape(json, byte);
                else json += char(byte);
            }
            continue;
        }
        const std::size_t length = DecodeCharacter(text, at, character);
        if (length == 0) {
            AppendEscape(json, 0xDC00 | byte);
            ++at;
            continue;
        }
        at += length;
        // U+0080 .. U+009F, the C1 controls, are two bytes in UTF-8: C2 80 .. C2 9F.
        if (character.size() == 2 && static_cast<unsigned char>(character[0]) == 0xC2 &&
            static_cast<unsigned char>(character[1]) < 0xA0)
            AppendEscape(json, static_cast<unsigned char>(character[1]));
        else json += character;
    }
    return json + "\"";
}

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
    json += ",\"ms\":" + std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(result.elapsed).count());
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
