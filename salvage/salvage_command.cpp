// The command tarno-dbsalvage; see salvage_command.h.
#include "salvage_command.h"

#include <optional>

#include "interrupt.h"
#include "new_file.h"
#include "paths.h"
#include "printable.h"
#include "progress_bar.h"
#include "report_output.h"
#include "salvage.h"
#include "sql_dump.h"
#include "sqlite.h"
#include "terminal.h"

namespace salvage {

namespace {

const char kUsage[] = "Usage: tarno-dbsalvage [--sql FILE] [--json] [--include-free] [--no-progress] SOURCE TARGET\n";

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
    "  -h, --help      show this text and exit\n"
    "  --version       show the program's version and exit\n"
    "  --              ends the options\n"
    "\n"
    "Exit status:\n"
    "  0  TARGET written; the check of SOURCE says \"ok\"\n"
    "  1  TARGET written; the check of SOURCE had findings\n"
    "  2  usage error (TARGET or FILE exists, names SOURCE or a journal, ...)\n"
    "  4  TARGET was not written\n";

struct Options {
    bool json = false, includeFree = false, progress = true, help = false, version = false;
    std::optional<std::string> sql;
    std::vector<std::string> files;
};

int UsageError(std::FILE *err, const std::string &message) {
    std::fprintf(err, "tarno-dbsalvage: %s\n%sTry 'tarno-dbsalvage --help' for more information.\n", message.c_str(),
                 kUsage);
    return kExitUsage;
}

// The options, or a message in `error`.
bool ParseArguments(const std::vector<std::string> &arguments, Options &o, std::string &error) {
    bool optionsEnded = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string &a = arguments[i];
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
        } else if (a == "--sql" || a.rfind("--sql=", 0) == 0) {
            if (a == "--sql" && i + 1 == arguments.size()) {
                error = "--sql needs a FILE";
                return false;
            }
            o.sql = a == "--sql" ? arguments[++i] : a.substr(6);
        } else {
            error = "unknown option '" + PrintableText(a) + "'";
            return false;
        }
    }
    return true;
}

std::string Quoted(const std::string &path) { return "'" + PrintableText(path) + "'"; }

// Why a new file may not be made at `path` (empty: it may).
std::string NewFileRefusal(const char *what, const std::string &path, const std::string &source) {
    if (path.empty()) return std::string(what) + " is empty";
    const PathFacts facts = Examine(path);
    if (facts.exists) return std::string(what) + " " + Quoted(path) + " exists; it is never replaced";
    if (SamePlace(path, source + "-journal"))
        return std::string(what) + " " + Quoted(path) + " names the journal of SOURCE";
    if (Examine(path + "-journal").exists)
        return "a journal " + Quoted(path + "-journal") + " lies beside " + what +
               "; a database there would be rolled back with it";
    if (!Examine(FolderOf(path)).folder)
        return "the folder of " + std::string(what) + " " + Quoted(path) + " does not exist";
    return "";
}

std::string SourceRefusal(const std::string &source) {
    const PathFacts facts = Examine(source);
    if (!facts.exists) return "SOURCE " + Quoted(source) + " does not exist";
    if (!facts.regular) return "SOURCE " + Quoted(source) + " is not a file";
    return "";
}

std::string Refusal(const Options &o) {
    const std::string &source = o.files[0], &target = o.files[1];
    std::string why = SourceRefusal(source);
    if (why.empty()) why = NewFileRefusal("TARGET", target, source);
    if (why.empty() && o.sql) why = NewFileRefusal("FILE", *o.sql, source);
    if (why.empty() && o.sql && (SamePlace(*o.sql, target) || SamePlace(*o.sql, target + "-journal")))
        why = "FILE " + Quoted(*o.sql) + " names TARGET or its journal";
    return why;
}

// The engine's check of the new file: it must say "ok".
bool CopyPassesCheck(const std::string &path) {
    std::vector<std::string> rows;
    sqlite *db = sqlite_open(path.c_str(), 0, nullptr);
    if (!db) return false;
    const int rc = sqlite_exec(
        db, "pragma integrity_check;",
        [](void *arg, int, char **values, char **) {
            static_cast<std::vector<std::string> *>(arg)->push_back(values[0] ? values[0] : "");
            return 0;
        },
        &rows, nullptr);
    sqlite_close(db);
    return rc == SQLITE_OK && rows == std::vector<std::string>{"ok"};
}

int Finish(const Options &o, SalvageReport &report, std::FILE *out, std::FILE *err) {
    if (!report.written) report.exitStatus = kExitNotWritten;
    else report.exitStatus = report.check.Sound() ? kExitSound : kExitFindings;
    const std::string text = o.json ? ReportJson(report) : ReportText(report);
    std::FILE *stream = o.json ? out : err;
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
    return report.exitStatus;
}

// The SQL text (when asked for), then the copy, each renamed into place;
// when the copy cannot be, the SQL text made for it goes again.
bool PutInPlace(const Options &o, NewFile &target, SalvageReport &report) {
    std::unique_ptr<NewFile> sql;
    if (o.sql) {
        std::string error;
        sql = NewFile::Create(*o.sql, error);
        if (!sql) {
            report.failure = "FILE cannot be created: " + error;
            return false;
        }
        if (!WriteSqlDump(target.TempPath(), *sql, report.sqlValuesConverted, error) || !sql->Commit()) {
            report.failure = "FILE cannot be written: " + (sql->Error().empty() ? error : sql->Error());
            return false;
        }
        report.sql = *o.sql;
    }
    if (target.Commit()) return true;
    report.failure = "TARGET cannot be put in place: " + target.Error();
    if (sql) new_file_os::Remove(sql->FinalPath());
    report.sql.clear();
    return false;
}

int Run(const Options &o, std::FILE *out, std::FILE *err) {
    SalvageReport report;
    report.source = o.files[0];
    report.target = o.files[1];
    std::string error;
    std::unique_ptr<NewFile> target = NewFile::Create(report.target, error);
    if (!target) {
        report.failure = "TARGET cannot be created: " + error;
        return Finish(o, report, out, err);
    }
    const std::unique_ptr<ScratchSpace> scratch = ScratchFolder(FolderOf(target->TempPath()), NameOf(report.target));
    const TerminalInfo terminal = ProbeTerminal();
    ProgressBar bar(err, o.progress && terminal.errorInteractive, terminal.columns);
    NewFileSink sink(*target);
    SalvageOptions options;
    options.includeFree = o.includeFree;
    options.progress = [&](double share) { bar.Show(share); };
    const SalvageOutcome outcome = Salvage(report.source, sink, *scratch, options, report);
    bar.Clear();
    if (outcome == SalvageOutcome::SourceUnreadable) {
        report.failure = "SOURCE cannot be read: " + report.failure;
    } else if (outcome == SalvageOutcome::WriteFailed || !target->Flush()) {
        report.failure = "TARGET cannot be written: " +
                         (target->Error().empty() ? std::string("a sort file beside it failed") : target->Error());
    } else if (!CopyPassesCheck(target->TempPath())) {
        report.failure = "the new database did not pass the engine's check; it was not kept";
    } else {
        report.written = PutInPlace(o, *target, report);
    }
    return Finish(o, report, out, err);
}

} // namespace

int SalvageCommand(const std::vector<std::string> &arguments, std::FILE *out, std::FILE *err) {
    Options o;
    std::string error;
    if (!ParseArguments(arguments, o, error)) return UsageError(err, error);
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
    const std::string refusal = Refusal(o);
    if (!refusal.empty()) return UsageError(err, refusal);
    InstallInterruptCleanup();
    return Run(o, out, err);
}

} // namespace salvage
