// The check's paths; see check_paths.h.
#include "check_paths.h"

#include <mutex>

namespace sq2 {

namespace {
std::mutex gMutex;
CheckPaths gPaths;
}  // namespace

CheckPaths CheckPaths::plain() {
  CheckPaths p;
  p.parallelPages = UINT32_MAX;   // more pages than a file can have
  p.sortedLookups = false;
  p.fingerprints = false;
  return p;
}

CheckPaths CheckPaths::forced() {
  CheckPaths p;
  p.parallelPages = 1;
  p.handOverWhenIdle = false;
  p.twoThreadPages = 1;
  p.twoThreadEntries = 1;
  return p;
}

CheckPaths checkPaths() {
  std::lock_guard<std::mutex> lock(gMutex);
  return gPaths;
}

void setCheckPaths(const CheckPaths &paths) {
  std::lock_guard<std::mutex> lock(gMutex);
  gPaths = paths;
}

}  // namespace sq2
