// The command tarno-dbsalvage: its arguments, the progress bar, the report
// and the exit status; the salvage itself is RunSalvageJob (salvage_job.h).
//
//   tarno-dbsalvage [--sql FILE] [--json] [--include-free] [--no-progress] [--wait SECONDS] SOURCE TARGET
//
//   exit 0  TARGET written; the engine's check of SOURCE says "ok" (the
//           copy holds exactly the source's content)
//        1  TARGET written; the check of SOURCE had findings
//        2  usage: a wrong argument, TARGET or FILE exists, names SOURCE or
//           a journal, SOURCE is not a file
//        4  TARGET was not written (SOURCE cannot be read as a database or
//           is held by another program, a write failed, a full disk)
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "progress_bar.h"

#include "salvage_job.h"

namespace salvage {

// The look of the command's progress bar on a terminal: "salvaging" beside
// it, drawn once the run has taken a second, at most ten times a second.
ProgressBarStyle SalvageBarStyle();

// Runs the command with `arguments` (without the program's name); the
// report goes to `err` (text) or `out` (--json). Returns the exit status.
int SalvageCommand(const std::vector<std::string> &arguments, std::FILE *out, std::FILE *err);

} // namespace salvage
