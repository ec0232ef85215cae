// The console's observer of the run's checks.
#include "check_watch.h"

#include <algorithm>
#include <thread>

#include "tester.h"

namespace {

// Between two attempts at a held database. The engine never waits itself:
// each attempt is one open and one refused statement, a few microseconds.
constexpr std::chrono::milliseconds kPause(50);

} // namespace

void ConsoleCheckWatch::Finding(const char *value) { findings_.emplace_back(value); }

bool ConsoleCheckWatch::RetryLocked(std::chrono::steady_clock::duration waited) {
    if (waited >= wait_) return false;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(kPause, wait_ - waited));
    return true;
}

void ConsoleCheckWatch::Checked(const std::string &fullPath, std::chrono::steady_clock::duration elapsed) {
    auto *record = new CheckRecord{fullPath, std::move(findings_), elapsed};
    findings_.clear();
    if (!PostToDialog(WM_DATABASE_CHECKED, reinterpret_cast<LPARAM>(record))) delete record;
}
