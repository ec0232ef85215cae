// Drawing the progress bar in place.
#include "progress_bar.h"

#include <algorithm>

namespace {

// ShowShare's range: fine enough for a whole percent on any bar.
constexpr long kShareSteps = 10000;

} // namespace

// start_ is taken here, so quietStart counts from the bar's construction.
ProgressBar::ProgressBar(std::FILE *err, bool enabled, int columns, ProgressBarStyle style)
    : err_(err), enabled_(enabled), columns_(columns), style_(std::move(style)),
      start_(std::chrono::steady_clock::now()) {}

void ProgressBar::SetRange(long minimum, long maximum) {
    minimum_ = minimum;
    maximum_ = maximum;
    Draw();
}

void ProgressBar::SetPosition(long position) {
    position_ = position;
    Draw();
}

// Replaces any range set with SetRange by 0 .. 10000, after clamping the share to 0 .. 1. A share
// of 0.333 gives position 3330, which Draw shows as 33%.
void ProgressBar::ShowShare(double share) {
    minimum_ = 0;
    maximum_ = kShareSteps;
    position_ = long(std::clamp(share, 0.0, 1.0) * double(kShareSteps));
    Draw();
}

void ProgressBar::SetLabel(const std::string &label) {
    style_.label = label;
    Draw();
}

void ProgressBar::Draw() {
    if (!enabled_) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - start_ < style_.quietStart) return;
    // The throttle applies only while something is on the screen, so the first drawing after the
    // quiet start, or after a Clear, always goes out. A change dropped here is not drawn later;
    // the next change shows the latest state.
    if (drawnWidth_ > 0 && style_.redrawEvery.count() > 0 && now - lastDrawn_ < style_.redrawEvery) return;
    lastDrawn_ = now;
    // The last column stays empty, so that the bar never wraps.
    const std::size_t width = std::size_t(std::max(columns_ - 1, 12));
    // At 80 columns the width is 79 and the bar has 30 cells. At 40 columns the width is 39,
    // giving 13 cells. Below 13 columns the width still counts as 12, giving 4 cells.
    const std::size_t cells = width >= 60 ? 30 : width / 3;

    double fraction = 0;
    if (maximum_ > minimum_)
        fraction = std::clamp(double(position_ - minimum_) / double(maximum_ - minimum_), 0.0, 1.0);
    const std::size_t filled = std::size_t(fraction * double(cells));
    // Truncated, not rounded: 0.999 shows 99%, so 100% appears only at the end of the range.
    const int percent = int(fraction * 100.0);

    std::string text = "[" + std::string(filled, '#') + std::string(cells - filled, '-') + "] ";
    const std::string number = std::to_string(percent);
    // Right-aligns the number in three places: "  5%", " 42%", "100%".
    text += std::string(3 - std::min<std::size_t>(3, number.size()), ' ') + number + "%";
    if (!style_.label.empty()) text += " " + style_.label;
    if (text.size() > width) text.resize(width);

    // Lines go out before the bar is drawn under them.
    if (style_.linesAbove != nullptr) std::fflush(style_.linesAbove);
    std::string draw = "\r" + text;
    // Spaces cover what is left of a longer earlier drawing.
    if (text.size() < drawnWidth_) draw += std::string(drawnWidth_ - text.size(), ' ');
    std::fwrite(draw.data(), 1, draw.size(), err_);
    std::fflush(err_);
    drawnWidth_ = text.size();
}

// The closing \r leaves the cursor at the start of the line. Setting drawnWidth_ to 0 lets the
// next Draw skip the throttle.
void ProgressBar::Clear() {
    if (!enabled_ || drawnWidth_ == 0) return;
    const std::string blank = "\r" + std::string(drawnWidth_, ' ') + "\r";
    std::fwrite(blank.data(), 1, blank.size(), err_);
    std::fflush(err_);
    drawnWidth_ = 0;
}

void ProgressBar::Finish() {
    Clear();
    // From here every Draw and Clear returns at once, the destructor's Clear included.
    enabled_ = false;
}
