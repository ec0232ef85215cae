/*
 * The progress bar of the console programs on standard error, drawn in
 * place on one line of a terminal: the range and position (or a share of
 * the work), the percentage, and a label beside it.
 *
 *   [##########--------------------]  33% testing orders.db
 *
 * Lines printed on another stream (`linesAbove`, standard output) go above
 * it: what waits there is passed on before the bar is drawn, and the owner
 * wipes the bar (Clear) before it prints a line. A bar that is not enabled
 * draws nothing; one with a quiet start draws nothing before that time has
 * passed, so that a quick run shows no bar at all.
 */
#ifndef TARNO_CLI_PROGRESS_BAR_H
#define TARNO_CLI_PROGRESS_BAR_H

#include <chrono>
#include <cstdio>
#include <string>

struct ProgressBarStyle {
    std::FILE *linesAbove = nullptr;         // flushed before each drawing
    std::string label;                       // beside the bar until SetLabel
    std::chrono::milliseconds quietStart{};  // no bar before this time
    std::chrono::milliseconds redrawEvery{}; // at most one drawing in this time (0: every change)
};

class ProgressBar {
public:
    // `enabled`: the bar is wanted and `err` is a terminal; `columns`: the
    // terminal's width.
    ProgressBar(std::FILE *err, bool enabled, int columns, ProgressBarStyle style = {});
    ~ProgressBar() { Clear(); }
    ProgressBar(const ProgressBar &) = delete;
    ProgressBar &operator=(const ProgressBar &) = delete;

    // A new bar's range is 0 .. 100, as a new progress bar control's.
    void SetRange(long minimum, long maximum);
    void SetPosition(long position);
    // The share of the work done (0 .. 1), in place of range and position.
    void ShowShare(double share);
    // What stands beside the bar (already printable).
    void SetLabel(const std::string &label);
    // Wipes the bar, until the next change draws it again.
    void Clear();
    // Wipes the bar for good.
    void Finish();

private:
    void Draw();

    std::FILE *err_;
    bool enabled_;
    int columns_;
    ProgressBarStyle style_;
    long minimum_ = 0;
    long maximum_ = 100;
    long position_ = 0;
    std::chrono::steady_clock::time_point start_, lastDrawn_;
    std::size_t drawnWidth_ = 0; // characters of the bar now on the screen
};

#endif
