// The damaged copies sqlite2-bench --damaged checks: for every kind of
// damage several variants, each one spot or three, in the table or its
// index, at seeded random places near the start, middle and end of the tree
// (leaf and interior pages where the kind has both). The benchmark reports
// the worst variant of each kind.
#pragma once
#include <string>
#include <vector>

#include "damage.h"

namespace bench {

struct DamageAt {
    sqlite2w::Damage kind;
    bool inIndex = false; // the table's first index, else the table
    double at = 0.5;
    std::uint32_t variant = 0;
};

struct DamagedVariant {
    std::string kind; // the row of the table it counts for
    std::string form; // "table leaf, start", ...
    std::vector<DamageAt> spots;
};

// Every variant, the same list for the same seed.
std::vector<DamagedVariant> DamagedVariants(unsigned seed);

} // namespace bench
