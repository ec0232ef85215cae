// Printing the run's status lines, the progress bar, and the counts.
#include "console_report.h"

#include <commctrl.h>
#include <windows.h>

#include <algorithm>

#include "check_watch.h"
#include "printable.h"
#include "tester.h"

namespace {

// On a text shorter than the prefix, compare checks the whole text against the prefix, which is
// unequal, so the result is false.
bool StartsWith(const std::string &text, std::string_view prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

} // namespace

// The exact text of the lock error line. CloseDatabase compares a database's only error line
// against it.
std::string LockedLine(const std::string &file) { return file + " - database is locked"; }

ConsoleReport::ConsoleReport(std::FILE *out, std::FILE *err, bool bar, int columns, bool printLines)
    : out_(out), err_(err), bar_(bar), columns_(columns), printLines_(printLines) {}

ConsoleReport::~ConsoleReport() = default;

std::string ConsoleReport::Printable(std::string_view text) { return PrintableText(text); }

// A progress line is held back rather than printed, because the error list's copy of it may
// follow. The line held before is printed first, and the held line serves as the bar's label
// meanwhile.
void ConsoleReport::ProgressLine(const char *text) {
    ReleasePending();
    pending_ = text;
    hasPending_ = true;
    DrawBar();
}

void ConsoleReport::ErrorLine(const char *text) {
    // The error list's copy of the line just posted for the progress list:
    // that line is this error line, and is printed once, marked.
    if (hasPending_ && pending_ == text) hasPending_ = false;
    else ReleasePending();
    // errorLines_ counts every error line. databasesWithErrors_ counts a database on its first
    // error line only. Lines outside a database are kept as the run's own.
    ++errorLines_;
    if (current_) {
        if (current_->errors.empty()) ++databasesWithErrors_;
        current_->errors.emplace_back(text);
    } else {
        runErrorLines_.emplace_back(text);
    }
    PrintLine("error: " + Printable(text));
}

void ConsoleReport::Done() {
    // Set before the release, so the PrintLine inside it draws no bar. The last database is then
    // closed without a record, the bar wiped, and both streams flushed.
    finished_ = true; // no bar from here on
    ReleasePending();
    CloseDatabase(nullptr);
    ClearBar();
    std::fflush(out_);
    std::fflush(err_);
}

void ConsoleReport::DatabaseChecked(std::unique_ptr<CheckRecord> record) {
    // The database's last line, if it was an error line, came with its copy.
    ReleasePending();
    // The record closes the current database and supplies its findings.
    CloseDatabase(std::move(record));
}

void ConsoleReport::ReleasePending() {
    if (!hasPending_) return;
    hasPending_ = false;
    // Any released progress line closes the open database, not only a "testing " line. "testing
    // orders.db" then opens a database named "orders.db". Only the first "Searching - " line sets
    // the database directory.
    CloseDatabase(nullptr);
    static constexpr std::string_view kTesting = "testing ", kSearching = "Searching - ";
    if (StartsWith(pending_, kTesting)) {
        ++examined_;
        current_.emplace();
        current_->file = pending_.substr(kTesting.size());
    } else if (StartsWith(pending_, kSearching) && !databaseDirectory_) {
        databaseDirectory_ = pending_.substr(kSearching.size());
    }
    PrintLine(Printable(pending_));
}

void ConsoleReport::CloseDatabase(std::unique_ptr<CheckRecord> record) {
    if (!current_) return;
    DatabaseResult &database = *current_;
    database.record = std::move(record);
    // The checks run in order, and the first match wins. Take a database whose only error line is
    // "orders.db - database is locked" and which has no findings: it is Locked. A second error
    // line, or any finding, makes it Error.
    if (database.record == nullptr && expectRecords_) {
        // Never seen: the record's post failed. Not knowing its findings,
        // the database must not pass for sound.
        database.status = DatabaseStatus::Error;
    } else if (database.errors.size() == 1 && database.errors.front() == LockedLine(database.file) &&
               (database.record == nullptr || database.record->findings.empty())) {
        database.status = DatabaseStatus::Locked;
    } else if (!database.errors.empty()) {
        database.status = DatabaseStatus::Error;
    } else if (database.record != nullptr && !database.record->findings.empty()) {
        database.status = DatabaseStatus::Findings;
    } else {
        database.status = DatabaseStatus::Ok;
    }
    ++statusCounts_[int(database.status)];
    // onDatabase_, when set, sees the finished database with its status before the record is
    // released.
    if (onDatabase_) onDatabase_(database);
    current_.reset();
}

// The console's lines are only ever added: emptying the dialog's lists at
// the start of a run has nothing to undo here.
void ConsoleReport::ResetList(int) {}

void ConsoleReport::SetRange(long minimum, long maximum) {
    minimum_ = minimum;
    maximum_ = maximum;
    DrawBar();
}

void ConsoleReport::SetPosition(long position) {
    position_ = position;
    DrawBar();
}

// Standard error is flushed only when the bar is in use.
void ConsoleReport::Idle() {
    std::fflush(out_);
    if (bar_) std::fflush(err_);
}

void ConsoleReport::PrintLine(const std::string &line) {
    // With printing off, nothing is printed and the bar is left as it is.
    if (!printLines_) return;
    ClearBar();
    std::fwrite(line.data(), 1, line.size(), out_);
    std::fputc('\n', out_);
    DrawBar();
}

// The bar's layout matches ProgressBar::Draw, but there is no quiet start or throttle: every
// change redraws it. The held progress line serves as its label.
void ConsoleReport::DrawBar() {
    if (!bar_ || finished_) return;
    // The last column stays empty, so that the bar never wraps.
    const std::size_t width = std::size_t(std::max(columns_ - 1, 12));
    const std::size_t cells = width >= 60 ? 30 : width / 3;

    double fraction = 0;
    if (maximum_ > minimum_)
        fraction = std::clamp(double(position_ - minimum_) / double(maximum_ - minimum_), 0.0, 1.0);
    const std::size_t filled = std::size_t(fraction * double(cells));
    const int percent = int(fraction * 100.0);

    std::string text = "[" + std::string(filled, '#') + std::string(cells - filled, '-') + "] ";
    const std::string number = std::to_string(percent);
    text += std::string(3 - std::min<std::size_t>(3, number.size()), ' ') + number + "%";
    if (hasPending_) text += " " + Printable(pending_);
    if (text.size() > width) text.resize(width);

    // Lines go out before the bar is drawn under them.
    std::fflush(out_);
    std::string draw = "\r" + text;
    if (text.size() < drawnWidth_) draw += std::string(drawnWidth_ - text.size(), ' ');
    std::fwrite(draw.data(), 1, draw.size(), err_);
    std::fflush(err_);
    drawnWidth_ = text.size();
}

void ConsoleReport::ClearBar() {
    if (!bar_ || drawnWidth_ == 0) return;
    const std::string blank = "\r" + std::string(drawnWidth_, ' ') + "\r";
    std::fwrite(blank.data(), 1, blank.size(), err_);
    std::fflush(err_);
    drawnWidth_ = 0;
}

void HandleStatusMessage(ConsoleReport &report, UINT message, LPARAM lParam) {
    // Every status array is freed once the report has used it; a null lParam reaches delete[]
    // only, which does nothing. A WM_DATABASE_CHECKED record passes into a unique_ptr and is
    // released by it.
    char *line = reinterpret_cast<char *>(lParam);
    switch (message) {
    case WM_ADD_PROGRESS:
        if (line != nullptr) report.ProgressLine(line);
        delete[] line;
        break;
    case WM_ADD_ERROR:
        if (line != nullptr) report.ErrorLine(line);
        delete[] line;
        break;
    case WM_TEST_DONE: report.Done(); break;
    case WM_DATABASE_CHECKED:
        report.DatabaseChecked(std::unique_ptr<CheckRecord>(reinterpret_cast<CheckRecord *>(lParam)));
        break;
    }
}

void DiscardStatusMessage(UINT message, LPARAM lParam) {
    // Frees what a message still in the queue owns when no report is there to handle it. The other
    // messages own nothing.
    if (message == WM_ADD_PROGRESS || message == WM_ADD_ERROR) delete[] reinterpret_cast<char *>(lParam);
    if (message == WM_DATABASE_CHECKED) delete reinterpret_cast<CheckRecord *>(lParam);
}

bool IsRunControlMessage(UINT message) {
    // The list box and progress bar messages the run sends to the dialog's controls.
    return message == LB_RESETCONTENT || message == PBM_SETRANGE || message == PBM_SETRANGE32 || message == PBM_SETPOS;
}

LRESULT HandleControlMessage(ConsoleReport &report, int item, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case LB_RESETCONTENT:
        if (item == IDC_PROGRESS_LIST || item == IDC_ERROR_LIST) report.ResetList(item);
        return 0;
    case PBM_SETRANGE:
    case PBM_SETRANGE32: {
        // Only the progress bar control takes a range; any other item gets 0 and nothing changes.
        if (item != IDC_PROGRESS_BAR) return 0;
        // Both answer with the previous range, 16 bits each.
        const LRESULT previous = MAKELPARAM(report.RangeMinimum(), report.RangeMaximum());
        // PBM_SETRANGE carries 16-bit minimum and maximum in lParam's halves: MAKELPARAM(0, 41)
        // sets 0 .. 41. PBM_SETRANGE32 carries them in wParam and lParam, and the int casts keep
        // negative values negative.
        if (message == PBM_SETRANGE) report.SetRange(LOWORD(lParam), HIWORD(lParam));
        else report.SetRange(long(int(wParam)), long(int(lParam)));
        return previous;
    }
    case PBM_SETPOS: {
        if (item != IDC_PROGRESS_BAR) return 0;
        // As for the control, the answer is the position before the change.
        const LRESULT previous = report.Position();
        report.SetPosition(long(int(wParam)));
        return previous;
    }
    }
    return 0;
}
