// The texts of the run's lines, one entry per kind, made from the facts the
// event carries, and the names of the databases' statuses. Every front end
// shows exactly these texts.
#include "run_events.h"

namespace {

// The count is worded singular only when it is exactly 1. Count 1 gives "alpha.db - 1 finding
// written to <log>" and count 3 gives "orders.db - 3 findings written to <log>". A count of 0
// would read "0 findings", but CheckOnce sends this line only when findings > 0.
std::string FindingsWrittenText(const ErrorLine &line) {
    const std::string counted = line.count == 1 ? "1 finding" : std::to_string(line.count) + " findings";
    return line.subject + " - " + counted + " written to " + line.log;
}

} // namespace

// Only Searching and Testing use `subject`. An empty directory text therefore gives "Searching - "
// with nothing after the dash, which is what the empty-directory test expects.
std::string ProgressLineText(ProgressLine line, const std::string &subject) {
    switch (line) {
    case ProgressLine::RunStarting: return "Test Starting";
    case ProgressLine::Searching: return "Searching - " + subject;
    case ProgressLine::Testing: return "testing " + subject;
    case ProgressLine::RunDone: return "Test Completed";
    }
    // Reached only for a value outside the listed enumerators, such as an integer cast to
    // ProgressLine; the bare subject is the text then.
    return subject;
}

// OpenFailed and CheckFailed have the same form "subject - detail", so only the kind tells them
// apart. CheckFailedWithoutText carries the engine's result code in `count`.
std::string ErrorLineText(const ErrorLine &line) {
    switch (line.kind) {
    case ErrorKind::OldLogNotDeleted:
        return line.subject + " - the previous check log could not be deleted; its old entries are still there";
    case ErrorKind::DirectoryNotSearchable: return line.subject + " - cannot be searched: " + line.detail;
    case ErrorKind::OpenFailed: return line.subject + " - " + line.detail;
    case ErrorKind::OpenFailedWithoutText: return "ERROR Opening " + line.subject;
    case ErrorKind::FindingsWritten: return FindingsWrittenText(line);
    case ErrorKind::FindingsNotWritten: return line.subject + " - findings not written to " + line.log;
    case ErrorKind::CheckFailed: return line.subject + " - " + line.detail;
    case ErrorKind::CheckFailedWithoutText:
        return line.subject + " - the check did not complete (the engine gave error code " +
               std::to_string(line.count) + " and no message)";
    }
    return line.subject;
}

const char *StatusName(DatabaseStatus status) {
    switch (status) {
    case DatabaseStatus::Ok: return "ok";
    case DatabaseStatus::Findings: return "findings";
    case DatabaseStatus::Error: return "error";
    case DatabaseStatus::Locked: return "locked";
    }
    // An unlisted value reads as "error", so no database is named "ok" by accident.
    return "error";
}
