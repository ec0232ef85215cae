// One salvage as a call; see salvage_job.h.
#include "salvage_job.h"

#include "new_file.h"
#include "paths.h"
#include "printable.h"
#include "salvage.h"
#include "sql_dump.h"
#include "sqlite.h"
#include "wait_option.h"

namespace salvage {

namespace {

using Clock = std::chrono::steady_clock;

// With no flag the run is never cancelled; the atomic is read on every call, so a flag set from
// another thread is seen at the next check.
bool Cancelled(const SalvageJob &job) { return job.cancel != nullptr && job.cancel->load(); }

// The new file's pages, refused once the run is cancelled: the pipeline
// stops at its next page.
class CancellableSink : public sq2::PageSink {
public:
    CancellableSink(sq2::PageSink &inner, const SalvageJob &job) : inner_(inner), job_(job) {}
    bool WritePage(uint32_t pgno, const uint8_t *page) override {
        // Once cancelled, the page is refused without reaching the inner sink; the pipeline treats
        // this as a failed write and stops.
        return !Cancelled(job_) && inner_.WritePage(pgno, page);
    }

private:
    sq2::PageSink &inner_;
    const SalvageJob &job_;
};

// Sort files, none once the run is cancelled.
class CancellableScratch : public ScratchSpace {
public:
    CancellableScratch(std::unique_ptr<ScratchSpace> inner, const SalvageJob &job)
        : inner_(std::move(inner)), job_(job) {}
    // A null scratch file is what ScratchStream treats as a failure, so sorting stops too.
    std::unique_ptr<ScratchFile> Create() override { return Cancelled(job_) ? nullptr : inner_->Create(); }

private:
    std::unique_ptr<ScratchSpace> inner_;
    const SalvageJob &job_;
};

std::string Quoted(const std::string &path) { return "'" + PrintableText(path) + "'"; }

// Why a new file may not be made at `path` (empty: it may).
std::string NewFileRefusal(const char *what, const std::string &path, const std::string &source) {
    // The checks run in order and the first one that applies is the reason: empty, exists, is
    // SOURCE's journal, has a journal beside it, folder missing.
    if (path.empty()) return std::string(what) + " is empty";
    const PathFacts facts = Examine(path);
    if (facts.exists) return std::string(what) + " " + Quoted(path) + " exists; it is never replaced";
    if (SamePlace(path, source + "-journal"))
        return std::string(what) + " " + Quoted(path) + " names the journal of SOURCE";
    // A journal left beside the path would be played back into a new database created under that
    // name.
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

// The first non-empty reason wins: SOURCE first, then TARGET, then FILE, then FILE against TARGET.
std::string Refusal(const SalvageJob &job) {
    std::string why = SourceRefusal(job.source);
    if (why.empty()) why = NewFileRefusal("TARGET", job.target, job.source);
    if (why.empty() && job.sql) why = NewFileRefusal("FILE", *job.sql, job.source);
    // FILE is committed before TARGET, so it must not be TARGET or TARGET's journal.
    if (why.empty() && job.sql && (SamePlace(*job.sql, job.target) || SamePlace(*job.sql, job.target + "-journal")))
        why = "FILE " + Quoted(*job.sql) + " names TARGET or its journal";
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
            // Keeps the first column of each result row; a null value becomes an empty string.
            static_cast<std::vector<std::string> *>(arg)->push_back(values[0] ? values[0] : "");
            return 0;
        },
        &rows, nullptr);
    sqlite_close(db);
    // Passes only when exec succeeded and the check returned exactly one row, "ok"; a failed open
    // also fails.
    return rc == SQLITE_OK && rows == std::vector<std::string>{"ok"};
}

// The check of SOURCE was refused by another program's lock before any row.
bool SourceHeld(const SalvageReport &report) {
    // A busy result with no rows separates a source locked by another program from one that cannot
    // be read at all.
    return report.check.opened && report.check.execRc == SQLITE_BUSY && report.check.rows.empty();
}

class JobRun {
public:
    explicit JobRun(const SalvageJob &job) : job_(job) {
        // Set here so that even a refused run's report names both paths.
        result_.report.source = job.source;
        result_.report.target = job.target;
    }

