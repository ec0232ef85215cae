// The gate at sqlite_open; see open_gate.h.
#include "open_gate.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

struct sqlite;

namespace {

// Made with new and never deleted, so no static destructor runs on them while a run still waits at
// the gate.
std::mutex &g_gateMutex = *new std::mutex;
std::condition_variable &g_gateOpened = *new std::condition_variable;
bool g_gateClosed = false;
std::atomic<int> g_opensHeld{0};

} // namespace

extern "C" sqlite *__real_sqlite_open(const char *path, int mode, char **error);
extern "C" sqlite *__wrap_sqlite_open(const char *path, int mode, char **error) {
    std::unique_lock<std::mutex> lock(g_gateMutex);
    if (g_gateClosed) {
        // Counts opens that reached a closed gate; it is never decremented, so Holding() stays
        // true after they pass, until the next closing resets it to zero.
        ++g_opensHeld;
        g_gateOpened.wait(lock, [] { return !g_gateClosed; });
    }
    // Released before the real open, so opens past the gate do not run one at a time.
    lock.unlock();
    return __real_sqlite_open(path, mode, error);
}

bool OpenGate::Holding() { return g_opensHeld > 0; }

void OpenGate::SetClosed(bool closed) {
    {
        std::lock_guard<std::mutex> lock(g_gateMutex);
        g_gateClosed = closed;
        if (closed) g_opensHeld = 0;
    }
    g_gateOpened.notify_all();
}
