// Interrupt clean-up on Windows: the console's control handler (Ctrl-C,
// Ctrl-Break, closing the window) deletes the registered paths and lets
// the default handler end the program. The files are open with
// FILE_SHARE_DELETE, so the deletion is allowed and takes effect when the
// program's handles close.
#include "interrupt.h"

#include <windows.h>

#include <mutex>
#include <vector>

namespace salvage {

namespace {

std::mutex g_lock;
std::vector<std::string> g_paths;

BOOL WINAPI OnControl(DWORD) {
    std::lock_guard<std::mutex> hold(g_lock);
    for (const std::string &path : g_paths) DeleteFileA(path.c_str());
    return FALSE;
}

} // namespace

void InstallInterruptCleanup() { SetConsoleCtrlHandler(OnControl, TRUE); }

void RemoveOnInterrupt(const std::string &path) {
    std::lock_guard<std::mutex> hold(g_lock);
    g_paths.push_back(path);
}

void KeepOnInterrupt(const std::string &path) {
    std::lock_guard<std::mutex> hold(g_lock);
    for (size_t i = 0; i < g_paths.size(); ++i)
        if (g_paths[i] == path) {
            g_paths.erase(g_paths.begin() + long(i));
            return;
        }
}

} // namespace salvage
