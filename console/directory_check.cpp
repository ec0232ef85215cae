// One directory's run, summary and exit status.
#include "directory_check.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "check_run.h"
#include "check_watch.h"
#include "console_report.h"
#include "console_window.h"
#include "file_size.h"
#include "json_lines.h"
#include "log_entries.h"
#include "terminal.h"
#include "tester.h"

namespace {

// A monitoring program reads the lines as the run goes: the console window
// passes them on whenever it has caught up with the run (ConsoleReport::Idle),
// and this at least every 100 ms while it has not.
void PrintJsonLine(const std::string &line) {
    static auto lastFlush = std::chrono::steady_clock::now();
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    const auto now = std::chrono::steady_clock::now();
    if (now - lastFlush >= std::chrono::milliseconds(100)) {
        std::fflush(stdout);
        lastFlush = now;
    }
}

int ExitStatusOf(const ConsoleReport &report, std::size_t logEntries) {
    if (report.DatabasesExamined() == 0) return kNoDatabase;
    // A locked database has one error line and one log entry, its lock.
    const long locked = report.DatabasesWith(DatabaseStatus::Locked);
    if (report.ErrorLines() > locked || logEntries > std::size_t(locked)) return kFindings;
    return locked > 0 ? kOnlyLocked : kClean;
}

} // namespace

int CheckDirectory(const std::string &directory, const ConsoleOptions &options) {
    std::memset(g_directory, 0, sizeof g_directory);
    std::memcpy(g_directory, directory.data(), directory.size());

    DirectorySummary summary;
    summary.directory = directory;
    // A previous log that the run cannot delete keeps its bytes; this run's
    // entries follow them.
    summary.log = GetLogPath();
    const std::size_t logSizeBefore = ReadWholeFile(summary.log).size();

    const TerminalInfo terminal = ProbeTerminal();
    ConsoleReport report(stdout, stderr, options.progress && !options.json && terminal.interactive, terminal.columns,
                         !options.json);
    if (options.watched) report.ExpectRecords();
    if (options.json)
        report.OnDatabase([&](const DatabaseResult &database) {
            // Read here, on the console's thread, beside the run's next check.
            const auto bytes = database.record != nullptr ? FileSize(database.record->path) : std::nullopt;
            PrintJsonLine(DatabaseJson(directory, database, bytes));
        });
    if (!RunInConsoleWindow(report)) {
        std::fputs("tarno-dbcheck: the check could not be started\n", stderr);
        summary.exit = kNotStarted;
        if (options.json) PrintJsonLine(SummaryJson(summary));
        std::fflush(stdout);
        return kNotStarted;
    }

    const std::vector<std::string> &runErrors = report.RunErrorLines();
    const bool oldLogKept =
        std::find(runErrors.begin(), runErrors.end(), OldLogNotDeletedLine(summary.log)) != runErrors.end();
    summary.logEntries = CountLogEntriesAfter(ReadWholeFile(summary.log), oldLogKept ? logSizeBefore : 0);
    summary.exit = ExitStatusOf(report, summary.logEntries);
    if (options.json) {
        summary.databaseDirectory = report.DatabaseDirectory();
        summary.databases = report.DatabasesExamined();
        summary.ok = report.DatabasesWith(DatabaseStatus::Ok);
        summary.findings = report.DatabasesWith(DatabaseStatus::Findings);
        summary.errors = report.DatabasesWith(DatabaseStatus::Error);
        summary.locked = report.DatabasesWith(DatabaseStatus::Locked);
        summary.runErrors = runErrors;
        PrintJsonLine(SummaryJson(summary));
        std::fflush(stdout);
    } else {
        std::fprintf(stdout,
                     "summary: %ld databases examined, %ld with error lines, %zu log entries written to vorlan.log\n",
                     report.DatabasesExamined(), report.DatabasesWithErrorLines(), summary.logEntries);
        std::fflush(stdout);
    }
    if (summary.exit == kNoDatabase)
        std::fprintf(stderr, "tarno-dbcheck: no database file (*.db) found in %s or in its _database folder\n",
                     ConsoleReport::Printable(directory).c_str());
    return summary.exit;
}

int CombinedExitStatus(const std::vector<int> &statuses) {
    for (int status : {kNotStarted, kFindings, kOnlyLocked, kNoDatabase})
        if (std::find(statuses.begin(), statuses.end(), status) != statuses.end()) return status;
    return kClean;
}
