/*
 * Posts the run's status lines to the tester dialog. Each line is copied into a heap array and
 * handed over as the lParam of a posted message; the receiver frees it, and this file frees it
 * only when the post fails. PostErrorLine sends two separate copies, the progress list's first.
 * PostToDialog retries every 5 ms while the queue is full.
 */
#include "tester.h"

#include <chrono>
#include <cstring>
#include <thread>

char g_directory[MAX_PATH];
HWND g_dialog;

BOOL PostToDialog(UINT message, LPARAM lParam) {
    // Any failure other than a full queue ends the loop with FALSE at once.
    while (!PostMessageA(g_dialog, message, 0, lParam)) {
        if (GetLastError() != ERROR_NOT_ENOUGH_QUOTA) return FALSE;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return TRUE;
}

namespace {

void PostStatusLine(UINT message, const std::string &text) {
    char *line = new char[text.size() + 1];
    std::memcpy(line, text.c_str(), text.size() + 1);
    // A line that cannot be posted reaches nobody who would release it.
    if (!PostToDialog(message, reinterpret_cast<LPARAM>(line))) delete[] line;
}

} // namespace

void PostProgressLine(const std::string &text) { PostStatusLine(WM_ADD_PROGRESS, text); }

void PostErrorLine(const std::string &text) {
    PostStatusLine(WM_ADD_PROGRESS, text);
    PostStatusLine(WM_ADD_ERROR, text);
}
