#include "tester.h"

#include <cstring>

char g_directory[MAX_PATH];
HWND g_dialog;

namespace {

void PostStatusLine(UINT message, const std::string &text) {
    char *line = new char[text.size() + 1];
    std::memcpy(line, text.c_str(), text.size() + 1);
    // A line that cannot be posted reaches nobody who would release it.
    if (!PostMessageA(g_dialog, message, 0, reinterpret_cast<LPARAM>(line))) delete[] line;
}

} // namespace

void PostProgressLine(const std::string &text) { PostStatusLine(WM_ADD_PROGRESS, text); }

void PostErrorLine(const std::string &text) {
    PostStatusLine(WM_ADD_PROGRESS, text);
    PostStatusLine(WM_ADD_ERROR, text);
}
