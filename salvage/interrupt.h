// Removing the program's unfinished files when it is interrupted (Ctrl-C, a
// request to terminate): the paths registered here are deleted, then the
// program ends as the interrupt would have ended it. Sort files need no
// such care: they have no name (Linux) or go when their handle closes
// (Windows).
#pragma once
#include <string>

namespace salvage {

void InstallInterruptCleanup();
// At most a few paths at a time (the copy and the SQL text).
void RemoveOnInterrupt(const std::string &path);
void KeepOnInterrupt(const std::string &path);

} // namespace salvage
