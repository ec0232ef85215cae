// The command tarno-dbsalvage; see salvage_command.h.
#include "salvage_command.h"

#include <chrono>
#include <optional>

#include "interrupt.h"
#include "printable.h"
#include "progress_bar.h"
#include "report_output.h"
#include "salvage_job.h"
#include "terminal.h"
#include "wait_option.h"

namespace salvage {

namespace {

// The single usage line, printed after every usage-error message by UsageError and at the top of
// the help text, so both always show the same line.
const char kUsage[] =
    "Usage: tarno-dbsalvage [--sql FILE] [--json] [--include-free] [--no-progress] [--wait SECONDS] SOURCE TARGET\n";

// Printed right after kUsage, so its first two lines sit under the "Usage:" line as alternate
// forms; the exit statuses it lists are kExitSound, kExitFindings, kExitUsage and kExitNotWritten.
const char kHelp[] =
    "       tarno-dbsalvage --help\n"
    "       tarno-dbsalvage --version\n"
    "\n"
    "Makes TARGET, a new SQLite 2 database, from what can be read of SOURCE,\n"
    "a damaged one. SOURCE is only read. Every table and index that SOURCE's\n"
    "schema names is created in TARGET from its stored SQL; every row that\n"
    "can be read goes into its table under its own row id with its stored\n"
    "bytes unchanged; indices are rebuilt from those rows. Rows that have no\n"
    "certain place (a row id or unique key seen before, pages no tree\n"
    "reaches) go into the table lost_and_found. TARGET is written under a\n"
    "temporary name beside it and renamed at the end: when anything fails,\n"
    "there is no TARGET.\n"
    "\n"
    "Standard error: what was salvaged, per table, and the findings of the\n"
    "engine's integrity check of SOURCE; a progress bar on a terminal.\n"
    "\n"
    "Options:\n"
    "  --sql FILE      also write FILE, an SQL text (UTF-8) of TARGET's tables\n"
    "                  and rows that SQLite 3 imports: sqlite3 new.db < FILE\n"
    "  --json          the report as one JSON object on standard output\n"
    "  --include-free  also read the freelist's pages (their rows, deleted\n"
    "                  ones among them, go into lost_and_found)\n"
    "  --no-progress   never draw the progress bar\n"
    "  --wait SECONDS  try a SOURCE that another program holds again until it\n"
    "                  is free, up to SECONDS (0 to 86400)\n"
    "  -h, --help      show this text and exit\n"
    "  --version       show the program's version and exit\n"
    "  --              ends the options\n"
    "\n"
    "Exit status:\n"
    "  0  TARGET written; the check of SOURCE says \"ok\"\n"
    "  1  TARGET written; the check of SOURCE had findings\n"
    "  2  usage error (TARGET or FILE exists, names SOURCE or a journal, ...)\n"
    "  4  TARGET was not written (also: SOURCE held by another program)\n";

// Filled by ParseArguments. `files` keeps positional arguments in their given order, and Run reads
// files[0] as SOURCE and files[1] as TARGET only after SalvageCommand has checked there are
// exactly two. `wait` stays zero unless --wait is given.
struct Options {
    bool json = false, includeFree = false, progress = true, help = false, version = false;
    std::optional<std::string> sql;
    std::chrono::steady_clock::duration wait{};
    std::vector<std::string> files;
};

// Returns kExitUsage every time, so callers can return its result directly as the exit status.
int UsageError(std::FILE *err, const std::string &message) {
    std::fprintf(err, "tarno-dbsalvage: %s\n%sTry 'tarno-dbsalvage --help' for more information.\n", message.c_str(),
                 kUsage);
    return kExitUsage;
}

// The options, or a message in `error`.
bool ParseArguments(const std::vector<std::string> &arguments, Options &o, std::string &error) {
    // Once "--" is seen, every later argument is a file, even one that starts with '-'.
    bool optionsEnded = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string &a = arguments[i];
        // An argument shorter than two characters, or one not starting with '-', is a file, so a
        // lone "-" is taken as a file name.
        if (optionsEnded || a.size() < 2 || a[0] != '-') {
            o.files.push_back(a);
        } else if (a == "--") {
            optionsEnded = true;
        } else if (a == "--json") {
            o.json = true;
        } else if (a == "--include-free") {
            o.includeFree = true;
        } else if (a == "--no-progress") {
            o.progress = false;
        } else if (a == "-h" || a == "--help") {
            o.help = true;
        } else if (a == "--version") {
            o.version = true;
        } else if (a == "--wait" || a.rfind("--wait=", 0) == 0) {
            // The separate form needs a following argument; without one, WaitOptionError(nullptr)
            // gives the message for a missing value.
            if (a == "--wait" && i + 1 == arguments.size()) {
                error = WaitOptionError(nullptr);
                return false;
            }
            // substr(7) drops the seven characters of "--wait=", so "--wait=30" yields "30"; the
            // separate form consumes the next argument by advancing i.
            const std::string value = a == "--wait" ? arguments[++i] : a.substr(7);
            if (!ParseWaitSeconds(value, o.wait)) {
                error = WaitOptionError(&value);
                return false;
            }
        } else if (a == "--sql" || a.rfind("--sql=", 0) == 0) {
            if (a == "--sql" && i + 1 == arguments.size()) {
                error = "--sql needs a FILE";
                return false;
            }
            // substr(6) drops "--sql=". A later --sql replaces an earlier one, and "--sql=" gives
            // an empty name, which Refusal later rejects as "FILE is empty".
            o.sql = a == "--sql" ? arguments[++i] : a.substr(6);
        } else {
            // The unknown argument is passed through PrintableText before it is echoed into the
            // message.
            error = "unknown option '" + PrintableText(a) + "'";
            return false;
        }
    }
    return true;
}

// Recomputes the exit status from `written` and the source check, then sends the report to `out`
// with --json (so standard output carries only the JSON object) and to `err` otherwise.
int Finish(const Options &o, SalvageReport &report, std::FILE *out, std::FILE *err) {
    if (!report.written) report.exitStatus = kExitNotWritten;
    else report.exitStatus = report.check.Sound() ? kExitSound : kExitFindings;
    const std::string text = o.json ? ReportJson(report) : ReportText(report);
    std::FILE *stream = o.json ? out : err;
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
    return report.exitStatus;
}

int Run(const Options &o, std::FILE *out, std::FILE *err) {
    const TerminalInfo terminal = ProbeTerminal();
    // The bar is enabled only when progress is wanted and standard error is interactive.
    ProgressBar bar(err, o.progress && terminal.errorInteractive, terminal.columns, SalvageBarStyle());
    SalvageJob job;
    job.source = o.files[0];
    job.target = o.files[1];
    job.sql = o.sql;
    job.includeFree = o.includeFree;
    job.wait = o.wait;
    // The lambda holds `bar` by reference; this is sound because RunSalvageJob returns before
    // `bar` goes out of scope.
    job.progress = [&](double share) { bar.ShowShare(share); };
    SalvageResult result = RunSalvageJob(job);
    // Cleared before anything else is printed, so the report or usage error does not share a line
    // with a half-drawn bar.
    bar.Clear();
    // kExitUsage from the job means the paths were refused; that is shown as a usage error with a
    // hint, not as a report.
    if (result.exitStatus == kExitUsage) return UsageError(err, result.refusal);
    return Finish(o, result.report, out, err);
}

} // namespace

ProgressBarStyle SalvageBarStyle() {
    ProgressBarStyle style;
    style.label = "salvaging";
    style.quietStart = std::chrono::seconds(1);
    style.redrawEvery = std::chrono::milliseconds(100);
    return style;
}

int SalvageCommand(const std::vector<std::string> &arguments, std::FILE *out, std::FILE *err) {
    Options o;
    std::string error;
    // Arguments are parsed before --help or --version is acted on, so "--help --bogus" is still a
    // usage error.
    if (!ParseArguments(arguments, o, error)) return UsageError(err, error);
    // Help is checked before version and before the file count, so either works with no files
    // given.
    if (o.help) {
        std::fputs(kUsage, out);
        std::fputs(kHelp, out);
        return kExitSound;
    }
    if (o.version) {
        std::fputs("tarno-dbsalvage " TARNO_VERSION "\n", out);
        return kExitSound;
    }
    if (o.files.size() != 2)
        return UsageError(err, o.files.size() < 2 ? "SOURCE and TARGET are needed" : "too many files");
    // Installed only when a salvage will actually run; help, version and usage errors return
    // before this point.
    InstallInterruptCleanup();
    return Run(o, out, err);
}

} // namespace salvage
