// The progress bar of a long salvage: drawn in place on standard error
// once the run has taken a second, only when standard error is a terminal,
// and wiped before anything else is printed there.
#pragma once
#include <chrono>
#include <cstdio>
#include <string>

namespace salvage {

class ProgressBar {
public:
    // `enabled`: standard error is a terminal and the bar is wanted;
    // `columns`: the terminal's width; `quietStart`: how long a run goes
    // without a bar.
    ProgressBar(std::FILE *err, bool enabled, int columns,
                std::chrono::milliseconds quietStart = std::chrono::seconds(1));
    ~ProgressBar() { Clear(); }

    // The share of the work done (0 .. 1).
    void Show(double fraction);
    // Removes the bar from the screen.
    void Clear();

private:
    std::FILE *err_;
    bool enabled_;
    size_t width_;
    std::chrono::milliseconds quietStart_;
    std::chrono::steady_clock::time_point start_, lastDrawn_;
    bool drawn_ = false;
};

} // namespace salvage
