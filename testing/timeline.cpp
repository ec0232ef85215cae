/*
 * A mutex-guarded global list of event strings, appended in call order, cleared, and read out
 * whole.
 */
#include "timeline.h"

#include <mutex>

namespace {
std::mutex g_mutex;
std::vector<std::string> g_events;
} // namespace

void TimelineAdd(const std::string &event) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_events.push_back(event);
}

void TimelineClear() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_events.clear();
}

// Returns a copy taken under the lock, so the caller reads it safely while events keep arriving.
std::vector<std::string> Timeline() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_events;
}
