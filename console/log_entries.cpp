// Counting the entries of the check log.
#include "log_entries.h"

#include <fstream>
#include <sstream>

// Each non-empty line starts one entry, and how far that entry reaches decides the count. A line
// beginning "Checking " whose line end is followed by the rule line is a whole check record, which
// runs to the first blank line after the rule. Any other line is one entry of its own.
std::size_t CountLogEntries(std::string_view log) {
    static constexpr std::string_view kLineEnd = "\r\n";
    static constexpr std::string_view kRecordStart = "Checking ";
    static constexpr std::string_view kRule = "\r\n------------------\r\n";
    static constexpr std::string_view kRecordEnd = "\r\n\r\n";

    std::size_t entries = 0;
    std::size_t at = 0;
    while (at < log.size()) {
        if (log.substr(at, kLineEnd.size()) == kLineEnd) { // an empty line
            at += kLineEnd.size();
            continue;
        }
        ++entries;
        const std::size_t lineEnd = log.find(kLineEnd, at);
        if (log.substr(at, kRecordStart.size()) == kRecordStart && lineEnd != std::string_view::npos &&
            log.substr(lineEnd, kRule.size()) == kRule) {
            // The finding's first line may be the empty line that ends it.
            const std::size_t findingStart = lineEnd + kRule.size() - kLineEnd.size();
            // For "Checking a\r\n------------------\r\n\r\n", findingStart lands on the rule's own
            // CR LF, so the search finds the record's end right there instead of running into the
            // next record.
            const std::size_t end = log.find(kRecordEnd, findingStart);
            // A record cut off before its blank line takes the rest of the log and still counts
            // once.
            at = end == std::string_view::npos ? log.size() : end + kRecordEnd.size();
        } else {
            // This covers an error entry, and also a "Checking " line with no rule after it.
            // Either way the entry is this one line, or the rest of the log when no CR LF follows.
            at = lineEnd == std::string_view::npos ? log.size() : lineEnd + kLineEnd.size();
        }
    }
    return entries;
}

std::size_t CountLogEntriesAfter(std::string_view log, std::size_t offset) {
    // An offset equal to the size gives an empty view, so zero entries.
    return offset <= log.size() ? CountLogEntries(log.substr(offset)) : 0;
}

std::string ReadWholeFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}