    SalvageResult Run() {
        result_.refusal = Refusal(job_);
        if (!result_.refusal.empty()) {
            result_.failure = SalvageFailure::Refused;
            result_.report.failure = result_.refusal;
            result_.exitStatus = kExitUsage;
            return std::move(result_);
        }
        std::string error;
        std::unique_ptr<NewFile> target = NewFile::Create(job_.target, error);
        // The disk-full test is taken right after the failed create, while it still describes that
        // failure.
        if (!target) return Failed(SalvageFailure::TargetNotCreated, error, new_file_os::LastFailureWasDiskFull());
        // Scratch files go in the same folder as TARGET's temporary file and are named after
        // TARGET's base name.
        CancellableScratch scratch(ScratchFolder(FolderOf(target->TempPath()), NameOf(job_.target)), job_);
        NewFileSink fileSink(*target);
        // Pages flow from Salvage through this sink, then fileSink, and into the temporary file of
        // `target`.
        CancellableSink sink(fileSink, job_);
        const SalvageOutcome outcome = SalvageWithWait(sink, scratch);
        // An unreadable source is handled first; SourceHeld decides whether to report it as held
        // or as unreadable.
        if (outcome == SalvageOutcome::SourceUnreadable)
            return Failed(SourceHeld(result_.report) ? SalvageFailure::SourceHeld : SalvageFailure::SourceUnreadable,
                          result_.report.failure);
        // Checked before the write-failure branch, because a cancelled run's refused pages would
        // otherwise be reported as a failed write.
        if (Cancelled(job_)) return Failed(SalvageFailure::Cancelled);
        if (outcome == SalvageOutcome::WriteFailed || !target->Flush()) {
            // If the target reports no error, the write that failed was a scratch file's.
            if (target->Error().empty()) return Failed(SalvageFailure::SortFileFailed);
            return Failed(SalvageFailure::TargetNotWritten, target->Error(), target->DiskFull());
        }
        if (!CopyPassesCheck(target->TempPath())) return Failed(SalvageFailure::CopyFailedCheck);
        // Checked again so that a flag set during the copy check still stops the run before
        // anything is renamed.
        if (Cancelled(job_)) return Failed(SalvageFailure::Cancelled);
        // On failure PutInPlace has already recorded it through Failed.
        if (!PutInPlace(*target)) return std::move(result_);
        result_.report.written = true;
        result_.exitStatus = result_.report.check.Sound() ? kExitSound : kExitFindings;
        result_.report.exitStatus = result_.exitStatus;
        return std::move(result_);
    }

private:
    SalvageResult Failed(SalvageFailure kind, const std::string &reason = "", bool diskFull = false) {
        result_.failure = kind;
        result_.diskFull = diskFull;
        result_.report.failure = FailureText(kind, reason);
        result_.report.written = false;
        result_.exitStatus = kExitNotWritten;
        result_.report.exitStatus = kExitNotWritten;
        return std::move(result_);
    }

    // The salvage, tried again while another program holds SOURCE, for as
    // long as the job waits.
    SalvageOutcome SalvageWithWait(sq2::PageSink &sink, ScratchSpace &scratch) {
        // sortBudget keeps its default.
        SalvageOptions options;
        options.includeFree = job_.includeFree;
        options.progress = job_.progress;
        // The wait is measured from the first time the source was found held, not from the start
        // of the job.
        std::optional<Clock::time_point> firstRefusal;
        for (;;) {
            SalvageReport &report = result_.report;
            // Each attempt starts from an empty report, so nothing from a refused attempt remains;
            // source and target are set again.
            report = SalvageReport();
            report.source = job_.source;
            report.target = job_.target;
            const SalvageOutcome outcome = Salvage(job_.source, sink, scratch, options, report);
            // Only a held source is retried; every other outcome, including any other unreadable
            // source, returns at once.
            if (outcome != SalvageOutcome::SourceUnreadable || !SourceHeld(report)) return outcome;
            const Clock::time_point now = Clock::now();
            if (!firstRefusal) firstRefusal = now;
            // Cancellation is checked between attempts; PauseBeforeRetry gets the time waited so
            // far and the allowed wait, and ends the loop when it returns false.
            if (Cancelled(job_) || !PauseBeforeRetry(now - *firstRefusal, job_.wait)) return outcome;
        }
    }

    // The SQL text (when asked for), then the copy, each renamed into place;
    // when the copy cannot be, the SQL text made for it goes again.
    bool PutInPlace(NewFile &target) {
        std::unique_ptr<NewFile> sql;
        if (job_.sql) {
            std::string error;
            sql = NewFile::Create(*job_.sql, error);
            if (!sql) {
                Failed(SalvageFailure::SqlNotCreated, error, new_file_os::LastFailureWasDiskFull());
                return false;
            }
            // The SQL text is made from the checked temporary copy before that copy is renamed;
            // the number of converted values goes into the report.
            if (!WriteSqlDump(target.TempPath(), *sql, result_.report.sqlValuesConverted, error) || !sql->Commit()) {
                // The SQL file's own error takes precedence over the dump's error message.
                Failed(SalvageFailure::SqlNotWritten, sql->Error().empty() ? error : sql->Error(), sql->DiskFull());
                return false;
            }
            result_.report.sql = *job_.sql;
        }
        if (target.Commit()) return true;
        Failed(SalvageFailure::TargetNotPlaced, target.Error(), target.DiskFull());
        // TARGET could not be placed, so the already committed SQL file is removed and the report
        // no longer names it.
        if (sql) new_file_os::Remove(sql->FinalPath());
        result_.report.sql.clear();
        return false;
    }

    const SalvageJob &job_;
    SalvageResult result_;
};

} // namespace

// Each call builds its own JobRun, so no state carries over between jobs.
SalvageResult RunSalvageJob(const SalvageJob &job) { return JobRun(job).Run(); }

} // namespace salvage
