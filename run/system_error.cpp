// The system's text for an error code, as FormatMessageA gives it.
#include "system_error.h"

std::string SystemErrorText(DWORD code) {
    char text[512];
    const DWORD length =
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK,
                       nullptr, code, 0, text, sizeof text, nullptr);
    std::string line(text, length);
    // The system's texts end in a line end or, with the width mask, a blank.
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) line.pop_back();
    return line.empty() ? "error " + std::to_string(code) : line;
}
