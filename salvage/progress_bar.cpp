// The progress bar; see progress_bar.h.
#include "progress_bar.h"

#include <algorithm>

namespace salvage {

namespace {
constexpr auto kRedraw = std::chrono::milliseconds(100);
constexpr size_t kMinWidth = 24;
constexpr char kLabel[] = "salvaging ";
} // namespace

// One column is left free, but the bar is never narrower than 24 columns. For example, 80 columns
// give a width of 79, and 0 or fewer columns give 24.
ProgressBar::ProgressBar(std::FILE *err, bool enabled, int columns, std::chrono::milliseconds quietStart)
    : err_(err), enabled_(enabled),
      // The last column stays empty, so that the bar never wraps.
      width_(std::max<size_t>(size_t(std::max(columns, 1)) - 1, kMinWidth)), quietStart_(quietStart),
      start_(std::chrono::steady_clock::now()) {}

void ProgressBar::Show(double fraction) {
    if (!enabled_) return;
    const auto now = std::chrono::steady_clock::now();
    // Nothing is drawn during the quiet start. After the first drawing, the bar is redrawn at most
    // once every 100 ms.
    if (now - start_ < quietStart_ || (drawn_ && now - lastDrawn_ < kRedraw)) return;
    lastDrawn_ = now;
    const int percent = int(std::clamp(fraction, 0.0, 1.0) * 100);
    const std::string tail = " " + std::to_string(percent) + "%";
    // The room between the brackets is the width less the 10-character label, the two brackets and
    // the percentage. For example, width 79 and " 42%" give 79 - 10 - 2 - 4 = 63, with 26 cells
    // filled. At the minimum width, 24 - 10 - 2 - 5 leaves 7 for " 100%".
    const size_t inner = width_ - (sizeof kLabel - 1) - 2 - tail.size();
    const size_t filled = size_t(double(inner) * std::clamp(fraction, 0.0, 1.0));
    // The leading "\r" returns to the start of the line, so each drawing overwrites the last.
    const std::string bar =
        "\r" + std::string(kLabel) + "[" + std::string(filled, '#') + std::string(inner - filled, '.') + "]" + tail;
    std::fwrite(bar.data(), 1, bar.size(), err_);
    std::fflush(err_);
    drawn_ = true;
}

void ProgressBar::Clear() {
    if (!drawn_) return;
    // Spaces over the full width erase the bar, and the final "\r" starts the next output at the
    // line's beginning.
    const std::string blank = "\r" + std::string(width_, ' ') + "\r";
    std::fwrite(blank.data(), 1, blank.size(), err_);
    std::fflush(err_);
    drawn_ = false;
}

} // namespace salvage
