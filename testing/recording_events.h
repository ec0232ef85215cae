/*
 * A front end of the run for tests: it records every event as one line of
 * text, in order, and passes each on to the dialog's front end, so that a
 * RecordingDialog shows the run as the dialog would. A test hands it to the
 * run (RunCheck, CheckDatabase, RecordingDialog::Run).
 *
 *   "RunStarting"  "Searching <dir>"  "DatabasesFound <n>"
 *   "DatabaseStarted <i> <name>"  "Error <text>"  "Finding <value>"
 *   "LogEntry written|failed"  "RetryLocked"  "DatabaseDone <name> <status> <findings>"
 *   "Progress <i>"  "RunDone"
 */
#ifndef TARNO_TESTING_RECORDING_EVENTS_H
#define TARNO_TESTING_RECORDING_EVENTS_H

#include <chrono>
#include <string>
#include <vector>

#include "dialog_events.h"

class RecordingEvents : public DialogEvents {
public:
    // `retriesAllowed`: how many refusals by a lock are answered with "try
    // again" (the dialog answers none).
    explicit RecordingEvents(int retriesAllowed = 0);
    RecordingEvents(const RecordingEvents &) = delete;
    RecordingEvents &operator=(const RecordingEvents &) = delete;

    void RunStarting() override;
    void Searching(const std::string &databaseDirectory) override;
    void DatabasesFound(std::size_t count) override;
    void DatabaseStarted(std::size_t index, const std::string &name) override;
    void Error(const ErrorLine &line) override;
    void Finding(const char *value) override;
    void LogEntry(bool written) override;
    bool RetryLocked(std::chrono::steady_clock::duration waited) override;
    void DatabaseDone(const DatabaseResult &result) override;
    void Progress(std::size_t index) override;
    void RunDone() override;

    std::vector<std::string> events;
    std::vector<ErrorLine> errors;                          // every Error, as told
    std::vector<DatabaseResult> results;                    // every DatabaseDone, as told
    std::vector<std::chrono::steady_clock::duration> waits; // the `waited` of each RetryLocked

private:
    int retriesAllowed_;
};

#endif
