// Why a salvage wrote no TARGET: the kinds of failure, and the one table of
// the texts the report gives for them ("TARGET cannot be written: " and the
// system's reason, ...).
#pragma once
#include <string>

namespace salvage {

enum class SalvageFailure {
    None,
    Refused,          // a path the salvage may not use (a usage error; the refusal says why)
    SourceHeld,       // another program holds SOURCE (also after --wait)
    SourceUnreadable, // SOURCE cannot be read as a database
    TargetNotCreated, // TARGET's temporary file cannot be made (its folder may not be written)
    TargetNotWritten, // a write of TARGET failed (a full disk, ...)
    SortFileFailed,   // a sort file beside TARGET could not be written
    CopyFailedCheck,  // the engine's check of the new file did not say "ok"
    SqlNotCreated,    // FILE of --sql cannot be made
    SqlNotWritten,
    TargetNotPlaced, // the rename to TARGET failed
    Cancelled,       // the run was asked to stop
};

// The report's failure text: the kind's words followed by `reason` where
// the kind has one (the system's or the engine's words).
std::string FailureText(SalvageFailure kind, const std::string &reason = "");

} // namespace salvage
