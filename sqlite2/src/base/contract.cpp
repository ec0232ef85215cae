// A broken contract; see contract.h.
#include "contract.h"

#include <cstdio>
#include <cstdlib>

namespace sq2 {

void ContractBroken(const char *condition, const char *file, int line) {
    std::fprintf(stderr, "%s:%d: engine contract broken: %s\n", file, line, condition);
    std::fflush(stderr);
    std::abort();
}

} // namespace sq2
