// Drawing the progress bar in place.
#include "progress_bar.h"

#include <algorithm>

void ProgressBar::SetRange(long minimum, long maximum) {
    minimum_ = minimum;
    maximum_ = maximum;
    Draw();
}

void ProgressBar::SetPosition(long position) {
    position_ = position;
    Draw();
}

void ProgressBar::SetLabel(const std::string &label) {
    label_ = label;
    Draw();
}

void ProgressBar::Draw() {
    if (!enabled_) return;
    // The last column stays empty, so that the bar never wraps.
    const std::size_t width = std::size_t(std::max(columns_ - 1, 12));
    const std::size_t cells = width >= 60 ? 30 : width / 3;

    double fraction = 0;
    if (maximum_ > minimum_)
        fraction = std::clamp(double(position_ - minimum_) / double(maximum_ - minimum_), 0.0, 1.0);
    // Both the cells and the percentage round down. Position 1 in 0..3 gives 10 of 30 cells and
    // 33%, and a position outside the range is clamped to 0% or 100%.
    const std::size_t filled = std::size_t(fraction * double(cells));
    const int percent = int(fraction * 100.0);

    std::string text = "[" + std::string(filled, '#') + std::string(cells - filled, '-') + "] ";
    const std::string number = std::to_string(percent);
    // Right-aligns the number in three characters, so "  5%" and "100%" take equal room.
    text += std::string(3 - std::min<std::size_t>(3, number.size()), ' ') + number + "%";
    if (!label_.empty()) text += " " + label_;
    if (text.size() > width) text.resize(width);

    // Lines go out before the bar is drawn under them.
    std::fflush(out_);
    std::string draw = "\r" + text;
    // When the new text is shorter than the last one drawn, spaces cover the old text's tail.
    if (text.size() < drawnWidth_) draw += std::string(drawnWidth_ - text.size(), ' ');
    std::fwrite(draw.data(), 1, draw.size(), err_);
    std::fflush(err_);
    drawnWidth_ = text.size();
}

void ProgressBar::Clear() {
    if (!enabled_ || drawnWidth_ == 0) return;
    const std::string blank = "\r" + std::string(drawnWidth_, ' ') + "\r";
    std::fwrite(blank.data(), 1, blank.size(), err_);
    std::fflush(err_);
    drawnWidth_ = 0;
}

void ProgressBar::Finish() {
    Clear();
    // Disabling after the wipe makes every later SetRange, SetPosition or SetLabel draw nothing.
    enabled_ = false;
}
