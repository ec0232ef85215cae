// Printing the run's status lines, the progress bar, and the counts.
#include "console_report.h"

#include <commctrl.h>
#include <windows.h>

#include <algorithm>

#include "tester.h"

namespace {

bool StartsWith(const std::string &text, std::string_view prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

} // namespace

ConsoleReport::ConsoleReport(std::FILE *out, std::FILE *err, bool bar, int columns)
    : out_(out), err_(err), bar_(bar), columns_(columns) {}

std::string ConsoleReport::Printable(std::string_view text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string shown;
    shown.reserve(text.size());
    for (char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            shown += "\\x";
            shown += kHex[byte >> 4];
            shown += kHex[byte & 0xF];
        } else {
            shown += c;
        }
    }
    return shown;
}

void ConsoleReport::ProgressLine(const char *text) {
    ReleasePending();
    pending_ = text;
    hasPending_ = true;
    DrawBar();
}

void ConsoleReport::ErrorLine(const char *text) {
    // The error list's copy of the line just posted for the progress list:
    // that line is this error line, and is printed once, marked.
    if (hasPending_ && pending_ == text)
        hasPending_ = false;
    else
        ReleasePending();
    ++errorLines_;
    if (!inDatabase_ && examined_ == 0) runErrorLines_.emplace_back(text);
    if (inDatabase_ && !currentHasError_) {
        ++databasesWithErrors_;
        currentHasError_ = true;
    }
    PrintLine("error: " + Printable(text));
}

void ConsoleReport::Done() {
    finished_ = true; // no bar from here on
    ReleasePending();
    ClearBar();
    std::fflush(out_);
    std::fflush(err_);
}

void ConsoleReport::ReleasePending() {
    if (!hasPending_) return;
    hasPending_ = false;
    inDatabase_ = StartsWith(pending_, "testing ");
    currentHasError_ = false;
    if (inDatabase_) ++examined_;
    PrintLine(Printable(pending_));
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

void ConsoleReport::Idle() {
    std::fflush(out_);
    if (bar_) std::fflush(err_);
}

void ConsoleReport::PrintLine(const std::string &line) {
    ClearBar();
    std::fwrite(line.data(), 1, line.size(), out_);
    std::fputc('\n', out_);
    DrawBar();
}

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
    case WM_TEST_DONE:
        report.Done();
        break;
    }
}

bool IsRunControlMessage(UINT message) {
    return message == LB_RESETCONTENT || message == PBM_SETRANGE || message == PBM_SETRANGE32 ||
           message == PBM_SETPOS;
}

LRESULT HandleControlMessage(ConsoleReport &report, int item, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case LB_RESETCONTENT:
        if (item == IDC_PROGRESS_LIST || item == IDC_ERROR_LIST) report.ResetList(item);
        return 0;
    case PBM_SETRANGE:
    case PBM_SETRANGE32: {
        if (item != IDC_PROGRESS_BAR) return 0;
        // Both answer with the previous range, 16 bits each.
        const LRESULT previous = MAKELPARAM(report.RangeMinimum(), report.RangeMaximum());
        if (message == PBM_SETRANGE)
            report.SetRange(LOWORD(lParam), HIWORD(lParam));
        else
            report.SetRange(long(int(wParam)), long(int(lParam)));
        return previous;
    }
    case PBM_SETPOS: {
        if (item != IDC_PROGRESS_BAR) return 0;
        const LRESULT previous = report.Position();
        report.SetPosition(long(int(wParam)));
        return previous;
    }
    }
    return 0;
}
