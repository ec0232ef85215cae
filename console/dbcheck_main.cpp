// tarno-dbcheck DIRECTORY...: the tester's check run, driven from a console.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "directory_check.h"
#include "printable.h"
#include "standard_output.h"
#include "terminal.h"
#include "wait_option.h"

namespace {

// Printed on its own by --help and as the second line of every usage error, which is why the help
// text below starts with the indented second form instead of repeating it.
const char kUsageLine[] = "Usage: tarno-dbcheck [--no-progress] [--json] [--wait SECONDS] DIRECTORY...\n";

const char kHelp[] =
    "       tarno-dbcheck --help\n"
    "\n"
    "Checks every database file (*.db) of the TARNO installation in each\n"
    "DIRECTORY in turn, as the tester's \"Start Test\" does: the files in\n"
    "DIRECTORY's _database folder when there is one, otherwise those in\n"
    "DIRECTORY itself. Findings are written to the check log vorlan.log in\n"
    "DIRECTORY.\n"
    "\n"
    "Standard output: the run's status lines as they arrive, one per line.\n"
    "Lines that the tester also shows in its error list start with \"error: \".\n"
    "The last line of each DIRECTORY is its summary:\n"
    "  summary: N databases examined, M with error lines, K log entries written to vorlan.log\n"
    "Control bytes in a line (possible in file names) are shown as \\xHH.\n"
    "With --json: one JSON object a line instead, one per database and one\n"
    "summary per DIRECTORY (see the README for the fields).\n"
    "Standard error: usage errors and notes, and, when standard output and\n"
    "standard error are both a terminal, a progress bar drawn in place.\n"
    "\n"
    "Options:\n"
    "  --json          JSON Lines on standard output, written as the run goes\n"
    "  --wait SECONDS  try a database that another program holds again until\n"
    "                  it is free, up to SECONDS (0 to 86400) for each database\n"
    "  --no-progress   never draw the progress bar\n"
    "  -h, --help      show this text and exit\n"
    "  --version       show the program's version and exit\n"
    "  --              ends the options (for a DIRECTORY starting with '-')\n"
    "\n"
    "Exit status (of several directories: 0 when each gives 0, otherwise the\n"
    "first of 4, 1, 3, 5 that any gives):\n"
    "  0  databases were examined: no error line, no log entry\n"
    "  1  there were error lines or log entries\n"
    "  2  usage error\n"
    "  3  no database file was found, or the folder cannot be searched\n"
    "     (wrong DIRECTORY?)\n"
    "  4  a DIRECTORY longer than 259 characters (not checked), or standard\n"
    "     output could not be written (the output is incomplete)\n"
    "  5  the only problems were databases held by another program\n";

// Writes the message, the usage line and a pointer to --help on standard error, then gives kUsage
// (2) for main to return directly.
int UsageError(const std::string &message) {
    std::fprintf(stderr, "tarno-dbcheck: %s\n%sTry 'tarno-dbcheck --help' for more information.\n", message.c_str(),
                 kUsageLine);
    return kUsage;
}

} // namespace

// Options and directories may come in any order. An option error stops at once with 2, so "--help
// --bogus" is a usage error, not help.
int main(int argc, char **argv) {
    UseBinaryStreams();

    bool help = false;
    bool version = false;
    bool optionsEnded = false;
    ConsoleOptions options;
    std::vector<std::string> directories;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // A lone "-" or an empty argument is not an option (size above 1 is needed) and goes to
        // the directory list; after "--" every argument does.
        if (!optionsEnded && argument.size() > 1 && argument[0] == '-') {
            if (argument == "--") {
                optionsEnded = true;
            } else if (argument == "--help" || argument == "-h") {
                // Only noted here: help and version are acted on once every argument has been
                // read.
                help = true;
            } else if (argument == "--version") {
                version = true;
            } else if (argument == "--no-progress") {
                options.progress = false;
            } else if (argument == "--json") {
                options.json = true;
            } else if (argument == "--wait" || argument.rfind("--wait=", 0) == 0) {
                // Both "--wait 30" and "--wait=30" are accepted; "attached" is the second form.
                const bool attached = argument != "--wait";
                // "--wait" as the last argument has no value; the null asks WaitOptionError for
                // the missing-value message.
                if (!attached && i + 1 == argc) return UsageError(WaitOptionError(nullptr));
                // The substring from index 7 drops "--wait=", so "--wait=30" gives "30". The
                // detached form takes the next argument even if it starts with '-'.
                const std::string value = attached ? argument.substr(7) : argv[++i];
                if (!ParseWaitSeconds(value, options.wait)) return UsageError(WaitOptionError(&value));
            } else {
                return UsageError("unknown option '" + PrintableText(argument) + "'");
            }
        } else {
            directories.push_back(argument);
        }
    }
    // Help wins over version, and both win over a missing DIRECTORY, so "tarno-dbcheck --help"
    // alone exits 0.
    if (help) {
        std::fputs(kUsageLine, stdout);
        std::fputs(kHelp, stdout);
        return kClean;
    }
    if (version) {
        std::fputs("tarno-dbcheck " TARNO_VERSION "\n", stdout);
        return kClean;
    }
    if (directories.empty()) return UsageError("no DIRECTORY given");
    // Every DIRECTORY is looked at before any check starts, so one empty argument stops the whole
    // run with 2.
    for (const std::string &directory : directories)
        if (directory.empty()) return UsageError("DIRECTORY is empty");

    // One stream serves all directories, so a write failure in any of them shows up in the single
    // check after the loop.
    OutputStream out(stdout);
    std::vector<int> statuses;
    // Each directory is checked in turn, even after one has failed; its status is kept for the
    // combined result.
    for (const std::string &directory : directories) statuses.push_back(CheckDirectory(directory, options, out));
    out.Flush();
    if (out.Failed()) {
        std::fprintf(stderr, "tarno-dbcheck: standard output could not be written (%s); the output is incomplete\n",
                     out.FailureText().c_str());
        // Adding kNotStarted (4) makes it the combined status whatever the directories gave, for
        // example statuses {1, 0} with a failed write exit 4.
        statuses.push_back(kNotStarted);
    }
    return CombinedExitStatus(statuses);
}
