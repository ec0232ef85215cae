// Interrupt clean-up on Linux: SIGINT, SIGTERM and SIGHUP unlink the
// registered paths (unlink is safe in a signal handler), then the signal
// is raised again with its default action, so that the shell sees the
// program end by it. SIGPIPE is ignored: a closed output pipe makes writes
// fail instead of ending the program with its files half written.
#include "interrupt.h"

#include <csignal>
#include <cstring>
#include <unistd.h>

namespace salvage {

namespace {

constexpr int kSlots = 4;
constexpr size_t kPathBytes = 4096;

char g_paths[kSlots][kPathBytes];
volatile sig_atomic_t g_used[kSlots];

void OnSignal(int signal) {
    for (int i = 0; i < kSlots; ++i)
        if (g_used[i]) ::unlink(g_paths[i]);
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

} // namespace

void InstallInterruptCleanup() {
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
}

void RemoveOnInterrupt(const std::string &path) {
    if (path.size() >= kPathBytes) return;
    for (int i = 0; i < kSlots; ++i) {
        if (g_used[i]) continue;
        std::memcpy(g_paths[i], path.c_str(), path.size() + 1);
        g_used[i] = 1;
        return;
    }
}

void KeepOnInterrupt(const std::string &path) {
    for (int i = 0; i < kSlots; ++i)
        if (g_used[i] && path == g_paths[i]) g_used[i] = 0;
}

} // namespace salvage
