/*
 * What the console shows of a check run, and what it counts.
 *
 * The console window hands every status line and every direct control call
 * of the run to a ConsoleReport, on the window's own thread. The report
 * prints the progress list as the dialog would fill it, one line each on
 * standard output, with the lines that also went to the error list marked
 * "error: ". On a terminal it keeps a progress bar on standard error, drawn
 * in place, that follows the run's range and positions.
 *
 * The run posts an error line twice, first for the progress list and then a
 * separate copy for the error list; the copy always comes right after the
 * first. A progress line is therefore printed once the next status message
 * has arrived: then it is known whether it was an error line. Meanwhile the
 * bar shows it (on a terminal).
 *
 * Control bytes in a text (below 0x20, and 0x7F; only file names can bring
 * them) are printed as \xHH, so that a line stays one line and output never
 * carries terminal controls. Every other byte is printed as it is.
 *
 * A database's lines run from its "testing <name>" to the next progress
 * line that is not an error line, or to the watch's record of it
 * (WM_DATABASE_CHECKED), which comes right after its last line. Once they
 * are all in, the database is judged and handed to the database handler.
 */
#ifndef TARNO_CONSOLE_CONSOLE_REPORT_H
#define TARNO_CONSOLE_CONSOLE_REPORT_H

#include <windows.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct CheckRecord;

// How the check of one database ended.
enum class DatabaseStatus {
    Ok,       // no finding, no error line
    Findings, // the check gave rows other than "ok" (known from the watch's record only)
    Error,    // an error line other than the lock
    Locked,   // the one problem: its only error line is "<name> - database is locked"
};

// One database of the run, once all its lines are in.
struct DatabaseResult {
    std::string file;                    // the name after "testing "
    std::vector<std::string> errors;     // its error lines, in order
    std::unique_ptr<CheckRecord> record; // what the watch told of it; null without a watch
    DatabaseStatus status = DatabaseStatus::Ok;
};

// The error line of a database whose check another program's lock refused.
std::string LockedLine(const std::string &file);

class ConsoleReport {
public:
    // `bar`: draw the progress bar on `err`, `columns` wide (the terminal's
    // width). `printLines`: print the status lines on `out`.
    ConsoleReport(std::FILE *out, std::FILE *err, bool bar, int columns, bool printLines = true);
    ~ConsoleReport();

    // Each database once its lines are in, in the run's order.
    void OnDatabase(std::function<void(const DatabaseResult &)> handler) { onDatabase_ = std::move(handler); }
    // The watch will send a record of every database: one that comes
    // without it is judged an error (its findings are not known).
    void ExpectRecords() { expectRecords_ = true; }

    // Status lines, as posted by the run.
    void ProgressLine(const char *text);
    void ErrorLine(const char *text);
    // WM_TEST_DONE: prints what is still held back and removes the bar.
    void Done();
    // WM_DATABASE_CHECKED: the watch's record of the database just checked.
    void DatabaseChecked(std::unique_ptr<CheckRecord> record);
    bool Finished() const { return finished_; }

    // Direct control calls of the run.
    void ResetList(int item);
    void SetRange(long minimum, long maximum);
    void SetPosition(long position);
    long RangeMinimum() const { return minimum_; }
    long RangeMaximum() const { return maximum_; }
    long Position() const { return position_; }

    // The window has nothing queued: whatever was printed is passed on now.
    void Idle();

    // Lines marked as errors (each error line once).
    long ErrorLines() const { return errorLines_; }
    // Databases the run announced with "testing <name>".
    long DatabasesExamined() const { return examined_; }
    // Of those, the ones followed by at least one error line.
    long DatabasesWithErrorLines() const { return databasesWithErrors_; }
    // Error lines of the run itself, outside any database.
    const std::vector<std::string> &RunErrorLines() const { return runErrorLines_; }
    // Databases of each status.
    long DatabasesWith(DatabaseStatus status) const { return statusCounts_[int(status)]; }
    // The folder the run searched, from its "Searching - " line.
    const std::optional<std::string> &DatabaseDirectory() const { return databaseDirectory_; }

    // A text as it is printed: control bytes as \xHH.
    static std::string Printable(std::string_view text);

private:
    void ReleasePending();
    void CloseDatabase(std::unique_ptr<CheckRecord> record);
    void PrintLine(const std::string &line);
    void DrawBar();
    void ClearBar();

    std::FILE *out_;
    std::FILE *err_;
    bool bar_;
    int columns_;
    bool printLines_;
    bool expectRecords_ = false;
    std::function<void(const DatabaseResult &)> onDatabase_;

    bool hasPending_ = false;
    std::string pending_; // last progress line, not printed yet
    std::string label_;   // what the bar shows beside it
    bool finished_ = false;

    // The bar as the run set it; a new progress bar's range is 0 .. 100.
    long minimum_ = 0;
    long maximum_ = 100;
    long position_ = 0;
    std::size_t drawnWidth_ = 0; // characters of the bar now on the screen

    long errorLines_ = 0;
    long examined_ = 0;
    long databasesWithErrors_ = 0;
    long statusCounts_[4] = {};
    // The database whose lines are coming in: announced by the last progress line.
    std::optional<DatabaseResult> current_;
    std::vector<std::string> runErrorLines_;
    std::optional<std::string> databaseDirectory_;
};

// The window procedures' share, the same in both builds. Status messages
// (WM_ADD_PROGRESS, WM_ADD_ERROR, WM_TEST_DONE, WM_DATABASE_CHECKED) go to
// the report; what they carry is released here.
void HandleStatusMessage(ConsoleReport &report, UINT message, LPARAM lParam);
// Releases what a status message carries, for a window without a report.
void DiscardStatusMessage(UINT message, LPARAM lParam);
// Whether `message` is one of the control calls the run makes.
bool IsRunControlMessage(UINT message);
// Carries out such a control call; returns what the control would.
LRESULT HandleControlMessage(ConsoleReport &report, int item, UINT message, WPARAM wParam, LPARAM lParam);

#endif
