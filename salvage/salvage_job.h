// One salvage as a call: SOURCE, TARGET and the options in, the outcome, the
// report and why nothing was written out. The command tarno-dbsalvage and
// the salvage dialog both run it; it prints nothing.
//
//   refusal   SOURCE must be a file; TARGET (and FILE) must not exist, name
//             SOURCE's journal or lie beside a journal
//   salvage   into TARGET's temporary file (new_file.h); a SOURCE that
//             another program holds is tried again every 50 ms for `wait`
//   check     the engine's check of the new file must say "ok"
//   in place  FILE (the SQL text), then TARGET, renamed from their
//             temporary names
//
// A cancel flag that is set stops the run at its next write, between two
// attempts at a held source, or before the new file is checked or put in
// place; then, as on any failure, neither TARGET nor a temporary file is
// left (a flag set once TARGET is in place changes nothing).
#pragma once
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "failure_texts.h"
#include "salvage_report.h"

namespace salvage {

inline constexpr int kExitSound = 0;
inline constexpr int kExitFindings = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitNotWritten = 4;

struct SalvageJob {
    std::string source, target;
    std::optional<std::string> sql; // the SQL text for SQLite 3, when wanted
    bool includeFree = false;
    std::chrono::steady_clock::duration wait{};
    std::function<void(double)> progress; // the share of the work done, now and then
    const std::atomic<bool> *cancel = nullptr;
};

struct SalvageResult {
    int exitStatus = kExitNotWritten; // kExitSound, kExitFindings, kExitUsage or kExitNotWritten
    SalvageFailure failure = SalvageFailure::None;
    bool diskFull = false; // the write that failed found the disk full
    std::string refusal;   // kExitUsage: why the paths were refused
    SalvageReport report;  // also when nothing was written (its failure says why)
};

SalvageResult RunSalvageJob(const SalvageJob &job);

} // namespace salvage
