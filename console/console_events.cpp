// Printing and counting the events of one directory's run.
#include "console_events.h"

#include <algorithm>

#include "file_size.h"
#include "printable.h"
#include "wait_option.h"

void ConsoleEvents::PrintLine(const std::string &text) {
    // JSON output prints no text lines. Otherwise the bar is wiped first so the line does not land
    // on it.
    if (options_.json) return;
    bar_.Clear();
    out_.WriteLine(text);
}

void ConsoleEvents::RunStarting() { PrintLine(ProgressLineText(ProgressLine::RunStarting)); }

void ConsoleEvents::Searching(const std::string &databaseDirectory) {
    // The raw directory is kept for the summary; the printed line, in printable form, also becomes
    // the bar's label.
    databaseDirectory_ = databaseDirectory;
    const std::string line = ProgressLineText(ProgressLine::Searching, PrintableText(databaseDirectory));
    PrintLine(line);
    bar_.SetLabel(line);
}

// The maximum is the last index, so Progress(count - 1) fills the bar to 100%.
void ConsoleEvents::DatabasesFound(std::size_t count) { bar_.SetRange(0, long(count - 1)); }

void ConsoleEvents::DatabaseStarted(std::size_t, const std::string &name) {
    // Every started database counts as examined. emplace starts a fresh record and drops any
    // record that was left unfinished.
    ++examined_;
    current_.emplace();
    current_->result.name = name;
    const std::string line = ProgressLineText(ProgressLine::Testing, PrintableText(name));
    PrintLine(line);
    bar_.SetLabel(line);
    // Everything so far is passed on before the engine works on the file.
    out_.Flush();
}

void ConsoleEvents::Error(const ErrorLine &line) {
    const std::string text = ErrorLineText(line);
    PrintLine("error: " + PrintableText(text));
    // An error outside any database belongs to the run. Its kind is stored alongside, in the same
    // order, for HadRunError.
    if (!current_) {
        runErrors_.push_back(text);
        runErrorKinds_.push_back(line.kind);
        return;
    }
    // Counts a database only on its first error line.
    if (!current_->errorLines) ++withErrorLines_;
    current_->errorLines = true;
    // The findings line repeats what the JSON line's findings say.
    if (line.kind != ErrorKind::FindingsWritten) current_->errors.push_back(text);
}

void ConsoleEvents::Finding(const char *value) {
    // A finding outside any database is dropped.
    if (current_) current_->findings.emplace_back(value);
}

void ConsoleEvents::LogEntry(bool written) {
    if (written) ++logEntries_;
}

bool ConsoleEvents::RetryLocked(std::chrono::steady_clock::duration waited) {
    return PauseBeforeRetry(waited, options_.wait);
}

void ConsoleEvents::DatabaseDone(const DatabaseResult &result) {
    // A DatabaseDone with no started database is ignored. In JSON mode the database's line is
    // written here, even though PrintLine prints nothing. After the reset, errors count as the
    // run's own until the next DatabaseStarted.
    if (!current_) return;
    current_->result = result;
    ++statusCounts_[int(result.status)];
    if (options_.json) {
        const auto bytes = FileSize(result.fullPath);
        out_.WriteLine(DatabaseJson(directory_, *current_, bytes));
    }
    current_.reset();
}

void ConsoleEvents::Progress(std::size_t index) { bar_.SetPosition(long(index)); }

void ConsoleEvents::RunDone() {
    PrintLine(ProgressLineText(ProgressLine::RunDone));
    bar_.Finish();
}

bool ConsoleEvents::HadRunError(ErrorKind kind) const {
    return std::find(runErrorKinds_.begin(), runErrorKinds_.end(), kind) != runErrorKinds_.end();
}

DirectorySummary ConsoleEvents::Summary() const {
    DirectorySummary summary;
    summary.directory = directory_;
    summary.databaseDirectory = databaseDirectory_;
    // `databases` counts started databases, while the status counts cover finished ones only, so
    // the two can differ when a check never completed.
    summary.databases = examined_;
    summary.ok = statusCounts_[int(DatabaseStatus::Ok)];
    summary.findings = statusCounts_[int(DatabaseStatus::Findings)];
    summary.errors = statusCounts_[int(DatabaseStatus::Error)];
    summary.locked = statusCounts_[int(DatabaseStatus::Locked)];
    summary.logEntries = logEntries_;
    summary.runErrors = runErrors_;
    return summary;
}
