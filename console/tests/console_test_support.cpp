#include "console_test_support.h"

namespace fs = std::filesystem;

void CopyFromCorpus(const fs::path &from, const std::string &to) {
    if (fs::is_directory(from)) {
        fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    } else {
        fs::create_directories(to);
        fs::copy_file(from, fs::path(to) / from.filename(), fs::copy_options::overwrite_existing);
    }
    fs::permissions(to, fs::perms::owner_all, fs::perm_options::add);
    for (const auto &entry : fs::recursive_directory_iterator(to))
        fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add);
}

Lines SplitLines(const std::string &out) {
    Lines lines;
    std::size_t at = 0;
    while (at < out.size()) {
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
