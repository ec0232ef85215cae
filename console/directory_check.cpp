// One directory's run, summary and exit status.
#include "directory_check.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "check_run.h"
#include "console_report.h"
#include "console_window.h"
#include "json_lines.h"
#include "log_entries.h"
#include "terminal.h"
#include "tester.h"

namespace {

void PrintJsonLine(const std::string &line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    // A monitoring program reads the lines as they come.
    std::fflush(stdout);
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
        report.OnDatabase([&](const DatabaseResult &database) { PrintJsonLine(DatabaseJson(directory, database)); });
    if (!RunInConsoleWindow(report)) {
        std::fputs("tarno-dbcheck: the check could not be started\n", stderr);
        summary.exit = kNotStarted;
        if (options.json) PrintJsonLine(SummaryJson(summary));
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
