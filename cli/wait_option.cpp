// The --wait option of the console programs; see wait_option.h.
#include "wait_option.h"

#include <algorithm>
#include <thread>

#include "printable.h"

namespace {

constexpr std::chrono::milliseconds kPause(50);

} // namespace

// The integer part is built digit by digit. Each fractional digit is added at the next power of
// ten: "2.5" gives 2 + 5 × 0.1. A second point, a sign or a space refuses the text.
bool ParseWaitSeconds(const std::string &text, std::chrono::steady_clock::duration &wait) {
    double seconds = 0;
    bool digits = false, point = false;
    double scale = 1;
    for (char c : text) {
        if (c == '.' && !point) {
            point = true;
        } else if (c >= '0' && c <= '9') {
            digits = true;
            if (point) seconds += (c - '0') * (scale /= 10);
            else seconds = seconds * 10 + (c - '0');
            // Checked after every digit, so a very long digit string stops early, and "86400.1"
            // fails on its fractional digit.
            if (seconds > kLongestWaitSeconds) return false;
        } else {
            return false;
        }
    }
    // Refuses "" and ".", but accepts "5." and ".5".
    if (!digits) return false;
    wait = std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
    return true;
}

std::string WaitOptionError(const std::string *value) {
    // A null value means the option came with no value.
    if (value == nullptr) return "--wait needs a number of seconds";
    return "--wait needs a number of seconds from 0 to 86400, not '" + PrintableText(*value) + "'";
}

// With limit 120 ms and waited 100 ms, this sleeps 20 ms and returns true. At 120 ms it returns
// false without sleeping.
bool PauseBeforeRetry(std::chrono::steady_clock::duration waited, std::chrono::steady_clock::duration limit) {
    if (waited >= limit) return false;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(kPause, limit - waited));
    return true;
}
