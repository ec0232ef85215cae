/*
 * The console's observer of the run: what it learns of each database's
 * check beyond the status lines, and waiting for a database that another
 * program holds.
 *
 * When a database's check is over, the watch posts WM_DATABASE_CHECKED to
 * the console window with a CheckRecord: its path, its findings and the
 * time the check took. The run posts every status line of that
 * database before, and "testing <next>" after it, so the record arrives
 * right after the database's last line and closes it.
 */
#ifndef TARNO_CONSOLE_CHECK_WATCH_H
#define TARNO_CONSOLE_CHECK_WATCH_H

#include <windows.h>

#include <chrono>
#include <string>
#include <vector>

#include "check_run.h"

// lParam: a CheckRecord allocated with new, released by the receiver (or by
// the watch when the post fails). Posted to g_dialog with wParam 0.
#define WM_DATABASE_CHECKED (WM_APP + 16)

struct CheckRecord {
    std::string path;                              // as the run opened it
    std::vector<std::string> findings;             // the check's rows other than "ok", in order
    std::chrono::steady_clock::duration elapsed{}; // from the first open to the close, waits included
};

class ConsoleCheckWatch : public CheckObserver {
public:
    // `wait`: how long a held database is tried again (zero: not at all).
    explicit ConsoleCheckWatch(std::chrono::steady_clock::duration wait) : wait_(wait) {}

    void Finding(const char *value) override;
    bool RetryLocked(std::chrono::steady_clock::duration waited) override;
    void Checked(const std::string &fullPath, std::chrono::steady_clock::duration elapsed) override;

private:
    std::chrono::steady_clock::duration wait_;
    std::vector<std::string> findings_; // of the database being checked
};

#endif
