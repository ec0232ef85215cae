// Which rows of a table stay when a row id comes twice or a UNIQUE index
// would hold one key twice: the first of them in the order the rows were
// read; the others go to the lost-and-found table.
//
// Each row has a number (its place in that order). For every rule (the row
// ids, and each UNIQUE index) the rows' keys are sorted with the row's
// number behind them; rows whose key another row shares are the only ones
// that can lose. They are then taken in order: a row stays unless a row
// that stayed before it has one of its keys.
//
//   rule stream: | key | number (8 bytes, big-endian) |   sorted
//   equal keys -> a group; rows in a group of two or more -> candidates
#pragma once
#include <cstdint>
#include <map>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "key_sorter.h"

namespace salvage {

class RowChoice {
public:
    // Reads the groups of one rule from its sorted stream (keys with the row
    // number behind them). `rule` names the rule in what Dropped() says.
    // False when the stream could not be read.
    bool AddRule(int rule, KeySorter &sorted);
    // Decides; afterwards Dropped() tells each row that goes and the rule
    // that sent it.
    void Decide();
    const std::unordered_map<uint64_t, int> &Dropped() const { return dropped_; }

    // The entry of a row's key in a rule's stream.
    static void AppendNumber(uint64_t number, std::string &key);

private:
    struct Membership {
        int rule;
        uint64_t group;
    };
    // Candidates by row number: the groups they are in.
    std::map<uint64_t, std::vector<Membership>> candidates_;
    uint64_t groups_ = 0;
    std::unordered_map<uint64_t, int> dropped_;
};

} // namespace salvage
