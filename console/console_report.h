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
 */
#ifndef TARNO_CONSOLE_CONSOLE_REPORT_H
#define TARNO_CONSOLE_CONSOLE_REPORT_H

#include <windows.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

class ConsoleReport {
public:
    // `bar`: draw the progress bar on `err`, `columns` wide (the terminal's width).
    ConsoleReport(std::FILE *out, std::FILE *err, bool bar, int columns);

    // Status lines, as posted by the run.
    void ProgressLine(const char *text);
    void ErrorLine(const char *text);
    // WM_TEST_DONE: prints what is still held back and removes the bar.
    void Done();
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
    // Error lines of the run itself, before its first database.
    const std::vector<std::string> &RunErrorLines() const { return runErrorLines_; }

    // A text as it is printed: control bytes as \xHH.
    static std::string Printable(std::string_view text);

private:
    void ReleasePending();
    void PrintLine(const std::string &line);
    void DrawBar();
    void ClearBar();

    std::FILE *out_;
    std::FILE *err_;
    bool bar_;
    int columns_;

    bool hasPending_ = false;
    std::string pending_;   // last progress line, not printed yet
    std::string label_;     // what the bar shows beside it
    bool finished_ = false;

    // The bar as the run set it; a new progress bar's range is 0 .. 100.
    long minimum_ = 0;
    long maximum_ = 100;
    long position_ = 0;
    std::size_t drawnWidth_ = 0; // characters of the bar now on the screen

    long errorLines_ = 0;
    long examined_ = 0;
    long databasesWithErrors_ = 0;
    bool inDatabase_ = false;      // the last progress line was "testing <name>"
    bool currentHasError_ = false; // ... and an error line followed it
    std::vector<std::string> runErrorLines_;
};

// The window procedures' share, the same in both builds. Status messages
// (WM_ADD_PROGRESS, WM_ADD_ERROR, WM_TEST_DONE) go to the report; a status
// line is released here.
void HandleStatusMessage(ConsoleReport &report, UINT message, LPARAM lParam);
// Whether `message` is one of the control calls the run makes.
bool IsRunControlMessage(UINT message);
// Carries out such a control call; returns what the control would.
LRESULT HandleControlMessage(ConsoleReport &report, int item, UINT message, WPARAM wParam, LPARAM lParam);

#endif
