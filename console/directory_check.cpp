// One directory's run, summary and exit status.
#include "directory_check.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>

#include "check_run.h"
#include "printable.h"
#include "terminal.h"

namespace {

// The order of the tests decides the status. No database gives 3 even when there were run errors.
// Any finding, error or run error gives 1 even if some databases were locked. Only locked ones
// (say 4 databases, 1 locked, nothing else) give 5.
int ExitStatusOf(const DirectorySummary &summary) {
    if (summary.databases == 0) return kNoDatabase;
    if (summary.findings > 0 || summary.errors > 0 || !summary.runErrors.empty()) return kFindings;
    return summary.locked > 0 ? kOnlyLocked : kClean;
}

// A directory that was not checked: its summary line says so in JSON.
int NotChecked(const std::string &directory, const ConsoleOptions &options, OutputStream &out) {
    // MAX_PATH - 1 is 259 characters, the most the dialog's field can hold.
    std::fprintf(stderr,
                 "tarno-dbcheck: %s: the directory is %zu characters long; at most %d are accepted, so it was not "
                 "checked\n",
                 PrintableText(directory).c_str(), directory.size(), MAX_PATH - 1);
    DirectorySummary summary;
    summary.directory = directory;
    // The log path is still reported in the JSON summary although nothing was written there.
    summary.log = GetLogPath(directory);
    summary.exit = kNotStarted;
    // In text mode only the message on standard error tells of the skipped directory; no summary
    // line is printed.
    if (options.json) out.WriteLine(SummaryJson(summary));
    out.Flush();
    return kNotStarted;
}

void PrintNoDatabaseNote(const std::string &directory, const ConsoleEvents &events) {
    // A search that failed is told apart from a folder that simply holds no *.db file.
    if (events.HadRunError(ErrorKind::DirectoryNotSearchable))
        std::fprintf(stderr, "tarno-dbcheck: no database file checked in %s: its database folder cannot be searched\n",
                     PrintableText(directory).c_str());
    else
        std::fprintf(stderr, "tarno-dbcheck: no database file (*.db) found in %s or in its _database folder\n",
                     PrintableText(directory).c_str());
}

} // namespace

int CheckDirectory(const std::string &directory, const ConsoleOptions &options, OutputStream &out) {
    // The dialog's field takes at most MAX_PATH - 1 characters; a longer
    // text is not cut short to some other directory.
    if (directory.size() > MAX_PATH - 1) return NotChecked(directory, options, out);

    // The terminal is probed anew for each directory.
    const TerminalInfo terminal = ProbeTerminal();
    ProgressBarStyle style;
    style.linesAbove = stdout;
    // The bar is drawn only when --no-progress was not given, JSON is off and the terminal is
    // interactive; JSON Lines on standard output never get a bar beside them.
    ProgressBar bar(stderr, options.progress && !options.json && terminal.interactive, terminal.columns, style);
    ConsoleEvents events(directory, options, out, bar);
    // The run reports to this directory's events on this thread.
    RunCheck(directory, events);

    // The events give the counts; the log path and the exit status are filled in here, and the
    // exit status is derived from those counts.
    DirectorySummary summary = events.Summary();
    summary.log = GetLogPath(directory);
    summary.exit = ExitStatusOf(summary);
    // The text summary's "with error lines" comes from the events' own count of databases followed
    // by an error line, not from summary.errors.
    if (options.json) out.WriteLine(SummaryJson(summary));
    else
        out.WriteLine("summary: " + std::to_string(summary.databases) + " databases examined, " +
                      std::to_string(events.DatabasesWithErrorLines()) + " with error lines, " +
                      std::to_string(summary.logEntries) + " log entries written to vorlan.log");
    out.Flush();
    // The note follows the flushed summary, so it comes after that directory's output.
    if (summary.exit == kNoDatabase) PrintNoDatabaseNote(directory, events);
    return summary.exit;
}

// The first status of 4, 1, 3, 5 found anywhere in the list wins, whatever its position: {0, 3, 1}
// gives 1. An empty list gives 0.
int CombinedExitStatus(const std::vector<int> &statuses) {
    for (int status : {kNotStarted, kFindings, kNoDatabase, kOnlyLocked})
        if (std::find(statuses.begin(), statuses.end(), status) != statuses.end()) return status;
    return kClean;
}
