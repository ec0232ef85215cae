// The command tarno-dbsalvage: its arguments, the checks that protect the
// source and every existing file, the run, the report and the exit status.
//
//   tarno-dbsalvage [--sql FILE] [--json] [--include-free] [--no-progress] SOURCE TARGET
//
//   exit 0  TARGET written; the engine's check of SOURCE says "ok" (the
//           copy holds exactly the source's content)
//        1  TARGET written; the check of SOURCE had findings
//        2  usage: a wrong argument, TARGET or FILE exists, names SOURCE or
//           a journal, SOURCE is not a file
//        4  TARGET was not written (SOURCE cannot be read as a database,
//           a write failed, a full disk)
#pragma once
#include <cstdio>
#include <string>
#include <vector>

namespace salvage {

inline constexpr int kExitSound = 0;
inline constexpr int kExitFindings = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitNotWritten = 4;

// Runs the command with `arguments` (without the program's name); the
// report goes to `err` (text) or `out` (--json). Returns the exit status.
int SalvageCommand(const std::vector<std::string> &arguments, std::FILE *out, std::FILE *err);

} // namespace salvage
