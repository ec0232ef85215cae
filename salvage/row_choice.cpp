// Choosing the rows that stay; see row_choice.h.
#include "row_choice.h"

#include <string>
#include <unordered_set>

#include "byte_order.h"

namespace salvage {

namespace {

// Each stream entry ends in the row number as 8 big-endian bytes, and everything before that is
// the key.
constexpr size_t kNumberBytes = 8;

// Reads the trailing number. The entry must hold at least kNumberBytes bytes, which is why AddRule
// skips shorter entries.
uint64_t NumberOf(std::string_view entry) {
    return sq2::ReadBE64(reinterpret_cast<const uint8_t *>(entry.data() + entry.size() - kNumberBytes));
}

} // namespace

void RowChoice::AppendNumber(uint64_t number, std::string &key) { sq2::AppendBE64(key, number); }

// The stream is sorted, so equal keys sit next to each other. A run ends when the key changes, and
// only runs of two or more rows become a group. Each group gets a new id from groups_, which is
// shared across all rules.
bool RowChoice::AddRule(int rule, KeySorter &sorted) {
    if (!sorted.Finish()) return false;
    std::string groupKey;
    std::vector<uint64_t> members;
    auto close = [&] {
        if (members.size() >= 2) {
            const uint64_t group = groups_++;
            for (uint64_t row : members) candidates_[row].push_back({rule, group});
        }
        members.clear();
    };
    std::string_view entry;
    while (sorted.Next(entry)) {
        if (entry.size() < kNumberBytes) continue;
        const std::string_view key = entry.substr(0, entry.size() - kNumberBytes);
        if (members.empty() || key != groupKey) {
            close();
            groupKey.assign(key);
        }
        members.push_back(NumberOf(entry));
    }
    close();
    return !sorted.Failed();
}

// candidates_ is a std::map, so rows are visited by ascending number, which is reading order. A
// row that meets a group already taken is dropped and tagged with that group's rule. A kept row
// takes all of its groups. For example, if rows 3 and 7 share a row id, 3 stays and 7 is dropped.
void RowChoice::Decide() {
    std::unordered_set<uint64_t> taken;
    for (const auto &[row, groups] : candidates_) {
        int blockedBy = -1;
        for (const Membership &m : groups)
            if (taken.count(m.group) != 0) {
                blockedBy = m.rule;
                break;
            }
        if (blockedBy >= 0) {
            dropped_[row] = blockedBy;
            continue;
        }
        // A dropped row takes no groups, so a later row whose key is shared only with dropped rows
        // still stays.
        for (const Membership &m : groups) taken.insert(m.group);
    }
}

} // namespace salvage
