/*
 * The progress bar on standard error, drawn in place on one line of a
 * terminal: the run's range and position, the percentage, and the last
 * line printed beside it.
 *
 *   [##########--------------------]  33% testing orders.db
 *
 * Lines printed on standard output go above it: the bar is wiped before a
 * line is written and drawn again after. A bar that is not enabled draws
 * nothing.
 */
#ifndef TARNO_CONSOLE_PROGRESS_BAR_H
#define TARNO_CONSOLE_PROGRESS_BAR_H

#include <cstdio>
#include <string>

class ProgressBar {
public:
    // `columns`: the terminal's width.
    ProgressBar(std::FILE *out, std::FILE *err, bool enabled, int columns)
        : out_(out), err_(err), enabled_(enabled), columns_(columns) {}

    // A new bar's range is 0 .. 100, as a new progress bar control's.
    void SetRange(long minimum, long maximum);
    void SetPosition(long position);
    // What stands beside the bar (already printable).
    void SetLabel(const std::string &label);
    // Wipes the bar, until the next change draws it again.
    void Clear();
    // Wipes the bar for good.
    void Finish();

private:
    void Draw();

    std::FILE *out_;
    std::FILE *err_;
    bool enabled_;
    int columns_;
    long minimum_ = 0;
    long maximum_ = 100;
    long position_ = 0;
    std::string label_;
    std::size_t drawnWidth_ = 0; // characters of the bar now on the screen
};

#endif
