// The texts of the engine's failures, as a caller is shown them; every file
// that fails a step names its text here. (The b-tree check's and the index
// pass's findings are rows of the statement's answer, not failures: their
// texts stay with the code that finds them.)
#pragma once

#include "outcome.h"

namespace sq2 {

inline constexpr char kLockedText[] = "database is locked";
inline constexpr char kMalformedText[] = "database disk image is malformed";
inline constexpr char kNotADatabaseText[] = "file is encrypted or is not a database";
inline constexpr char kBadSchemaText[] = "malformed database schema";
inline constexpr char kUnsupportedFormatText[] = "unsupported file format";
inline constexpr char kNoUpgradeText[] =
    "unable to upgrade database to the version 2.6 format: attempt to write a readonly database";
inline constexpr char kSchemaChangedText[] = "database schema has changed";
inline constexpr char kIoErrorText[] = "disk I/O error";
inline constexpr char kOutOfMemoryText[] = "out of memory";
inline constexpr char kRootBelowTwoText[] = "root page number less than 2";
inline constexpr char kTooMuchDataText[] = "too much data for one table row";
inline constexpr char kMisuseText[] = "library routine called out of sequence";
inline constexpr char kCannotOpenText[] = "unable to open database: "; // followed by the path

// The statement's failure when a step of the check meets the code `rc`
// while reading the file.
inline Outcome CheckFailure(Rc rc) {
    switch (rc) {
    case kIoErr: return Outcome::Fail(rc, kIoErrorText);
    case kTooBig: return Outcome::Fail(rc, kTooMuchDataText);
    case kInternal: return Outcome::Fail(rc, kRootBelowTwoText);
    default: return Outcome::Fail(rc, kMalformedText);
    }
}

} // namespace sq2
