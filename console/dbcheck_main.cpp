// tarno-dbcheck DIRECTORY: the tester's check run, driven from a console.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "check_run.h"
#include "console_report.h"
#include "console_window.h"
#include "log_entries.h"
#include "terminal.h"
#include "tester.h"

namespace {

enum ExitStatus {
    kClean = 0,       // databases examined, no error line, no log entry
    kFindings = 1,    // error lines or log entries
    kUsage = 2,       // the command line was not understood
    kNoDatabase = 3,  // no database file found at all
    kNotStarted = 4,  // the run could not be started
};

const char kUsageLine[] = "Usage: tarno-dbcheck [--no-progress] DIRECTORY\n";

const char kHelp[] =
    "       tarno-dbcheck --help\n"
    "\n"
    "Checks every database file (*.db) of the TARNO installation in DIRECTORY,\n"
    "as the tester's \"Start Test\" does: the files in DIRECTORY's _database\n"
    "folder when there is one, otherwise those in DIRECTORY itself. Findings\n"
    "are written to the check log vorlan.log in DIRECTORY.\n"
    "\n"
    "Standard output: the run's status lines as they arrive, one per line.\n"
    "Lines that the tester also shows in its error list start with \"error: \".\n"
    "The last line is the summary:\n"
    "  summary: N databases examined, M with error lines, K log entries written to vorlan.log\n"
    "Control bytes in a line (possible in file names) are shown as \\xHH.\n"
    "Standard error: usage errors and notes, and, when standard output and\n"
    "standard error are both a terminal, a progress bar drawn in place.\n"
    "\n"
    "Options:\n"
    "  --no-progress  never draw the progress bar\n"
    "  -h, --help     show this text and exit\n"
    "  --version      show the program's version and exit\n"
    "  --             ends the options (for a DIRECTORY starting with '-')\n"
    "\n"
    "Exit status:\n"
    "  0  databases were examined: no error line, no log entry\n"
    "  1  there were error lines or log entries\n"
    "  2  usage error\n"
    "  3  no database file was found (wrong DIRECTORY?)\n"
    "  4  the check could not be started\n";

int UsageError(const std::string &message) {
    std::fprintf(stderr, "tarno-dbcheck: %s\n%sTry 'tarno-dbcheck --help' for more information.\n",
                 message.c_str(), kUsageLine);
    return kUsage;
}

} // namespace

int main(int argc, char **argv) {
    UseBinaryStreams();

    bool help = false;
    bool version = false;
    bool progress = true;
    bool optionsEnded = false;
    std::vector<std::string> operands;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (!optionsEnded && argument.size() > 1 && argument[0] == '-') {
            if (argument == "--") optionsEnded = true;
            else if (argument == "--help" || argument == "-h") help = true;
            else if (argument == "--version") version = true;
            else if (argument == "--no-progress") progress = false;
            else return UsageError("unknown option '" + ConsoleReport::Printable(argument) + "'");
        } else {
            operands.push_back(argument);
        }
    }
    if (help) {
        std::fputs(kUsageLine, stdout);
        std::fputs(kHelp, stdout);
        return kClean;
    }
    if (version) {
        std::fputs("tarno-dbcheck " TARNO_VERSION "\n", stdout);
        return kClean;
    }
    if (operands.empty()) return UsageError("no DIRECTORY given");
    if (operands.size() > 1)
        return UsageError("one DIRECTORY expected, " + std::to_string(operands.size()) + " given");
    const std::string &directory = operands.front();
    if (directory.empty()) return UsageError("DIRECTORY is empty");
    // The dialog's field takes at most MAX_PATH - 1 characters; a longer
    // text is refused rather than cut short to some other directory.
    if (directory.size() > MAX_PATH - 1)
        return UsageError("DIRECTORY is " + std::to_string(directory.size()) + " characters long; at most " +
                          std::to_string(MAX_PATH - 1) + " are accepted");

    std::memset(g_directory, 0, sizeof g_directory);
    std::memcpy(g_directory, directory.data(), directory.size());

    // A previous log that the run cannot delete keeps its bytes; this run's
    // entries follow them.
    const std::string logPath = GetLogPath();
    const std::size_t logSizeBefore = ReadWholeFile(logPath).size();

    const TerminalInfo terminal = ProbeTerminal();
    ConsoleReport report(stdout, stderr, progress && terminal.interactive, terminal.columns);
    if (!RunInConsoleWindow(report)) {
        std::fputs("tarno-dbcheck: the check could not be started\n", stderr);
        return kNotStarted;
    }

    const std::vector<std::string> &runErrors = report.RunErrorLines();
    const bool oldLogKept =
        std::find(runErrors.begin(), runErrors.end(), OldLogNotDeletedLine(logPath)) != runErrors.end();
    const std::size_t logEntries = CountLogEntriesAfter(ReadWholeFile(logPath), oldLogKept ? logSizeBefore : 0);
    std::fprintf(stdout, "summary: %ld databases examined, %ld with error lines, %zu log entries written to vorlan.log\n",
                 report.DatabasesExamined(), report.DatabasesWithErrorLines(), logEntries);
    std::fflush(stdout);

    if (report.DatabasesExamined() == 0) {
        std::fprintf(stderr, "tarno-dbcheck: no database file (*.db) found in %s or in its _database folder\n",
                     ConsoleReport::Printable(directory).c_str());
        return kNoDatabase;
    }
    return report.ErrorLines() > 0 || logEntries > 0 ? kFindings : kClean;
}
