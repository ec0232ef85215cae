// Recording the run's events, and passing them on to the dialog's front end.
#include "recording_events.h"

RecordingEvents::RecordingEvents(int retriesAllowed) : retriesAllowed_(retriesAllowed) {}

void RecordingEvents::RunStarting() {
    // Each method appends its line first and then forwards to the dialog's front end, so `events`
    // holds the line before the dialog handles the event.
    events.push_back("RunStarting");
    DialogEvents::RunStarting();
}

void RecordingEvents::Searching(const std::string &databaseDirectory) {
    events.push_back("Searching " + databaseDirectory);
    DialogEvents::Searching(databaseDirectory);
}

void RecordingEvents::DatabasesFound(std::size_t count) {
    events.push_back("DatabasesFound " + std::to_string(count));
    DialogEvents::DatabasesFound(count);
}

void RecordingEvents::DatabaseStarted(std::size_t index, const std::string &name) {
    events.push_back("DatabaseStarted " + std::to_string(index) + " " + name);
    DialogEvents::DatabaseStarted(index, name);
}

void RecordingEvents::Error(const ErrorLine &line) {
    events.push_back("Error " + ErrorLineText(line));
    // The structured line is kept beside its text, so a test can check its fields.
    errors.push_back(line);
    DialogEvents::Error(line);
}

void RecordingEvents::Finding(const char *value) {
    events.push_back("Finding " + std::string(value));
    DialogEvents::Finding(value);
}

void RecordingEvents::LogEntry(bool written) {
    events.push_back(written ? "LogEntry written" : "LogEntry failed");
    DialogEvents::LogEntry(written);
}

// Not passed on to the dialog: the answer comes from the count alone.
bool RecordingEvents::RetryLocked(std::chrono::steady_clock::duration waited) {
    events.push_back("RetryLocked");
    waits.push_back(waited);
    // With retriesAllowed 2, the first and second refusals (sizes 1 and 2) are answered true and
    // the third false; with 0 the first is already false.
    return int(waits.size()) <= retriesAllowed_;
}

void RecordingEvents::DatabaseDone(const DatabaseResult &result) {
    // One line per database, such as "DatabaseDone orders.db <status> 3" for three findings.
    events.push_back("DatabaseDone " + result.name + " " + StatusName(result.status) + " " +
                     std::to_string(result.findings));
    results.push_back(result);
    DialogEvents::DatabaseDone(result);
}

void RecordingEvents::Progress(std::size_t index) {
    events.push_back("Progress " + std::to_string(index));
    DialogEvents::Progress(index);
}

void RecordingEvents::RunDone() {
    events.push_back("RunDone");
    DialogEvents::RunDone();
}
