// The check's paths; see check_paths.h.
#include "check_paths.h"

#include <mutex>

namespace sq2 {

namespace {
std::mutex g_mutex;
CheckPaths g_paths;
} // namespace

CheckPaths CheckPaths::Plain() {
    CheckPaths p;
    p.parallelPages = UINT32_MAX; // more pages than a file can have
    p.sortedLookups = false;
    p.fingerprints = false;
    return p;
}

CheckPaths CheckPaths::Forced() {
    CheckPaths p;
    p.parallelPages = 1;
    p.handOverWhenIdle = false;
    p.twoThreadPages = 1;
    p.twoThreadEntries = 1;
    p.lookupsPerBatch = 5; // batches of a few rows each
    return p;
}

CheckPaths CurrentCheckPaths() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_paths;
}

void SetCheckPaths(const CheckPaths &paths) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_paths = paths;
}

} // namespace sq2
