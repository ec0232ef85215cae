/*
 * tarno-dbcheck's front end of the run: what one directory's run prints,
 * and what it counts for the summary and the exit status.
 *
 * Text lines: the lines the dialog's progress list would show, one per
 * line as they come, those that also stand in its error list as
 * "error: <text>" (control bytes as \xHH). JSON Lines: one object per
 * database once it is done (json_lines.h). On a terminal a progress bar
 * follows the run on standard error. What is printed is passed on before
 * each database's check begins and at the end, so that a reader sees it
 * live.
 */
#ifndef TARNO_CONSOLE_CONSOLE_EVENTS_H
#define TARNO_CONSOLE_CONSOLE_EVENTS_H

#include <optional>
#include <string>
#include <vector>

#include "json_lines.h"
#include "progress_bar.h"
#include "run_events.h"
#include "standard_output.h"

struct ConsoleOptions {
    bool progress = true;                       // the bar, on a terminal
    bool json = false;                          // JSON Lines instead of the text lines
    std::chrono::steady_clock::duration wait{}; // how long a held database is tried again
};

// One database's record, once its check is done.
struct DatabaseRecord {
    DatabaseResult result;
    std::vector<std::string> findings; // the check's rows other than "ok", in order
    std::vector<std::string> errors;   // its error lines but the findings line, in order
    bool errorLines = false;           // it had an error line (the findings line too)
};

class ConsoleEvents : public RunEvents {
public:
    ConsoleEvents(const std::string &directory, const ConsoleOptions &options, OutputStream &out, ProgressBar &bar)
        : directory_(directory), options_(options), out_(out), bar_(bar) {}

    void RunStarting() override;
    void Searching(const std::string &databaseDirectory) override;
    void DatabasesFound(std::size_t count) override;
    void DatabaseStarted(std::size_t index, const std::string &name) override;
    void Error(const ErrorLine &line) override;
    void Finding(const char *value) override;
    void LogEntry(bool written) override;
    bool RetryLocked(std::chrono::steady_clock::duration waited) override;
    void DatabaseDone(const DatabaseResult &result) override;
    void Progress(std::size_t index) override;
    void RunDone() override;

    // The counts of the directory so far; `exit` is left to the caller.
    DirectorySummary Summary() const;
    // Databases with at least one error line.
    long DatabasesWithErrorLines() const { return withErrorLines_; }
    // Run errors of one kind (of the run itself, outside any database).
    bool HadRunError(ErrorKind kind) const;

private:
    void PrintLine(const std::string &text);

    const std::string directory_;
    const ConsoleOptions options_;
    OutputStream &out_;
    ProgressBar &bar_;

    std::optional<DatabaseRecord> current_;
    std::optional<std::string> databaseDirectory_;
    std::vector<std::string> runErrors_;
    std::vector<ErrorKind> runErrorKinds_;
    long examined_ = 0;
    long withErrorLines_ = 0;
    long statusCounts_[4] = {};
    std::size_t logEntries_ = 0;
};

#endif
