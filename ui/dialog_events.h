/*
 * The tester dialog's front end of the run: each event becomes the status
 * lines (posted to g_dialog) and direct control calls (sent to its lists and
 * progress bar) that the dialog shows.
 *
 *   RunStarting     empty the error list, then the progress list; bar to 0;
 *                   "Test Starting"
 *   Searching       "Searching - <database directory>"
 *   DatabasesFound  the bar's range 0 .. count - 1
 *   DatabaseStarted "testing <name>"
 *   Error           the line's text in both lists (progress list first)
 *   Progress        the bar's position
 *   RunDone         "Test Completed", then WM_TEST_DONE
 *
 * Findings, log entries and a database's end show nothing: the findings
 * stand in the log, and their number in the database's findings line. A
 * held database is reported at once.
 */
#ifndef TARNO_UI_DIALOG_EVENTS_H
#define TARNO_UI_DIALOG_EVENTS_H

#include "run_events.h"

class DialogEvents : public RunEvents {
public:
    void RunStarting() override;
    void Searching(const std::string &databaseDirectory) override;
    void DatabasesFound(std::size_t count) override;
    void DatabaseStarted(std::size_t index, const std::string &name) override;
    void Error(const ErrorLine &line) override;
    void Finding(const char *) override {}
    void LogEntry(bool) override {}
    bool RetryLocked(std::chrono::steady_clock::duration) override { return false; }
    void DatabaseDone(const DatabaseResult &) override {}
    void Progress(std::size_t index) override;
    void RunDone() override;
};

#endif
