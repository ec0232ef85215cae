// The failure texts of a salvage; see failure_texts.h.
#include "failure_texts.h"

namespace salvage {

namespace {

struct FailureWords {
    SalvageFailure kind;
    const char *text;
    bool withReason; // the text is followed by the reason
};

// FailureText looks kinds up here. Refused has empty words, so its text is the refusal's reason
// alone; kinds with withReason false drop any reason given.
const FailureWords kFailureWords[] = {
    {SalvageFailure::None, "", false},
    {SalvageFailure::Refused, "", true},
    {SalvageFailure::SourceHeld, "SOURCE cannot be read: ", true},
    {SalvageFailure::SourceUnreadable, "SOURCE cannot be read: ", true},
    {SalvageFailure::TargetNotCreated, "TARGET cannot be created: ", true},
    {SalvageFailure::TargetNotWritten, "TARGET cannot be written: ", true},
    {SalvageFailure::SortFileFailed, "TARGET cannot be written: a sort file beside it failed", false},
    {SalvageFailure::CopyFailedCheck, "the new database did not pass the engine's check; it was not kept", false},
    {SalvageFailure::SqlNotCreated, "FILE cannot be created: ", true},
    {SalvageFailure::SqlNotWritten, "FILE cannot be written: ", true},
    {SalvageFailure::TargetNotPlaced, "TARGET cannot be put in place: ", true},
    {SalvageFailure::Cancelled, "the salvage was stopped before its end; nothing was kept", false},
};

} // namespace

std::string FailureText(SalvageFailure kind, const std::string &reason) {
    for (const FailureWords &w : kFailureWords)
        if (w.kind == kind) return w.withReason ? w.text + reason : w.text;
    // A kind missing from the table yields the reason unchanged.
    return reason;
}

} // namespace salvage
